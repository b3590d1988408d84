#pragma once
#include <string>
#include <string_view>
#include <vector>

// Message filter files, the text the message filter window saves and loads:
//   [Omnitrace_Filters]
//   core,module,message,state      one line per message, state 1 (shown) or 0 (hidden);
//   ,module,message,state          the core field empty for chip types without cores
//   [END]
// 8-bit text with CR LF line ends. Reading matches the header and "[END]" whatever their
// letter case, ignores what follows "[END]", and keeps only the lines whose last character
// is "1"; resolving them against a database is the caller's. Writing replaces the file
// whole (CReplacingFile). The default filter file shares the line cutting (CutLine).
// Pure functions; any thread.
class COmnitraceFilterFile {
public:
    static constexpr const char* kHeader = "[Omnitrace_Filters]";
    static constexpr const char* kEnd = "[END]";

    // One line cut at its first three commas; a missing comma leaves the field before it
    // empty and the whole remainder for the next.
    struct Line {
        std::string core, module, name, rest;
    };
    static Line CutLine(std::string_view line);

    struct Row {
        std::string core, module, name;
        int state = 0;
    };
    // The whole file for the rows, in their order.
    static std::string Format(const std::vector<Row>& rows);
    // The file at path holds exactly the rows afterwards, or is as it was (false, the reason
    // in error).
    static bool Save(const std::string& path, const std::vector<Row>& rows, std::string& error);

    enum class Status { Ok, Unreadable, NoHeader };
    struct Content {
        Status status = Status::Unreadable;
        std::string error;        // Unreadable: the system's reason
        std::vector<Line> passed; // Ok: the lines whose last character is "1"
    };
    static Content Read(const std::string& path);
    static Content Parse(std::string_view text);

    // The bytes of a regular file; false with the reason for a missing, unreadable or
    // non-regular one.
    static bool ReadText(const std::string& path, std::string& text, std::string& error);
    // Calls each with every line of the text, its line end (LF or CR LF) removed.
    template <class Each>
    static void ForEachLine(std::string_view text, Each each)
    {
        while (!text.empty()) {
            const size_t end = text.find('\n');
            std::string_view line = text.substr(0, end);
            text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            if (!each(line))
                return;
        }
    }
};
