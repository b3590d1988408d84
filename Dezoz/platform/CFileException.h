#pragma once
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
    const std::string& Path() const { return m_path; }

private:
    int m_error;
    std::string m_path;
};
