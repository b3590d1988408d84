/*
 * Loads a table of signal names from a text file and answers lookups by id. The constructor calls
 * readFile, which takes the file in whole, cuts it into lines and passes each to ParseLine, which
 * leaves the id to ReadHex. The map is shared under a mutex, since readFile is public and may add
 * entries while GetName looks one up.
 */
#include "CPsSigIdPreInfoEx.h"

#include "core/CLog.h"
#include "core/CUtil.h"
#include "core/FileUtils.h"
#include "platform/CAppPaths.h"

#include <cerrno>
#include <exception>
#include <fstream>

namespace {

// Leading blanks, an optional 0x, then hexadecimal digits; saturates at 0xFFFFFFFF.
uint32_t ReadHex(std::string_view text)
{
    size_t at = text.find_first_not_of(" \t");
    if (at == std::string_view::npos)
        return 0;
    text.remove_prefix(at);
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text.remove_prefix(2);
    uint64_t value = 0;
    for (char c : text) {
        const int digit = CUtil::HexDigitValue(c);
        if (digit < 0)
            break;
        value = value * 16 + static_cast<uint64_t>(digit);
        // Tested after each digit, so value cannot overflow its 64 bits: 1FFFFFFFF is cut to
        // 0xFFFFFFFF at its ninth digit.
        if (value > UINT32_MAX)
            return UINT32_MAX;
    }
    return static_cast<uint32_t>(value);
}

} // namespace

CPsSigIdPreInfoEx& CPsSigIdPreInfoEx::Instance()
{
    static CPsSigIdPreInfoEx table(DefaultPath());
    return table;
}

std::string CPsSigIdPreInfoEx::DefaultPath()
{
    const auto dirs = CAppPaths::SearchDirs();
    for (const std::string& dir : dirs)
        if (FileUtils::FileExist(dir + "/" + kFileName))
            return dir + "/" + kFileName;
    // With no file anywhere this still names a path, which readFile then finds missing. The
    // directory list must not be empty.
    return dirs.front() + "/" + kFileName;
}

CPsSigIdPreInfoEx::CPsSigIdPreInfoEx(std::string path) : m_path(std::move(path))
{
    readFile();
}

bool CPsSigIdPreInfoEx::GetName(uint32_t id, std::string& name) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_names.find(id);
    if (it == m_names.end())
        return false;
    // Copied under the lock, so the caller's string does not depend on the table.
    name = it->second;
    return true;
}

bool CPsSigIdPreInfoEx::ParseLine(std::string_view line, std::string& name, uint32_t& id)
{
    // The file is read in binary mode, so a line ending in CRLF still carries its carriage return
    // here.
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    if (line.empty())
        return false;
    const size_t comma = line.find(',');
    if (comma == std::string_view::npos) {
        name.clear();
        id = ReadHex(line);
    } else {
        name = std::string(line.substr(0, comma));
        // "ABC, 0x1A2" gives the name ABC and the id 418; blanks around the name would be kept.
        id = ReadHex(line.substr(comma + 1));
    }
    return true;
}

bool CPsSigIdPreInfoEx::readFile()
{
    // A missing file is no error: nothing is logged and the table stays as it is.
    if (!FileUtils::FileExist(m_path))
        return false;
    std::ifstream in(m_path, std::ios::binary);
    if (!in) {
        ZLOG_WARNING("open file %s failed!, error:%d", m_path.c_str(), errno);
        return false;
    }
    try {
        // The lines the file held when it was opened.
        in.seekg(0, std::ios::end);
        const std::streamoff size = in.tellg();
        in.seekg(0);
        std::string text(static_cast<size_t>(size > 0 ? size : 0), '\0');
        in.read(text.data(), static_cast<std::streamsize>(text.size()));
        const bool whole = in.gcount() == static_cast<std::streamsize>(text.size());
        // After a short read, the lines that did arrive are still used.
        text.resize(static_cast<size_t>(in.gcount()));
        std::string_view rest = text;
        while (!rest.empty()) {
            const size_t end = rest.find('\n');
            const std::string_view line = rest.substr(0, end);
            // A last line without a newline takes all that is left, which ends the loop.
            rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
            std::string name;
            uint32_t id = 0;
            if (!ParseLine(line, name, id))
                continue;
            std::lock_guard lock(m_mutex);
            // For "A,10" and then "B,0x10", both id 16, emplace keeps A.
            m_names.emplace(id, std::move(name));
        }
        if (!whole)
            ZLOG_WARNING("read pssigid file error!, cause:%d", errno);
        return whole;
    } catch (const std::exception&) {
        ZLOG_WARNING("read pssigid error!, cause:%d", errno);
        return false;
    }
}
