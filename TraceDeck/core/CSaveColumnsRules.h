#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class CListColumn;

// The rules of the export's column dialog ("Select Columns"): which columns it offers, and
// what its range entries and ticks must hold before the export may start.
class CSaveColumnsRules {
public:
    static constexpr const char* kOutOfRangeText = "Save failed! Out of range";
    static constexpr const char* kNoColumnText = "Please select column!";

    // The dialog's items, top to bottom, with their ticks: "Index" first, then every other
    // catalogue name in byte order; ticked when the list shows the column. None when the
    // catalogue is empty.
    static std::vector<std::pair<std::string, bool>> Items(const CListColumn& columns);
    // An entry's number: its leading decimal digits (blanks before them allowed), 0 without
    // any, all ones when they pass 64 bits.
    static uint64_t ReadNumber(const std::string& text);
    // Both entries against the log's range: false (the log line in logText) when to is 0, from
    // is not below to, from is below first or to above last.
    static bool CheckRange(const std::string& fromText, const std::string& toText, uint64_t first, uint64_t last,
                           uint64_t& from, uint64_t& to, std::string& logText);
};
