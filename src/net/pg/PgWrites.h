#pragma once

#include <string>
#include <vector>

// What one batch writes to the database: texts appended to names (consecutive appends to one
// name in a batch joined into one row) and names removed, each with its match's code.
struct PgWrites {
    struct Row {
        std::string code;
        std::string name;
        std::string body;
    };
    struct Removal {
        std::string code;
        std::string name;
    };
    std::vector<Row> rows;
    std::vector<Removal> removals;
    bool empty() const { return rows.empty() && removals.empty(); }
};
