/*
 * Reads, checks and combines the comma-separated names of audio messages. Split is the test that
 * decides whether a line of the file is kept, and ReadFile's lines are what ModuleNames and
 * ExportNames put in front of the built-in names.
 */
#include "CAudioMessageNames.h"

#include "core/CLog.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sys/stat.h>

namespace {
std::string_view TrimBlanks(std::string_view text)
{
    const size_t begin = text.find_first_not_of(" \t\r\n");
    // Text of blanks alone ends here, so the search from the back below always finds a character.
    if (begin == std::string_view::npos)
        return {};
    return text.substr(begin, text.find_last_not_of(" \t\r\n") - begin + 1);
}
} // namespace

const std::vector<std::string>& CAudioMessageNames::BuiltIn()
{
    static const std::vector<std::string> names = {
        "PLAT_CP,AMR,audioData_bf",       "PLAT_CP,AMR,audioData_af",        "PLAT_CP,AMR,audioData_ref",
        "PLAT_AP,CCIO,POINT_TX_AFTER_CCIO", "PLAT_CP,AMR,POINT_RX_AFTER_VEM",  "PLAT_CP,AMR,POINT_RX_BEFORE_VEM",
        "PLAT_CP,AMR,POINT_TX_BEFORE_VEM", "PLAT_CP,AMR,POINT_TX_AFTER_VEM",
    };
    return names;
}

bool CAudioMessageNames::Split(std::string_view text, Name& name)
{
    std::vector<std::string_view> fields;
    // Stops at the third non-empty field and ignores the rest: "A,,B, C,D" gives A, B and C.
    while (fields.size() < 3) {
        const size_t comma = text.find(',');
        const std::string_view field = TrimBlanks(text.substr(0, comma));
        if (!field.empty())
            fields.push_back(field);
        if (comma == std::string_view::npos)
            break;
        text.remove_prefix(comma + 1);
    }
    if (fields.size() < 3)
        return false;
    name = {std::string(fields[0]), std::string(fields[1]), std::string(fields[2])};
    return true;
}

bool CAudioMessageNames::ReadFile(const std::string& path, std::vector<std::string>& lines, std::string& error)
{
    struct stat st{};
    // Only a missing file counts as success; another stat failure goes on to the open, which
    // reports it.
    if (stat(path.c_str(), &st) != 0 && errno == ENOENT)
        return true;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = std::strerror(errno);
        return false;
    }
    std::string line;
    Name name;
    for (int number = 1; std::getline(in, line); ++number) {
        // The file is opened as binary, so a CR LF line end leaves its CR here.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Whole lines are compared as written, so "A,B,C" and "A, B, C" are both kept.
        if (line.empty() || std::find(lines.begin(), lines.end(), line) != lines.end())
            continue;
        if (!Split(line, name)) {
            ZLOG_WARNING("%s line %d: \"%s\" is no audio message name (owner,module,message); skipped", path.c_str(),
                         number, line.c_str());
            continue;
        }
        lines.push_back(line);
    }
    // The loop ends alike at the end of the file and on a read error; bad() tells them apart.
    if (in.bad()) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

std::vector<std::string> CAudioMessageNames::ModuleNames(const std::vector<std::string>& fileLines)
{
    std::vector<std::string> names = fileLines;
    names.insert(names.end(), BuiltIn().begin(), BuiltIn().end());
    return names;
}

std::vector<std::string> CAudioMessageNames::ExportNames(const std::vector<std::string>& fileLines)
{
    std::vector<std::string> names = fileLines;
    for (const std::string& builtIn : BuiltIn())
        if (std::find(names.begin(), names.end(), builtIn) == names.end())
            names.push_back(builtIn);
    return names;
}
