#pragma once
#include <map>
#include <string>
#include <utility>
#include <vector>

// The value list's layout, built from the database with the host signal tables: its column
// names (no repeats), its rows (name to row id: item number * 65536 + graph signal id) and,
// per cell id (the graph signal id of the message carrying the values), the pairs
// (row id, parameter position) in parse order. Made only when all three are non-empty; a
// copy, so readers never see it change.
struct ListLayout {
    using Pair = std::pair<int, int>;

    std::vector<std::string> columns;
    std::map<std::string, int> rows;
    std::map<int, std::vector<Pair>> cells;
};
