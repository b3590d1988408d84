#pragma once
// The text of `zirk-tool log list`: one line per record, tab-separated columns.
#include <string>
#include <vector>

class CSystemTime;
class CZIRKMessage;

// One column of the listing: its title and its text for a message. A new column is one
// more entry in LogListColumns.
struct LogListColumn {
    const char* title;
    std::string (*text)(const CZIRKMessage& message);
};

const std::vector<LogListColumn>& LogListColumns();
std::string LogListTitleLine();
std::string LogListLine(const CZIRKMessage& message);

// "YYYY-MM-DD hh:mm:ss.mmm"
std::string FormatLogTime(const CSystemTime& time);
