#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

// The rows the log viewer renders. Texts are UTF-8; names compare byte by byte, which is
// code-point order.

// One message as the parser renders it: column name -> cell text. Besides the columns of
// the current set it may hold "Index", "MessageId" and "Color" (a COLORREF in decimal).
using Row = std::map<std::string, std::string>;

// One row as a list of (column name, text) pairs in name order.
using RowFields = std::vector<std::pair<std::string, std::string>>;

// Rows by message number, ascending; a number is stored once.
using ParsedRows = std::map<uint64_t, RowFields>;

inline RowFields ToFields(const Row& row)
{
    return RowFields(row.begin(), row.end());
}
