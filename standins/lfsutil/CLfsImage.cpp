/*
 * Reads an image that packs files and folders into one file: a header, an entry table and a data
 * area. Open has to succeed first; it checks the header, then the table, and fills m_entries.
 * RootEntries and FindInRoot search those entries, and ReadData passes a file's bytes to a sink
 * block by block. Entries name their parent by its position in the table counted from 1, with 0
 * for the root. Because Open has checked names, parents and data ranges, the later methods do not
 * check them again.
 */
#include "CLfsImage.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

constexpr char kMagic[4] = {'Z', 'L', 'F', 'S'};
// 1 + 1 + 3 * 4 bytes; the name itself comes on top. ReadHeader uses this as the smallest size an
// entry can have.
constexpr size_t kFixedEntryBytes = 14; // name length, kind, parent, size, offset
constexpr size_t kBlockSize = 64 * 1024;

// Little-endian fields read from a buffer; every read is checked against its end.
class Cursor {
public:
    // Keeps a view, not a copy: the buffer must outlive the cursor and every piece taken from it.
    explicit Cursor(std::string_view bytes) : m_bytes(bytes) {}

    bool Take(size_t length, std::string_view& out)
    {
        // Compared with what is left rather than as m_pos + length, which could wrap around. m_pos
        // cannot exceed the size, so the subtraction is sound. A refused Take moves nothing.
        if (length > m_bytes.size() - m_pos)
            return false;
        out = m_bytes.substr(m_pos, length);
        m_pos += length;
        return true;
    }
    template <class T>
    bool Number(T& value)
    {
        std::string_view raw;
        if (!Take(sizeof(T), raw))
            return false;
        value = 0;
        // Goes from the last byte to the first, so the result does not depend on the host's byte
        // order: the bytes 34 12 give 0x12, then 0x1234.
        for (size_t i = sizeof(T); i-- > 0;)
            value = static_cast<T>(value << 8 | static_cast<uint8_t>(raw[i]));
        return true;
    }
    size_t Left() const { return m_bytes.size() - m_pos; }
    size_t Pos() const { return m_pos; }

private:
    std::string_view m_bytes;
    size_t m_pos = 0;
};

// Length of the UTF-8 sequence starting at text[i], 0 when it is not a valid one
// (overlong forms, surrogates and code points past U+10FFFF included).
size_t Utf8Length(std::string_view text, size_t i)
{
    const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
    const uint8_t lead = byte(i);
    size_t length = 0;
    uint32_t code = 0;
    if (lead < 0x80)
        return 1;
    // C0 and C1 are left out because they could only begin overlong forms, and leads above F4
    // because they lie past U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
    } else {
        return 0;
    }
    if (length > text.size() - i)
        return 0;
    // Each following byte must look like 10xxxxxx and adds six bits. E2 82 AC goes from 0x2 to
    // 0x82 to 0x20AC.
    for (size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
        code = code << 6 | (byte(i + k) & 0x3F);
    }
    // Indexed by sequence length: the smallest code point that needs that many bytes. E0 80 80
    // decodes to 0, below 0x800, and is refused as overlong.
    static constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

} // namespace

// Also closes the descriptor after a failed Open, which leaves it in m_fd.
CLfsImage::~CLfsImage()
{
    if (m_fd >= 0)
        close(m_fd);
}

std::string CLfsImage::Fail(const std::string& reason) const
{
    return m_path + ": " + reason;
}

bool CLfsImage::IsValidName(std::string_view name, std::string& reason)
{
    if (name.empty() || name.size() > kMaxNameLength) {
        reason = "a name takes 1 to 255 bytes";
        return false;
    }
    if (name == "." || name == "..") {
        reason = "\".\" and \"..\" are not names";
        return false;
    }
    if (name.front() == '-') {
        reason = "a name may not begin with \"-\"";
        return false;
    }
    // The index moves by whole sequences, so c is a lead byte each time and the tests below do not
    // mistake a continuation byte for a character.
    for (size_t i = 0; i < name.size();) {
        const uint8_t c = static_cast<uint8_t>(name[i]);
        if (c == '/' || c == '\\') {
            reason = "a name is one path component (no \"/\" or \"\\\")";
            return false;
        }
        if (c <= ' ' || c == 0x7F) {
            reason = "a name holds no blank or control character";
            return false;
        }
        // For a lead of 0xC2 a nonzero length also proves that a second byte exists, which the
        // control character test below relies on when it reads name[i + 1].
        const size_t length = Utf8Length(name, i);
        if (length == 0) {
            reason = "a name is valid UTF-8";
            return false;
        }
        // U+0080 to U+009F are control characters too.
        if (c == 0xC2 && static_cast<uint8_t>(name[i + 1]) < 0xA0) {
            reason = "a name holds no blank or control character";
            return false;
        }
        i += length;
    }
    return true;
}

bool CLfsImage::Open(const std::string& path, std::string& error)
{
    // Set before anything can fail, since Fail puts the path in front of each message.
    m_path = path;
    // Non-blocking so that a FIFO given as the image cannot hang the open.
    m_fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (m_fd < 0) {
        error = Fail(std::strerror(errno));
        return false;
    }
    struct stat st {};
    if (fstat(m_fd, &st) != 0) {
        error = Fail(std::strerror(errno));
        return false;
    }
    // Has to come before st_size is used: the size is meaningful as an image length for a regular
    // file, not for a FIFO or a device.
    if (!S_ISREG(st.st_mode)) {
        error = Fail("not a regular file");
        return false;
    }
    m_size = static_cast<uint64_t>(st.st_size);
    uint32_t count = 0;
    uint32_t tableSize = 0;
    std::string reason;
    if (!ReadHeader(count, tableSize, reason) || !ReadTable(count, tableSize, reason)) {
        // ReadTable adds entries as it goes, so a fault in a later one would leave the earlier
        // ones behind.
        m_entries.clear();
        error = Fail("not a valid image: " + reason);
        return false;
    }
    return true;
}

// Reads exactly length bytes or fails: short reads are continued, an interrupted one is repeated,
// and reaching the end of the file early counts as failure. pread takes its own offset, so calls
// do not depend on a shared file position. A length of 0 succeeds without reading.
bool CLfsImage::ReadAt(uint64_t offset, char* buffer, size_t length) const
{
    while (length > 0) {
        const ssize_t got = pread(m_fd, buffer, length, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        buffer += got;
        offset += static_cast<uint64_t>(got);
        length -= static_cast<size_t>(got);
    }
    return true;
}

bool CLfsImage::ReadHeader(uint32_t& count, uint32_t& tableSize, std::string& reason) const
{
    if (m_size < kHeaderSize) {
        reason = "the file (" + std::to_string(m_size) + " bytes) is shorter than the 20-byte header";
        return false;
    }
    char raw[kHeaderSize];
    if (!ReadAt(0, raw, sizeof raw)) {
        reason = "the header cannot be read";
        return false;
    }
    Cursor header(std::string_view(raw, sizeof raw));
    std::string_view magic;
    uint16_t version = 0;
    uint16_t reserved = 0;
    uint32_t imageSize = 0;
    // The results can be ignored: the fields take 4 + 2 + 2 + 4 + 4 + 4 = 20 bytes, exactly what
    // was read.
    header.Take(sizeof kMagic, magic);
    header.Number(version);
    header.Number(reserved);
    header.Number(imageSize);
    header.Number(count);
    header.Number(tableSize);
    // The order matters: the fields mean something only once magic and version fit. The table size
    // is then held against the real file, and the count against the table, so ReadTable cannot be
    // made to reserve more than the file could hold. A table of 42 bytes allows at most 3 entries.
    if (magic != std::string_view(kMagic, sizeof kMagic)) {
        reason = "no \"ZLFS\" magic at its start";
    } else if (version != kVersion) {
        reason = "format version " + std::to_string(version) + " is not supported (only 1)";
    } else if (reserved != 0) {
        reason = "the header's reserved field is not 0";
    } else if (imageSize != m_size) {
        reason = "the header gives " + std::to_string(imageSize) + " bytes, the file has " + std::to_string(m_size);
    } else if (tableSize > m_size - kHeaderSize) {
        reason = "the entry table (" + std::to_string(tableSize) + " bytes) runs past the end of the image";
    } else if (count > tableSize / kFixedEntryBytes) {
        reason = std::to_string(count) + " entries cannot fit in a table of " + std::to_string(tableSize) + " bytes";
    } else {
        return true;
    }
    return false;
}

bool CLfsImage::ReadTable(uint32_t count, uint32_t tableSize, std::string& reason)
{
    std::string raw(tableSize, '\0');
    if (!ReadAt(kHeaderSize, raw.data(), raw.size())) {
        reason = "the entry table cannot be read";
        return false;
    }
    const uint64_t dataStart = kHeaderSize + uint64_t{tableSize};
    Cursor table(raw);
    // Pairs of parent and name, so a name may occur again in another folder. The views point into
    // raw, which stays unchanged until the end, and not into the entries, which are moved.
    std::set<std::pair<uint32_t, std::string_view>> seen;
    m_entries.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const size_t at = kHeaderSize + table.Pos();
        // Builds the text only when an error needs it. The offset was noted before the entry was
        // read, so it gives the entry's start in the file.
        const auto where = [&] {
            return "entry " + std::to_string(i + 1) + " (at offset " + std::to_string(at) + ")";
        };
        uint8_t nameLength = 0;
        std::string_view name;
        uint8_t kind = 0;
        Entry entry;
        // The order of the reads is the layout in the file, and the name's length must be known
        // before the name is taken. The first failure skips the rest.
        if (!table.Number(nameLength) || !table.Take(nameLength, name) || !table.Number(kind) ||
            !table.Number(entry.parent) || !table.Number(entry.size) || !table.Number(entry.offset)) {
            reason = where() + " runs past the end of the entry table";
            return false;
        }
        if (kind != static_cast<uint8_t>(EKind::File) && kind != static_cast<uint8_t>(EKind::Folder)) {
            reason = where() + ": kind " + std::to_string(kind) + " is neither 1 (file) nor 2 (folder)";
            return false;
        }
        entry.kind = static_cast<EKind>(kind);
        entry.name.assign(name);
        // Runs before the entry is added, so m_entries then holds exactly the i earlier entries
        // that a parent may refer to.
        if (!CheckEntry(entry, i, dataStart, reason)) {
            reason = where() + ": " + reason;
            return false;
        }
        if (!seen.emplace(entry.parent, name).second) {
            reason = where() + ": the name \"" + entry.name + "\" repeats in its folder";
            return false;
        }
        m_entries.push_back(std::move(entry));
    }
    if (table.Left() != 0) {
        reason = "the entries leave " + std::to_string(table.Left()) + " bytes of the entry table unused";
        return false;
    }
    return true;
}

bool CLfsImage::CheckEntry(const Entry& entry, size_t index, uint64_t dataStart, std::string& reason) const
{
    std::string why;
    if (!IsValidName(entry.name, why)) {
        reason = "invalid name: " + why;
        return false;
    }
    // The parent counts from 1 and index from 0, so parent <= index means an earlier entry: the
    // third one, index 2, may name 1 or 2 but not itself. This rules out cycles and keeps the
    // lookup within m_entries.
    if (entry.parent != 0 && (entry.parent > index || m_entries[entry.parent - 1].kind != EKind::Folder)) {
        reason = "parent " + std::to_string(entry.parent) + " is not an earlier folder";
        return false;
    }
    if (entry.kind == EKind::Folder) {
        if (entry.size != 0 || entry.offset != 0) {
            reason = "a folder has size and data offset 0";
            return false;
        }
        return true;
    }
    // Added in 64 bits, as offset 0xFFFFFFF0 plus size 0x20 would wrap in 32 and seem to fit. An
    // empty file may have its offset right at the image's end.
    if (entry.offset < dataStart || uint64_t{entry.offset} + entry.size > m_size) {
        reason = "its data (" + std::to_string(entry.size) + " bytes at offset " + std::to_string(entry.offset) +
                 ") lies outside the data area (offsets " + std::to_string(dataStart) + " to " +
                 std::to_string(m_size) + ")";
        return false;
    }
    return true;
}

// Gives files and folders in table order. The pointers lead into m_entries, so they hold only as
// long as the image object and its entries do.
std::vector<const CLfsImage::Entry*> CLfsImage::RootEntries() const
{
    std::vector<const Entry*> root;
    for (const Entry& entry : m_entries) {
        if (entry.parent == 0)
            root.push_back(&entry);
    }
    return root;
}

// The first match is the only one, since ReadTable refuses a repeated name within a folder. It may
// be a folder; null means there is none.
const CLfsImage::Entry* CLfsImage::FindInRoot(std::string_view name) const
{
    for (const Entry& entry : m_entries) {
        if (entry.parent == 0 && entry.name == name)
            return &entry;
    }
    return nullptr;
}

// Reads up to 64 KiB at a time: 150000 bytes reach the sink as 65536, 65536 and 18928. An empty
// file succeeds without a call to the sink.
bool CLfsImage::ReadData(const Entry& entry, const Sink& sink, std::string& error) const
{
    std::string block(std::min<size_t>(entry.size, kBlockSize), '\0');
    uint64_t offset = entry.offset;
    uint64_t left = entry.size;
    while (left > 0) {
        const size_t length = static_cast<size_t>(std::min<uint64_t>(left, block.size()));
        if (!ReadAt(offset, block.data(), length)) {
            error = Fail("the data of \"" + entry.name + "\" cannot be read (the image changed or is unreadable)");
            return false;
        }
        // A sink that returns false ends the read, and error stays as it was, so the caller has to
        // know the sink's reason itself.
        if (!sink(block.data(), length))
            return false;
        offset += length;
        left -= length;
    }
    return true;
}
