#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// A database text opened for reading while others may read but not write it.
// Lines end at LF; a CR before the LF is dropped.
class CDbTextFile {
public:
    CDbTextFile() = default;
    ~CDbTextFile();
    CDbTextFile(const CDbTextFile&) = delete;
    CDbTextFile& operator=(const CDbTextFile&) = delete;

    // False when the file cannot be opened or someone holds it for writing; errno tells why.
    bool Open(const std::string& path);
    void Close();

    // The rest of the file in one piece; false on a read error.
    bool ReadAll(std::string& out);
    // The next line; false at the end of the file.
    bool ReadLine(std::string& line);

    // Splits the next line off text (advancing it); false when text is used up.
    static bool NextLine(std::string_view& text, std::string_view& line);

private:
    bool Fill();

    int m_fd = -1;
    std::string m_buffer;
    size_t m_pos = 0;
    bool m_eof = false;
};
