#pragma once
#include <cerrno>
#include <stdexcept>
#include <string>

// An I/O failure of a CFile: the system error and the file it concerns.
class CFileException : public std::runtime_error {
public:
    CFileException(int error, const std::string& path, const std::string& what)
        : std::runtime_error(what + " (" + path + ")"), m_error(error), m_path(path)
    {
    }
    int Error() const { return m_error; }
    int GetCause() const { return CauseOf(m_error); }

    // The framework's cause code of a system error, as log lines have always shown it.
    static int CauseOf(int error, bool sharing = false)
    {
        if (sharing || error == EBUSY)
            return 11; // sharingViolation
        switch (error) {
        case ENOENT: return 2; // fileNotFound
        case ENOTDIR:
        case ENAMETOOLONG: return 3; // badPath
        case EMFILE:
        case ENFILE: return 4; // tooManyOpenFiles
        case EACCES:
        case EPERM:
        case EROFS: return 5; // accessDenied
        case EINVAL:
        case ESPIPE: return 9; // badSeek
        case EIO: return 10;   // hardIO
        case ENOSPC:
        case EFBIG: return 13; // diskFull
        default: return 1;     // genericException
        }
    }
    const std::string& Path() const { return m_path; }

private:
    int m_error;
    std::string m_path;
};
