/*
 * Builds the undecoded log listing from one table of columns. Title and record lines both go
 * through Joined, each with a lambda that picks the cell, so they cannot differ in order or number
 * of columns. FormatLogTime also serves callers outside the listing.
 */
#include "LogListing.h"

#include "trace/message/CZIRKMessage.h"

#include <cstdio>

namespace {

std::string Number(const CZIRKMessage& m)
{
    return std::to_string(m.GetMessageNumber());
}

std::string Protocol(const CZIRKMessage& m)
{
    return std::to_string(m.GetProtocol());
}

std::string Length(const CZIRKMessage& m)
{
    return std::to_string(m.GetDataLength());
}

std::string Time(const CZIRKMessage& m)
{
    return FormatLogTime(m.GetPCTime());
}

template <typename Cell>
std::string Joined(Cell cell)
{
    std::string line;
    for (const LogListColumn& column : LogListColumns()) {
        // The first cell is told by line being empty, so the first column must never give an empty
        // text; a number never does.
        if (!line.empty())
            line += '\t';
        line += cell(column);
    }
    return line;
}

} // namespace

const std::vector<LogListColumn>& LogListColumns()
{
    static const std::vector<LogListColumn> columns = {
        {"number", Number},
        {"protocol", Protocol},
        {"length", Length},
        {"time", Time},
    };
    return columns;
}

std::string LogListTitleLine()
{
    return Joined([](const LogListColumn& c) { return std::string(c.title); });
}

std::string LogListLine(const CZIRKMessage& message)
{
    return Joined([&message](const LogListColumn& c) { return c.text(message); });
}

std::string FormatLogTime(const CSystemTime& t)
{
    // Seven 16-bit fields at 65535 would take 35 digits and 6 separators, 41 characters and the
    // terminator, which fits.
    char text[48];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u.%03u", t.wYear, t.wMonth, t.wDay, t.wHour,
                  t.wMinute, t.wSecond, t.wMilliseconds);
    return text;
}
