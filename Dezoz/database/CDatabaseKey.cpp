/*
 * Turns a key file's hexadecimal text into the 16 key bytes. LoadFile() reads the file through
 * ReadSmallFile() and hands its text to FromHex(), which sets the caller's key only after every
 * digit has been checked. DefaultPath() merely picks a path and opens nothing. Failures come back
 * as false, and LoadFile() adds an error text.
 */
#include "CDatabaseKey.h"

#include "core/CUtil.h"

#include "core/CLog.h"
#include "platform/CAppPaths.h"
#include "platform/CFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

namespace {

// The casts to unsigned char matter: std::isspace is undefined for the negative values a plain
// char may hold.
std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

// The whole file, read with a bound: a key file is tiny.
bool ReadSmallFile(const std::string& path, std::string& out, std::string& error)
{
    const int fd = CFile::OpenRegular(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0 && errno == EINVAL) {
        error = "Database key file " + path + " is not a regular file";
        return false;
    }
    if (fd < 0) {
        error = "Database key file " + path + " cannot be read: " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        error = "Database key file " + path + " cannot be read: " + std::strerror(errno);
        ::close(fd);
        return false;
    }
    // Loose permissions only bring a warning; the key is still read.
    if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        ZLOG_WARNING("Database key file %s can be read by other users; it should have mode 0600", path.c_str());
    char buffer[256];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    if (n < 0) {
        error = "Database key file " + path + " cannot be read: " + std::strerror(errno);
        return false;
    }
    out.assign(buffer, static_cast<size_t>(n));
    // explicit_bzero rather than memset, which the compiler may drop for a buffer that is not read
    // again.
    explicit_bzero(buffer, sizeof buffer);
    return true;
}

} // namespace

CDatabaseKey::CDatabaseKey(const Bytes& bytes) : m_bytes(bytes), m_set(true) {}

CDatabaseKey::~CDatabaseKey()
{
    explicit_bzero(m_bytes.data(), m_bytes.size());
}

// After trimming exactly 32 characters must remain, so a "0x" prefix or a blank between digits
// fails. On failure key keeps its old value.
bool CDatabaseKey::FromHex(std::string_view text, CDatabaseKey& key)
{
    text = Trimmed(text);
    if (text.size() != 2 * kSize)
        return false;
    Bytes bytes{};
    for (size_t i = 0; i < kSize; ++i) {
        const int high = CUtil::HexDigitValue(text[2 * i]);
        const int low = CUtil::HexDigitValue(text[2 * i + 1]);
        if (high < 0 || low < 0)
            return false;
        // The high half comes first: "a7" gives 10 * 16 + 7 = 167.
        bytes[i] = static_cast<uint8_t>(high * 16 + low);
    }
    key = CDatabaseKey(bytes);
    explicit_bzero(bytes.data(), bytes.size());
    return true;
}

bool CDatabaseKey::LoadFile(const std::string& path, CDatabaseKey& key, std::string& error)
{
    if (path.empty()) {
        error = "No database key file is named";
        return false;
    }
    std::string text;
    if (!ReadSmallFile(path, text, error))
        return false;
    const bool ok = FromHex(text, key);
    explicit_bzero(text.data(), text.size());
    if (!ok) {
        error = "Database key file " + path + " is malformed: it must hold 32 hexadecimal digits";
        return false;
    }
    return true;
}

std::string CDatabaseKey::DefaultPath()
{
    const std::string inData = CAppPaths::DataDir() + "/config/dbkey";
    // Only existence is tested: a file here without read permission is still chosen, and
    // LoadFile() then reports it instead of falling back to the program folder.
    if (::access(inData.c_str(), F_OK) == 0)
        return inData;
    return CAppPaths::ProgramDir() + "/config/dbkey";
}
