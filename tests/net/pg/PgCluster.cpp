/*
 * Drives a shell script that starts, stops and restarts a temporary PostgreSQL cluster. start()
 * makes a unique directory and keeps the URI the script prints; run() and stop_and_remove() work
 * on the same directory, so start() has to come first. The script's exit status comes back through
 * capture().
 */
#include "net/pg/PgCluster.h"

#include <glob.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace pg_test {

namespace {

struct ClosePipe {
    void operator()(FILE* pipe) const { ::pclose(pipe); }
};

// Runs a shell command, its standard output in `out`: its exit status.
int capture(const std::string& command, std::string& out) {
    std::unique_ptr<FILE, ClosePipe> pipe(::popen(command.c_str(), "r"));
    if (!pipe) return -1;
    char buffer[512];
    out.clear();
    while (std::fgets(buffer, sizeof buffer, pipe.get())) out += buffer;
    // release() gives up ownership first, so ClosePipe does not close the stream a second time.
    const int status = ::pclose(pipe.release());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

bool PgCluster::installed() {
    glob_t found{};
    const bool any =
        ::glob("/usr/lib/postgresql/*/bin/initdb", 0, nullptr, &found) == 0 && found.gl_pathc > 0;
    ::globfree(&found);
    return any;
}

bool PgCluster::start(std::string& error) {
    std::string pattern = (std::filesystem::temp_directory_path() / "kestrava-pg-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        error = "cannot make a temporary directory";
        return false;
    }
    // Set before the script runs, so that stop_and_remove() can clean up after a failed start too.
    directory_ = pattern;
    std::string out;
    const int status = capture("bash " KESTRAVA_PG_TEMP " start '" + directory_ + "/pg'", out);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    if (status != 0 || out.rfind("postgresql://", 0) != 0) {
        error = "scripts/pg-temp.sh start failed (status " + std::to_string(status) + ")";
        return false;
    }
    uri_ = out;
    return true;
}

bool PgCluster::run(const std::string& command) {
    std::string out;
    return capture("bash " KESTRAVA_PG_TEMP " " + command + " '" + directory_ + "/pg'", out) == 0;
}

void PgCluster::stop_and_remove() {
    // Empty when mkdtemp() failed or after an earlier removal: a second call does nothing.
    if (directory_.empty()) return;
    run("stop");
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
    directory_.clear();
}

std::string PgCluster::uri_of(const std::string& database) const {
    return uri_.substr(0, uri_.rfind('/') + 1) + database;
}

PgCluster& cluster() {
    static PgCluster instance;
    return instance;
}

}  // namespace pg_test
