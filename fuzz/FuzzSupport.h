#pragma once
// What the fuzz targets share: a folder in memory (tmpfs) for readers that take a path, so a
// run spends its time in the reader and not on the disk.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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

    // Writes bytes to the file name in the folder (replacing it) and gives its path.
    std::string Put(const std::string& name, std::string_view bytes) const
    {
        const std::string path = m_path + "/" + name;
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out)
            std::abort();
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
