#pragma once
#include "BookmarkRecord.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The bookmark file beside a saved log (a.otr -> a.csv): text, UTF-8, CR LF, no byte-order
// mark.
//   #Bookmark#
//   LogStart=<first message number of the log>
//   LogEnd=<last>
//   Description,Index,PC Time Stamp,UE Time,Data
//   one line per bookmark, ascending by number, from its fields in order:
//   "<description>",<index>,<PC time>,<UE time>,"<message>"
// In the description a quote is doubled and a comma is written "$#$"; the message is not
// escaped and runs to the end of the line; other fields are written as they are. A line
// break in any value is written as a blank, so no value can break the line structure.
//
// Pure functions of their arguments; any thread.
class CBookmarkFile {
public:
    using Records = std::vector<std::shared_ptr<const BookmarkRecord>>;

    static constexpr const char* kSignature = "#Bookmark#";
    // A larger file is not read (a million bookmarks of long messages stay below it).
    static constexpr size_t kMaxFileBytes = size_t{256} << 20;

    // The bookmark file of a log: its name with the last three characters, "otr" in any
    // case, replaced by "csv". Empty for a log named otherwise.
    static std::string NameFor(const std::string& logPath);
    // True when the text's first line is the signature; the text may stop anywhere after it.
    static bool StartsAsBookmarkFile(std::string_view text);

    static std::string Format(const Records& records, uint64_t logStart, uint64_t logEnd);
    static void AppendLine(const BookmarkRecord& record, std::string& out);

    // The records of a whole file, in file order, after its four header lines. A line
    // without the written shape is skipped and logged with the file's path.
    static std::vector<BookmarkRecord> Parse(std::string_view text, const std::string& path);
    // One bookmark line (without its line end); false when it has not the written shape.
    static bool ParseLine(std::string_view line, BookmarkRecord& out);
};
