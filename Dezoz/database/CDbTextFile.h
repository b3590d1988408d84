#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class CTextBuffer;

// A database text opened for reading while others may read but not write it.
// Only the thread that opened it uses it (ReadAll starts and joins helpers of its own).
// Lines end at LF; a CR before the LF is dropped. Only regular files open, so a device or a
// pipe never feeds the reader without end.
//
// A line is at most kMaxLine bytes. The longest real lines, structure definitions in JSON
// enciphered, stay below a few hundred KiB; a longer one means the file is not a database,
// and ReadLine stops there instead of reading the whole file into memory.
class CDbTextFile {
public:
    static constexpr size_t kMaxLine = 16u << 20;

    CDbTextFile() = default;
    ~CDbTextFile();
    CDbTextFile(const CDbTextFile&) = delete;
    CDbTextFile& operator=(const CDbTextFile&) = delete;

    // False when the file cannot be opened, is not a regular file (EINVAL) or someone holds
    // it for writing; errno tells why.
    bool Open(const std::string& path);
    void Close();

    // The rest of the file in one piece; false on a read error.
    bool ReadAll(CTextBuffer& out);
    // The next line; false at the end of the file and at a line longer than kMaxLine
    // (LineTooLong() then, errno EFBIG).
    bool ReadLine(std::string& line);
    bool LineTooLong() const { return m_tooLong; }

    // Splits the next line off text (advancing it); false when text is used up.
    static bool NextLine(std::string_view& text, std::string_view& line);

private:
    bool Fill();
    // Reads from the file position up to the expected size into out, in parts on several
    // threads when that is much; the position ends past what was read. False on an error.
    bool ReadInParts(CTextBuffer& out, size_t expected);

    int m_fd = -1;
    std::string m_buffer;
    size_t m_pos = 0;
    bool m_eof = false;
    bool m_tooLong = false;
};
