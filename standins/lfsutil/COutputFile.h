#pragma once
// A new file for one writer. Created with O_CREAT|O_EXCL|O_NOFOLLOW|O_CLOEXEC and mode 0600,
// so it never replaces an existing file and never follows a symbolic link; unless Commit
// succeeds, the file is removed again when the object goes, so a failed write leaves nothing
// behind. One owner, one thread.
#include <cstddef>
#include <string>

class COutputFile {
public:
    COutputFile() = default;
    ~COutputFile();
    COutputFile(const COutputFile&) = delete;
    COutputFile& operator=(const COutputFile&) = delete;

    // False with the reason (naming the file) when the file exists or cannot be made.
    bool Create(const std::string& path, std::string& error);
    bool Write(const char* data, size_t length, std::string& error);
    // Closes the file and keeps it; false (and the file removed) when closing fails.
    bool Commit(std::string& error);

private:
    void Discard();

    std::string m_path;
    int m_fd = -1;
    bool m_created = false;
};
