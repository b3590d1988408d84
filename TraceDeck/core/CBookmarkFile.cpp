/*
 * Converts bookmark records to the text of a bookmark file and back. Format writes four header
 * lines and then calls AppendLine for each record; Parse skips those four lines and gives each
 * further non-empty one to ParseLine. The writing and reading helpers mirror each other, so a
 * change to quoting, escaping or field order on one side needs the same change on the other.
 */
#include "CBookmarkFile.h"

#include "core/CLog.h"

#include <charconv>
#include <strings.h>

namespace {

constexpr std::string_view kEscapedComma = "$#$";
constexpr std::string_view kLineEnd = "\r\n";

// A value on one line: line breaks become blanks.
void AppendFlat(std::string_view value, std::string& out)
{
    for (char c : value)
        out += (c == '\r' || c == '\n') ? ' ' : c;
}

void AppendDescription(std::string_view value, std::string& out)
{
    // The closing quote and comma belong to this field. The value a,"b" is written as "a$#$""b""",
    // with its comma replaced and its quotes doubled.
    out += '"';
    for (char c : value) {
        if (c == '"')
            out += "\"\"";
        else if (c == ',')
            out += kEscapedComma;
        else
            out += (c == '\r' || c == '\n') ? ' ' : c;
    }
    out += "\",";
}

// The quoted description at the start of line; rest gets what follows its closing quote and
// comma. False when the line does not start with such a field.
bool ReadDescription(std::string_view line, std::string& value, std::string_view& rest)
{
    if (line.empty() || line[0] != '"')
        return false;
    value.clear();
    for (size_t i = 1; i < line.size(); ++i) {
        if (line[i] != '"') {
            value += line[i];
            continue;
        }
        // A quote is judged by the character after it: a second quote makes one literal quote, a
        // comma ends the field, and anything else leaves the quote as part of the value. Since the
        // writer replaces commas inside the value, a quote followed by a comma can only be the
        // end.
        if (i + 1 < line.size() && line[i + 1] == '"') {
            value += '"';
            ++i;
        } else if (i + 1 < line.size() && line[i + 1] == ',') {
            rest = line.substr(i + 2);
            for (size_t at = value.find(kEscapedComma); at != std::string::npos; at = value.find(kEscapedComma, at + 1))
                value.replace(at, kEscapedComma.size(), ",");
            return true;
        } else {
            value += '"';
        }
    }
    return false;
}

// The text up to the next comma; false when there is none.
bool ReadPlain(std::string_view& rest, std::string& value)
{
    // On success rest moves past the comma, so successive calls read successive fields; on failure
    // both arguments stay as they were.
    const size_t comma = rest.find(',');
    if (comma == std::string_view::npos)
        return false;
    value.assign(rest.substr(0, comma));
    rest.remove_prefix(comma + 1);
    return true;
}

} // namespace

std::string CBookmarkFile::NameFor(const std::string& logPath)
{
    // The length test comes first because the comparison looks at the last three characters.
    // "run.OTR" gives "run.csv", "run.log" an empty name.
    if (logPath.size() < 3 || strcasecmp(logPath.c_str() + logPath.size() - 3, "otr") != 0)
        return {};
    return logPath.substr(0, logPath.size() - 3) + "csv";
}

bool CBookmarkFile::StartsAsBookmarkFile(std::string_view text)
{
    const std::string_view signature = kSignature;
    if (text.substr(0, signature.size()) != signature)
        return false;
    text.remove_prefix(signature.size());
    // The signature must fill its whole line: "#Bookmark#" alone passes, "#Bookmark#1" does not.
    return text.empty() || text[0] == '\r' || text[0] == '\n';
}

std::string CBookmarkFile::Format(const Records& records, uint64_t logStart, uint64_t logEnd)
{
    std::string out;
    out.reserve(128 + records.size() * 160);
    out += kSignature;
    out += kLineEnd;
    out += "LogStart=" + std::to_string(logStart);
    out += kLineEnd;
    out += "LogEnd=" + std::to_string(logEnd);
    out += kLineEnd;
    out += "Description,Index,PC Time Stamp,UE Time,Data";
    out += kLineEnd;
    for (const auto& record : records)
        AppendLine(*record, out);
    return out;
}

void CBookmarkFile::AppendLine(const BookmarkRecord& record, std::string& out)
{
    // The file columns follow the order of the record's fields. The message gets no comma after it
    // because it is expected last.
    for (const auto& [name, value] : record.fields) {
        if (name == BookmarkRecord::kDescription) {
            AppendDescription(value, out);
        } else if (name == BookmarkRecord::kMessage) {
            out += '"';
            AppendFlat(value, out);
            out += '"';
        } else {
            AppendFlat(value, out);
            out += ',';
        }
    }
    out += kLineEnd;
}

std::vector<BookmarkRecord> CBookmarkFile::Parse(std::string_view text, const std::string& path)
{
    std::vector<BookmarkRecord> records;
    int lineNumber = 0;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // Empty lines are counted before they are skipped, so the number in the warning is the
        // line's true position in the file.
        if (++lineNumber <= 4 || line.empty())
            continue;
        BookmarkRecord record;
        if (ParseLine(line, record))
            records.push_back(std::move(record));
        else
            ZLOG_WARNING("bookmark file %s: line %d is not a bookmark, skipped", path.c_str(), lineNumber);
    }
    return records;
}

bool CBookmarkFile::ParseLine(std::string_view line, BookmarkRecord& out)
{
    std::string description;
    std::string index;
    std::string pcTime;
    std::string ueTime;
    std::string_view rest;
    // Each call continues where the one before it stopped, so the order is that of the file.
    // Afterwards rest holds the message with any commas it contains.
    if (!ReadDescription(line, description, rest) || !ReadPlain(rest, index) || !ReadPlain(rest, pcTime) ||
        !ReadPlain(rest, ueTime))
        return false;
    uint64_t number = 0;
    const auto [ptr, ec] = std::from_chars(index.data(), index.data() + index.size(), number);
    // The whole field must be a number that fits 64 bits: "12x" stops at the x and is refused, as
    // are an empty field and a value that overflows.
    if (ec != std::errc() || ptr != index.data() + index.size() || index.empty())
        return false;
    // Only the outer pair of quotes goes; quotes inside the message stay. The length test keeps a
    // single quote from counting as both opening and closing.
    if (rest.size() >= 2 && rest.front() == '"' && rest.back() == '"')
        rest = rest.substr(1, rest.size() - 2);
    out.number = number;
    out.fields = {{BookmarkRecord::kDescription, std::move(description)},
                  {BookmarkRecord::kIndex, std::move(index)},
                  {BookmarkRecord::kPCTime, std::move(pcTime)},
                  {BookmarkRecord::kUETime, std::move(ueTime)},
                  {BookmarkRecord::kMessage, std::string(rest)}};
    return true;
}
