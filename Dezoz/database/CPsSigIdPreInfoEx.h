#pragma once
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

// Names of protocol-stack signal ids beyond the database's signal enumeration, which the
// engineer keeps in settings/psSignalIdEx.csv: one "name,hex id" a line. Read once; an
// edited file counts from the next start.
class CPsSigIdPreInfoEx {
public:
    static constexpr const char* kFileName = "settings/psSignalIdEx.csv";

    // The table of the file found by DefaultPath, read on first use.
    static CPsSigIdPreInfoEx& Instance();
    // The user's copy in the data folder when there is one, else the program folder's.
    static std::string DefaultPath();

    // A table of its own, read from the given file (tools and tests).
    explicit CPsSigIdPreInfoEx(std::string path);
    CPsSigIdPreInfoEx(const CPsSigIdPreInfoEx&) = delete;
    CPsSigIdPreInfoEx& operator=(const CPsSigIdPreInfoEx&) = delete;

    // True with the name when the id is in the table; the name is left alone otherwise.
    bool GetName(uint32_t id, std::string& name) const;
    // Adds the file's lines (an id keeps its first name); true when read to its end.
    bool readFile();

    // One line: the name before the first comma, the rest read as a hexadecimal id (with
    // or without 0x; reading stops at the first other character; no digits is 0). A line
    // without a comma has an empty name and is all id. False for an empty line.
    static bool ParseLine(std::string_view line, std::string& name, uint32_t& id);

private:
    const std::string m_path;
    std::map<uint32_t, std::string> m_names;
    mutable std::mutex m_mutex;
};
