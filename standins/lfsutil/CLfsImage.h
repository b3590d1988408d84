#pragma once
// A file-system image of our own format (README.md): a 20-byte header, an entry table, the
// files' data. Open reads the header and the whole table and checks them against the file's
// size and the name rule before anything is handed out; file data is read on demand in
// blocks. The image is only read. One owner, one thread.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class CLfsImage {
public:
    enum class EKind : uint8_t { File = 1, Folder = 2 };

    struct Entry {
        std::string name;
        EKind kind = EKind::File;
        uint32_t parent = 0; // 0: the root folder; k: the k-th entry, counting from 1
        uint32_t size = 0;
        uint32_t offset = 0;
    };

    static constexpr uint16_t kVersion = 1;
    static constexpr size_t kHeaderSize = 20;
    static constexpr size_t kMaxNameLength = 255;

    CLfsImage() = default;
    ~CLfsImage();
    CLfsImage(const CLfsImage&) = delete;
    CLfsImage& operator=(const CLfsImage&) = delete;

    // False with the reason (naming the file) when it cannot be read or is not a valid image.
    bool Open(const std::string& path, std::string& error);

    // The entries of the root folder, in table order.
    std::vector<const Entry*> RootEntries() const;
    // The root folder's entry of that name; null when there is none.
    const Entry* FindInRoot(std::string_view name) const;

    // Hands a file's bytes to sink block by block; false (with the reason) when the image
    // cannot be read or sink returns false.
    using Sink = std::function<bool(const char* data, size_t length)>;
    bool ReadData(const Entry& entry, const Sink& sink, std::string& error) const;

    // A name is one path component: 1 to 255 bytes of valid UTF-8, not "." or "..", no "/",
    // "\", blank or control character (NUL included), not beginning with "-". False with
    // the reason otherwise.
    static bool IsValidName(std::string_view name, std::string& reason);

    const std::string& Path() const { return m_path; }

private:
    bool ReadAt(uint64_t offset, char* buffer, size_t length) const;
    bool ReadHeader(uint32_t& count, uint32_t& tableSize, std::string& reason) const;
    bool ReadTable(uint32_t count, uint32_t tableSize, std::string& reason);
    bool CheckEntry(const Entry& entry, size_t index, uint64_t dataStart, std::string& reason) const;
    std::string Fail(const std::string& reason) const;

    std::string m_path;
    int m_fd = -1;
    uint64_t m_size = 0;
    std::vector<Entry> m_entries;
};
