#pragma once
// What the fuzz targets share: a folder in memory (tmpfs) for readers that take a path, so a
// run spends its time in the reader and not on the disk.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <unistd.h>

namespace fuzzsupport {

// One folder per process, in /dev/shm when there is one; removed at exit.
class MemoryFolder {
public:
    MemoryFolder()
    {
        const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : (getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp");
        std::string pattern = std::string(base) + "/zirk-fuzz-XXXXXX";
        if (!mkdtemp(pattern.data()))
            std::abort();
        m_path = pattern;
    }
    ~MemoryFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    MemoryFolder(const MemoryFolder&) = delete;
    MemoryFolder& operator=(const MemoryFolder&) = delete;

    // Writes bytes to the file name in the folder (replacing it) and gives its path. Plain
    // system calls: a file stream's buffer costs more than writing a small input.
    std::string Put(const std::string& name, std::string_view bytes) const
    {
        const std::string path = m_path + "/" + name;
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            std::abort();
        for (size_t done = 0; done < bytes.size();) {
            const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (n <= 0)
                std::abort();
            done += static_cast<size_t>(n);
        }
        ::close(fd);
        return path;
    }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

inline const MemoryFolder& Folder()
{
    static MemoryFolder folder;
    return folder;
}

inline std::string_view View(const uint8_t* data, size_t size)
{
    return {reinterpret_cast<const char*>(data), size};
}

} // namespace fuzzsupport
