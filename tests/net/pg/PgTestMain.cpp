// The store's test program: starts one throwaway cluster for all its cases, or skips the
// whole program (status 77, which CTest counts as skipped) when PostgreSQL is not installed.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "net/pg/PgCluster.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (!pg_test::PgCluster::installed()) {
        std::puts("pg_store_test: PostgreSQL is not installed (the Debian package postgresql): skipped");
        return 77;
    }
    std::string error;
    if (!pg_test::cluster().start(error)) {
        std::fprintf(stderr, "pg_store_test: %s\n", error.c_str());
        pg_test::cluster().stop_and_remove();
        return 1;
    }
    const int status = RUN_ALL_TESTS();
    pg_test::cluster().stop_and_remove();
    return status;
}
