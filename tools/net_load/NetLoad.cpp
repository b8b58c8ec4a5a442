// kestrava_net_load: plays MATCHES matches at once against a running match server over loopback,
// computer players of the cheapest level on both seats, each match moving about every 100 ms, and
// prints one line with the throughput, the move round trip against the empty-message round trip
// on the same connections, and the server's memory and CPU per match and per move. With
// --computer N, N of the matches are against the server's own computer (one client each, the
// levels taken in turn, the computer moving first in every other one). Against several servers
// behind a proxy, --server-pid is given once for each: memory and CPU are their sums.

#include <unistd.h>

#include <algorithm>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ComputerSeat.h"
#include "net/WebSocketClient.h"

namespace asio = boost::asio;
using Clock = std::chrono::steady_clock;

namespace {

struct LoadOptions {
    std::string host = "127.0.0.1";
    unsigned short port = 0;
    int matches = 1000;
    // Of those, matches against the server's computer.
    int computer = 0;
    std::chrono::milliseconds move_interval{100};
    std::chrono::milliseconds floor_interval{1000};
    std::chrono::seconds warmup{5};
    std::chrono::seconds duration{20};
    // The servers' processes, sampled together (several behind a proxy).
    std::vector<int> server_pids;
    // A database's main process (PostgreSQL's postmaster): its CPU time and its children's, per
    // move, is the store's share of each move, printed when given.
    int store_pid = 0;
    // Seconds into the measured window at which the server's memory is also sampled (a soak's
    // marks), each printed on a line of its own after the main one.
    std::vector<long> marks_s;
    // I/O threads of the tool, each with its share of the matches: the computer players and
    // the decoding of every update must not be what limits the run.
    int threads = 4;
};

// The server process's resident memory in KiB and its CPU time in microseconds, from /proc.
struct ProcessSample {
    long rss_kib = 0;
    long long cpu_us = 0;
};

std::optional<ProcessSample> sample_one(int pid) {
    if (pid <= 0) return std::nullopt;
    ProcessSample sample;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) sample.rss_kib = std::stol(line.substr(6));
    }
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    long long utime = 0, stime = 0;
    // After the name: state is field 3; utime and stime are fields 14 and 15.
    for (int index = 3; fields >> field; ++index) {
        if (index == 14) utime = std::stoll(field);
        if (index == 15) {
            stime = std::stoll(field);
            break;
        }
    }
    sample.cpu_us = (utime + stime) * 1000000LL / sysconf(_SC_CLK_TCK);
    return sample;
}

// The sum over `pids`; nothing when any of them cannot be read (or none is given).
std::optional<ProcessSample> sample_process(const std::vector<int>& pids) {
    if (pids.empty()) return std::nullopt;
    ProcessSample total;
    for (const int pid : pids) {
        const auto one = sample_one(pid);
        if (!one) return std::nullopt;
        total.rss_kib += one->rss_kib;
        total.cpu_us += one->cpu_us;
    }
    return total;
}

// The CPU time of `parent` and of its children that live now (PostgreSQL's backends), in
// microseconds; a backend that ended between two samples takes its time with it.
std::optional<long long> family_cpu_us(int parent) {
    if (parent <= 0) return std::nullopt;
    std::vector<int> pids{parent};
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        const auto close = text.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream fields(text.substr(close + 2));
        std::string state;
        int ppid = 0;
        if (fields >> state >> ppid && ppid == parent) pids.push_back(std::stoi(name));
    }
    long long total = 0;
    for (const int pid : pids) {
        if (const auto one = sample_one(pid)) total += one->cpu_us;
    }
    return total;
}

// Nearest rank, with the vector taken by value because nth_element reorders it. Five values at
// 0.99 give 0.99 * 4 + 0.5 = 4.46, so index 4, the largest; at 0.5 they give 2.5, so index 2, the
// median. No samples give 0, so the report can still be printed.
double percentile(std::vector<double> values, double fraction) {
    if (values.empty()) return 0;
    const auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(index), values.end());
    return values[index];
}

class LoadRun;

// One seat of one match: its connection, its computer player and its timers.
struct Seat {
    Seat(asio::io_context& io, std::uint64_t seed)
        : brain(Difficulty::Easy, seed), move_timer(io), floor_timer(io) {}
    std::shared_ptr<WebSocketClient> client;
    ComputerSeat brain;
    asio::steady_timer move_timer;
    asio::steady_timer floor_timer;
    // True from arming move_timer until it fires, so several messages in a row cannot queue
    // several moves.
    bool move_scheduled = false;
    Clock::time_point move_sent;
    bool floor_pending = false;
    Clock::time_point floor_sent;
    bool retired = false;
    // True while this seat is counted in opening_. Whichever of opened, ended and retire() comes
    // first clears it and lowers the count, so the count drops once per connection.
    bool opening = false;
    // When the match's latest move was sent, shared by its two seats: the next one is due an
    // interval later (or as soon as its seat may move, should the answer come later than that).
    std::shared_ptr<Clock::time_point> last_move;
};

// The whole run: every match slot, the samples and the counts.
class LoadRun {
  public:
    // `options.matches` of this run; its seeds start at `first_seed`.
    LoadRun(asio::io_context& io, LoadOptions options, std::uint64_t first_seed)
        : io_(io), options_(std::move(options)), ramp_timer_(io), next_seed_(first_seed) {}

    void start() {
        slots_.resize(static_cast<std::size_t>(options_.matches));
        // Spread through the run, so that the two kinds ramp up together.
        for (int i = 0; i < options_.computer; ++i)
            slots_[static_cast<std::size_t>(i) * static_cast<std::size_t>(options_.matches) /
                   static_cast<std::size_t>(options_.computer)]
                .computer = true;
        ramp();
    }

    // Tests only the start, and callers pass the time of sending: a move sent 10 ms before the
    // window opens is left out even if its answer falls inside. The end is window_over_, which
    // callers check apart.
    bool measuring(Clock::time_point now) const { return window_start_ && now >= *window_start_; }

    // Called once every match has started.
    std::function<void()> on_ramped;

    void begin_window(Clock::time_point at) { window_start_ = at; }
    // error() also goes quiet from here on, so what happens while the run shuts down is not
    // counted.
    void end_window() { window_over_ = true; }

    std::vector<double> rtt_ms;
    std::vector<double> floor_ms;
    long long moves_in_window = 0;
    long long errors = 0;
    long long matches_finished = 0;
    std::vector<std::string> first_errors;

  private:
    struct Slot {
        std::shared_ptr<Seat> seats[2];
        // A match against the server's computer: one seat, its create naming a level.
        bool computer = false;
        int generation = 0;
        std::shared_ptr<Clock::time_point> last_move;
    };

    void ramp() {
        // At most 64 connections shake hands at once, so that a busy machine never makes the
        // handshakes time out; the window opens after the last match started and the warm-up.
        while (started_ < options_.matches && opening_ < 64) start_match(started_++);
        // Handshakes of joining seats and of restarted matches count in opening_ too, so they hold
        // new slots back; the timer looks again every 10 ms.
        if (started_ < options_.matches) {
            ramp_timer_.expires_after(std::chrono::milliseconds(10));
            ramp_timer_.async_wait([this](boost::system::error_code ec) {
                if (!ec) ramp();
            });
            return;
        }
        // Reached once, since the timer is no longer armed. The last creators may still be shaking
        // hands here, which the warm-up has to cover.
        if (!window_start_ && on_ramped) on_ramped();
    }

    // Errors during the ramp and the warm-up count as well, and a single one is enough for a
    // failing exit status.
    void error(const std::string& what) {
        if (window_over_) return;
        ++errors;
        if (first_errors.size() < 5) first_errors.push_back(what);
    }

    // Fills a slot for the first time and refills it after a finished or failed match. Only the
    // creator connects here; on_message() connects the second seat once the creator is seated.
    void start_match(int index) {
        auto& slot = slots_[static_cast<std::size_t>(index)];
        ++slot.generation;
        for (auto& seat : slot.seats) retire(seat);
        slot.last_move = std::make_shared<Clock::time_point>(Clock::now());
        connect(index, 0);
    }

    void retire(std::shared_ptr<Seat>& seat) {
        if (!seat) return;
        // Set before close(), so that an ended handler run because of it sees a retired seat and
        // reports no error.
        seat->retired = true;
        if (seat->opening) {
            seat->opening = false;
            --opening_;
        }
        seat->move_timer.cancel();
        seat->floor_timer.cancel();
        if (seat->client) seat->client->close();
        // Drops the slot's reference only; a message handler on the stack keeps its own locked
        // copy, so on_message() may retire the very seat it is serving.
        seat.reset();
    }

    void connect(int index, int seat_index) {
        auto& slot = slots_[static_cast<std::size_t>(index)];
        auto seat = std::make_shared<Seat>(io_, next_seed_++);
        seat->last_move = slot.last_move;
        slot.seats[seat_index] = seat;
        ++opening_;
        seat->opening = true;
        ClientOptions client_options;
        client_options.address.host = options_.host;
        client_options.address.port = options_.port;
        // The second seat joins the first's match: its code in the handshake, as clients do.
        if (seat_index == 1) client_options.match_code = slot.seats[0]->brain.code();
        WebSocketClient::Handlers handlers;
        std::weak_ptr<Seat> weak = seat;
        handlers.opened = [this, weak, index, seat_index] {
            auto seat = weak.lock();
            if (!seat) return;
            if (seat->opening) {
                seat->opening = false;
                --opening_;
            }
            if (seat->retired) return;
            const Slot& slot = slots_[static_cast<std::size_t>(index)];
            if (seat_index == 0 && slot.computer) {
                static constexpr const char* LEVELS[] = {"easy", "normal", "hard"};
                const int kind = index + slot.generation;
                seat->client->send(nlohmann::json{
                    {"type", "create"},
                    {"computer", {{"level", LEVELS[kind % 3]}, {"first", kind % 2 ? "computer" : "you"}}}}
                                       .dump());
            } else if (seat_index == 0) {
                seat->client->send(R"({"type":"create"})");
            } else {
                const auto& creator = slots_[static_cast<std::size_t>(index)].seats[0];
                seat->client->send(nlohmann::json{{"type", "join"}, {"code", creator->brain.code()}}.dump());
            }
            schedule_floor(seat);
        };
        handlers.message = [this, weak, index, seat_index](std::string text) {
            auto seat = weak.lock();
            if (!seat || seat->retired) return;
            on_message(index, seat_index, seat, text);
        };
        handlers.ended = [this, weak](const std::string& reason) {
            auto seat = weak.lock();
            if (!seat) return;
            if (seat->opening) {
                seat->opening = false;
                --opening_;
            }
            seat->client.reset();  // the client holds these handlers: break the cycle
            if (!seat->retired) error("connection ended mid-match: " + reason);
        };
        std::string create_error;
        seat->client = WebSocketClient::create(io_, client_options, std::move(handlers), create_error);
        seat->client->connect();
    }

    void on_message(int index, int seat_index, const std::shared_ptr<Seat>& seat, const std::string& text) {
        const auto now = Clock::now();
        if (text.empty()) {
            if (seat->floor_pending) {
                seat->floor_pending = false;
                if (measuring(seat->floor_sent) && !window_over_) {
                    floor_ms.push_back(
                        std::chrono::duration<double, std::milli>(now - seat->floor_sent).count());
                }
            }
            return;
        }
        const bool was_seated = seat->brain.seated();
        if (!seat->brain.take(text)) {
            error("seat " + std::to_string(seat_index) + ": " + seat->brain.error());
            start_match(index);
            return;
        }
        if (seat->brain.answered() && measuring(seat->move_sent) && !window_over_) {
            rtt_ms.push_back(std::chrono::duration<double, std::milli>(now - seat->move_sent).count());
            ++moves_in_window;
        }
        auto& slot = slots_[static_cast<std::size_t>(index)];
        if (seat_index == 0 && !was_seated && seat->brain.seated() && !slot.computer) connect(index, 1);
        const bool finished = slot.computer
                                  ? slot.seats[0] && slot.seats[0]->brain.finished()
                                  : slot.seats[0] && slot.seats[1] && slot.seats[0]->brain.finished() &&
                                        slot.seats[1]->brain.finished();
        if (finished) {
            ++matches_finished;
            start_match(index);
            return;
        }
        schedule_move(seat);
    }

    // With an interval of 100 ms and the match's last move sent at 0, a seat that learns at 30 ms
    // that it may move sends at 100, and one that learns at 130 sends at once. Called after a
    // message is taken, since that is what can give the seat its turn.
    void schedule_move(const std::shared_ptr<Seat>& seat) {
        if (seat->move_scheduled || !seat->brain.may_move()) return;
        seat->move_scheduled = true;
        // Paced from the match's previous move, not from its answer: each match moves every
        // interval whatever the round trip, so the offered rate does not fall as the server slows.
        seat->move_timer.expires_at(std::max(Clock::now(), *seat->last_move + options_.move_interval));
        std::weak_ptr<Seat> weak = seat;
        seat->move_timer.async_wait([weak](boost::system::error_code ec) {
            auto seat = weak.lock();
            // ec is set when retire() cancels the timer; a handler already queued by then gets no
            // ec and is stopped by the checks on the seat.
            if (ec || !seat || seat->retired || !seat->client) return;
            seat->move_scheduled = false;
            if (auto move = seat->brain.next_move()) {
                // Read after next_move() has chosen, so the computer player's thinking is not part
                // of the measured round trip. The shared last_move also sets the pace of the
                // opponent's next move.
                seat->move_sent = Clock::now();
                *seat->last_move = seat->move_sent;
                seat->client->send(std::move(*move));
            }
        });
    }

    void schedule_floor(const std::shared_ptr<Seat>& seat) {
        // Spread over the interval so that the probes do not come in waves.
        const auto spread = std::chrono::milliseconds(
            next_seed_ * 7919 % static_cast<std::uint64_t>(options_.floor_interval.count()));
        // With the seed counter at 3 and the default interval, 3 * 7919 % 1000 puts the first
        // probe after 757 ms; at 4 it comes after 676 ms.
        seat->floor_timer.expires_after(spread);
        std::weak_ptr<Seat> weak = seat;
        seat->floor_timer.async_wait([this, weak](boost::system::error_code ec) {
            auto seat = weak.lock();
            if (ec || !seat || seat->retired) return;
            probe_floor(seat);
        });
    }

    void probe_floor(const std::shared_ptr<Seat>& seat) {
        // A probe still unanswered is not joined by a second, whose sending time would overwrite
        // the first's; the timer goes on either way.
        if (seat->client && !seat->floor_pending) {
            seat->floor_pending = true;
            seat->floor_sent = Clock::now();
            seat->client->send(std::string());
        }
        seat->floor_timer.expires_after(options_.floor_interval);
        std::weak_ptr<Seat> weak = seat;
        seat->floor_timer.async_wait([this, weak](boost::system::error_code ec) {
            auto seat = weak.lock();
            if (ec || !seat || seat->retired) return;
            probe_floor(seat);
        });
    }

    asio::io_context& io_;
    LoadOptions options_;
    asio::steady_timer ramp_timer_;
    std::vector<Slot> slots_;
    int started_ = 0;
    int opening_ = 0;
    std::uint64_t next_seed_;
    std::optional<Clock::time_point> window_start_;
    bool window_over_ = false;
};

bool parse_int(const char* text, long low, long high, long& value) {
    const std::string_view view(text);
    const auto [end, ec] = std::from_chars(view.data(), view.data() + view.size(), value);
    return ec == std::errc() && end == view.data() + view.size() && value >= low && value <= high;
}

constexpr const char* USAGE =
    "Usage: kestrava_net_load --port N [--host ADDRESS] [--matches N] [--interval-ms N]\n"
    "                         [--warmup-s N] [--duration-s N] [--server-pid PID]... [--threads N]\n"
    "                         [--computer N] [--mark-s N]... [--store-pid PID]\n";

}  // namespace

int main(int argc, char** argv) {
    LoadOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        long value = 0;
        const bool has_value = i + 1 < argc;
        if (option == "--host" && has_value) {
            options.host = argv[++i];
        } else if (option == "--port" && has_value && parse_int(argv[++i], 1, 65535, value)) {
            options.port = static_cast<unsigned short>(value);
        } else if (option == "--matches" && has_value && parse_int(argv[++i], 1, 100000, value)) {
            options.matches = static_cast<int>(value);
        } else if (option == "--interval-ms" && has_value && parse_int(argv[++i], 1, 60000, value)) {
            options.move_interval = std::chrono::milliseconds(value);
        } else if (option == "--warmup-s" && has_value && parse_int(argv[++i], 0, 3600, value)) {
            options.warmup = std::chrono::seconds(value);
        } else if (option == "--duration-s" && has_value && parse_int(argv[++i], 1, 86400, value)) {
            options.duration = std::chrono::seconds(value);
        } else if (option == "--computer" && has_value && parse_int(argv[++i], 0, 100000, value)) {
            options.computer = static_cast<int>(value);
        } else if (option == "--threads" && has_value && parse_int(argv[++i], 1, 64, value)) {
            options.threads = static_cast<int>(value);
        } else if (option == "--server-pid" && has_value && parse_int(argv[++i], 1, 1 << 30, value)) {
            options.server_pids.push_back(static_cast<int>(value));
        } else if (option == "--store-pid" && has_value && parse_int(argv[++i], 1, 1 << 30, value)) {
            options.store_pid = static_cast<int>(value);
        } else if (option == "--mark-s" && has_value && parse_int(argv[++i], 1, 86400, value)) {
            options.marks_s.push_back(value);
        } else {
            std::cerr << "kestrava_net_load: bad option " << option << "\n" << USAGE;
            return 2;
        }
    }
    if (options.computer > options.matches) {
        std::cerr << "kestrava_net_load: --computer cannot exceed --matches\n" << USAGE;
        return 2;
    }
    if (options.port == 0) {
        std::cerr << "kestrava_net_load: --port is needed\n" << USAGE;
        return 2;
    }
    for (const long mark : options.marks_s) {
        if (mark > options.duration.count()) {
            std::cerr << "kestrava_net_load: --mark-s " << mark << " is past the window of "
                      << options.duration.count() << " s\n";
            return 2;
        }
    }
    std::sort(options.marks_s.begin(), options.marks_s.end());

    const auto idle = sample_process(options.server_pids);
    const int threads = std::min(options.threads, options.matches);
    std::vector<std::unique_ptr<asio::io_context>> contexts;
    std::vector<std::unique_ptr<LoadRun>> runs;
    // The window opens after every run has ramped and the warm-up; the server is sampled at both
    // ends, by this thread.
    std::mutex window_mutex;
    std::condition_variable window_ready;
    std::optional<Clock::time_point> window_start;
    int ramped = 0;
    for (int t = 0; t < threads; ++t) {
        LoadOptions share = options;
        share.matches = options.matches / threads + (t < options.matches % threads ? 1 : 0);
        share.computer = options.computer / threads + (t < options.computer % threads ? 1 : 0);
        contexts.push_back(std::make_unique<asio::io_context>());
        runs.push_back(std::make_unique<LoadRun>(*contexts.back(), share,
                                                 1 + static_cast<std::uint64_t>(t) * 100000000ULL));
    }
    for (int t = 0; t < threads; ++t) {
        runs[static_cast<std::size_t>(t)]->on_ramped = [&] {
            std::lock_guard<std::mutex> lock(window_mutex);
            if (++ramped < threads) return;
            window_start = Clock::now() + options.warmup;
            for (int u = 0; u < threads; ++u) {
                LoadRun* run = runs[static_cast<std::size_t>(u)].get();
                asio::post(*contexts[static_cast<std::size_t>(u)],
                           [run, at = *window_start] { run->begin_window(at); });
            }
            window_ready.notify_all();
        };
    }
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            runs[static_cast<std::size_t>(t)]->start();
            auto guard = asio::make_work_guard(*contexts[static_cast<std::size_t>(t)]);
            contexts[static_cast<std::size_t>(t)]->run();
        });
    }
    Clock::time_point opens;
    {
        std::unique_lock<std::mutex> lock(window_mutex);
        window_ready.wait(lock, [&] { return window_start.has_value(); });
        opens = *window_start;
    }
    std::this_thread::sleep_until(opens);
    const auto at_start = sample_process(options.server_pids);
    const auto store_at_start = family_cpu_us(options.store_pid);
    std::vector<std::optional<ProcessSample>> at_marks;
    for (const long mark : options.marks_s) {
        std::this_thread::sleep_until(opens + std::chrono::seconds(mark));
        at_marks.push_back(sample_process(options.server_pids));
    }
    std::this_thread::sleep_until(opens + options.duration);
    const auto at_end = sample_process(options.server_pids);
    const auto store_at_end = family_cpu_us(options.store_pid);
    for (int t = 0; t < threads; ++t) {
        LoadRun* run = runs[static_cast<std::size_t>(t)].get();
        asio::io_context* io = contexts[static_cast<std::size_t>(t)].get();
        asio::post(*io, [run, io] {
            run->end_window();
            io->stop();
        });
    }
    for (auto& worker : workers) worker.join();
    // The runs' samples and counts, together.
    LoadRun& run = *runs.front();
    for (std::size_t t = 1; t < runs.size(); ++t) {
        LoadRun& other = *runs[t];
        run.rtt_ms.insert(run.rtt_ms.end(), other.rtt_ms.begin(), other.rtt_ms.end());
        run.floor_ms.insert(run.floor_ms.end(), other.floor_ms.begin(), other.floor_ms.end());
        run.moves_in_window += other.moves_in_window;
        run.errors += other.errors;
        run.matches_finished += other.matches_finished;
        for (const auto& line : other.first_errors) {
            if (run.first_errors.size() < 5) run.first_errors.push_back(line);
        }
    }

    const double seconds = static_cast<double>(options.duration.count());
    double rss_per_match = 0, cpu_per_move = 0;
    if (idle && at_end)
        rss_per_match = static_cast<double>(at_end->rss_kib - idle->rss_kib) / options.matches;
    if (at_start && at_end && run.moves_in_window > 0) {
        cpu_per_move =
            static_cast<double>(at_end->cpu_us - at_start->cpu_us) / static_cast<double>(run.moves_in_window);
    }
    for (const auto& line : run.first_errors) std::cerr << "kestrava_net_load: error: " << line << '\n';
    std::cerr << "kestrava_net_load: " << run.matches_finished << " matches finished, " << run.rtt_ms.size()
              << " moves and " << run.floor_ms.size() << " empty round trips measured\n";
    std::printf(
        "net-load: matches=%d moves_per_s=%.0f rtt_ms_p50=%.2f rtt_ms_p99=%.2f floor_ms_p99=%.2f "
        "rss_kib_per_match=%.1f cpu_us_per_move=%.1f errors=%lld\n",
        options.matches, static_cast<double>(run.moves_in_window) / seconds, percentile(run.rtt_ms, 0.5),
        percentile(run.rtt_ms, 0.99), percentile(run.floor_ms, 0.99), rss_per_match, cpu_per_move,
        run.errors);
    if (store_at_start && store_at_end && run.moves_in_window > 0)
        std::printf(
            "net-load-store: cpu_us_per_move=%.1f\n",
            static_cast<double>(*store_at_end - *store_at_start) / static_cast<double>(run.moves_in_window));
    for (std::size_t m = 0; m < at_marks.size(); ++m) {
        if (!idle || !at_marks[m]) continue;
        std::printf("net-load-mark: s=%ld rss_kib_per_match=%.1f\n", options.marks_s[m],
                    static_cast<double>(at_marks[m]->rss_kib - idle->rss_kib) / options.matches);
    }
    return run.errors == 0 && !run.rtt_ms.empty() ? 0 : 1;
}
