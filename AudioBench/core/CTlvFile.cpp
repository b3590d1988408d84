/*
 * Loads an audio NVM image from a file or a buffer, keeps its headers and cells in memory and
 * writes them back with fresh length and checksum. Loading goes through ParseImage into a separate
 * Image, and Accept swaps that in under the image lock once nothing was refused. Writing goes
 * through BuildImageLocked, which turns the members into one byte vector and updates totallen and
 * ChkSum in them, so its callers hold the lock exclusively. Files are replaced whole, which is why
 * Save has to reopen its handle afterwards. Failures reach the user through Notify with the lock
 * released.
 */
#include "CTlvFile.h"

#include "core/CLog.h"
#include "platform/CFileException.h"
#include "platform/CReplacingFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <shared_mutex>
#include <utility>

namespace tlv {

namespace {

// totallen + 40 can exceed 32 bits, while OpenFile passes its read count as unsigned; this cap
// keeps that narrowing exact.
constexpr uint64_t kLargestImageFile = 0xFFFFFFFFull;

// Built from single bytes, so neither the host's byte order nor the alignment of p matters: 34 12
// gives 0x1234.
uint16_t ReadU16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t ReadU32(const uint8_t* p)
{
    // Each byte is widened before its shift; as a plain int, p[3] << 24 would reach the sign bit
    // from 0x80 on.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

void PutU16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void PutU32(uint8_t* p, uint32_t v)
{
    // Lowest byte first: 0x12345678 is stored as 78 56 34 12.
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The 56 header bytes (at least that many at p).
void DecodeHeaders(const uint8_t* p, CTlvFile::NvmHeader& nvm, CTlvFile::Header& header)
{
    // Fixed offsets, field by field: the NVM header fills bytes 0 to 39, the header bytes 40 to
    // 55.
    std::memcpy(nvm.name.data(), p, 32);
    nvm.BodySize = ReadU16(p + 32);
    nvm.ChkSum = ReadU16(p + 34);
    nvm.Version = p[36];
    std::memcpy(nvm.reserved.data(), p + 37, 3);
    header.flag = ReadU32(p + 40);
    header.headerlen = ReadU32(p + 44);
    header.totallen = ReadU32(p + 48);
    header.version = ReadU32(p + 52);
}

// Mirror of DecodeHeaders: an offset changed in one must change in the other. The ChkSum written
// here is still the previous one; BuildImageLocked overwrites it afterwards.
void EncodeHeaders(const CTlvFile::NvmHeader& nvm, const CTlvFile::Header& header, uint8_t* p)
{
    std::memcpy(p, nvm.name.data(), 32);
    PutU16(p + 32, nvm.BodySize);
    PutU16(p + 34, nvm.ChkSum);
    p[36] = nvm.Version;
    std::memcpy(p + 37, nvm.reserved.data(), 3);
    PutU32(p + 40, header.flag);
    PutU32(p + 44, header.headerlen);
    PutU32(p + 48, header.totallen);
    PutU32(p + 52, header.version);
}

// The totallen field of a prefix that may be too short to hold it (0 then).
uint32_t TotalLenOf(const uint8_t* bytes, size_t length)
{
    // The field takes bytes 48 to 51, hence 52.
    return length >= 52 ? ReadU32(bytes + 48) : 0;
}

// The checksum over the header and body bytes (the image from offset 40).
uint16_t ImageChecksum(const uint8_t* data, size_t n)
{
    uint32_t total = 0;
    size_t i = 0;
    for (; i + 1 < n; i += 2)
        total += ReadU16(data + i);
    // An odd last byte counts as the low half of a word: 01 02 03 sums to 0x0201 + 0x03 = 0x0204,
    // and adding the length 3 gives 0x0207.
    if (i < n)
        total += data[i];
    total = (total >> 16) + (total & 0xFFFF);
    // The first fold can itself carry: 0x1FFFF becomes 0x10000, and only this second one brings it
    // down to 1.
    total = (total >> 16) + (total & 0xFFFF);
    return static_cast<uint16_t>(n + total);
}

std::string Printf(const char* format, auto... args)
{
    // This call only measures. A negative result, a formatting error, ends as an empty text.
    const int size = std::snprintf(nullptr, 0, format, args...);
    std::string text(static_cast<size_t>(size > 0 ? size : 0), '\0');
    std::snprintf(text.data(), text.size() + 1, format, args...);
    return text;
}

// An absolute path keeps naming the same file when the working directory changes later, which
// matters because Save writes to it. If it cannot be formed, the path is used as given.
std::string FullPath(const std::string& path)
{
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(path, ec);
    return ec ? path : full.lexically_normal().string();
}

} // namespace

// GetTypeName looks structures up by the short name, GetDefinedShortName goes the other way and
// takes the first match, so the structure names must stay distinct too.
CTlvFile::CTlvFile(INotifier& notifier)
    : m_notifier(notifier),
      m_definedStructs{{"EQ", "EqConfig_t"},
                       {"AEC", "AecConfig_t"},
                       {"AGC", "AgcConfig_t"},
                       {"DRC", "DrcConfig_t"},
                       {"ANS", "AnsConfig_t"},
                       {"LOGCTRL", "AudioParaCfgLogControl_t"},
                       {"CODEC", "AudioParaCfgCodec_t"},
                       {"AMR", "AudioParaCfgAmr_t"}}
{
}

CTlvFile::~CTlvFile()
{
    // An exception leaving a destructor would end the program, so a failing Close is swallowed
    // here.
    try {
        Close();
    } catch (const CFileException&) {
        // Closing a file only read or already replaced loses nothing.
    }
}

void CTlvFile::Notify(std::string_view function, const std::string& text) const
{
    // The text goes in as an argument, not as the format, because a path in it may contain a
    // percent sign.
    ZLOG_AS(LL_WARNING, function, "%s", text.c_str());
    m_notifier.ShowMessage(text, "ZIRK", INotifier::Warning);
}

std::string CTlvFile::ParseImage(const std::string& name, const uint8_t* bytes, size_t length, Source source,
                                 Image& image) const
{
    const uint32_t totallen = TotalLenOf(bytes, length);
    // The minimum of 56 comes first since DecodeHeaders reads that many bytes unchecked. The sum
    // is made in 64 bits so that a huge totallen cannot wrap round to a matching length. An image
    // without cells has totallen 16 and length 56.
    if (length < kImageHeaderSize || length != uint64_t{totallen} + kNvmHeaderSize) {
        if (source == Source::file)
            return Printf("Error file format, file: %s,  header len: %d, header total len %d, file len:%d",
                          name.c_str(), kHeaderSize, totallen, static_cast<int>(length));
        return Printf("Error data format, header len: %d, header total len %d, data len:%d", kHeaderSize,
                      totallen, static_cast<int>(length));
    }
    DecodeHeaders(bytes, image.nvm, image.header);
    if (!image.cells.ParseCells(bytes + kImageHeaderSize, static_cast<int32_t>(length - kImageHeaderSize))) {
        const std::string what = source == Source::file ? "Error file format, file: " + name + "," : "Error data format,";
        return what + " the last cell runs past the end of the data, data len:" + std::to_string(length);
    }
    // A wrong checksum is logged but does not refuse the image; the next write stores a matching
    // one.
    if (ImageChecksum(bytes + kNvmHeaderSize, length - kNvmHeaderSize) != image.nvm.ChkSum)
        ZLOG_AS(LL_INFO, "tlv::CTlvFile::ParseImage", "%s: ChkSum %u does not match the data; loaded all the same",
                name.c_str(), image.nvm.ChkSum);
    return {};
}

void CTlvFile::Accept(Image&& image)
{
    // Headers and cells change under one exclusive lock, so a reader never sees the headers of one
    // image with the cells of another.
    std::unique_lock lock(m_lock);
    m_nvm = image.nvm;
    m_header = image.header;
    m_cells = std::move(image.cells);
}

bool CTlvFile::OpenFile(const std::string& given, Access access)
{
    const std::string path = FullPath(given);
    const unsigned mode = (access == Access::readOnly ? modeRead : modeReadWrite) | shareDenyNone;
    // The file is read through a separate handle, so a refusal leaves this object's own open file
    // alone.
    CFile probe;
    OpenError error;
    if (!probe.Open(path, mode, &error)) {
        Notify("tlv::CTlvFile::OpenFile", Printf("Open tlv file %s failed, error:%d", path.c_str(), error.error));
        return false;
    }
    std::string refusal;
    Image image;
    try {
        const uint64_t length = probe.GetLength();
        std::vector<uint8_t> head(kImageHeaderSize);
        // A short file shrinks head to what was read; TotalLenOf then copes with the missing
        // field.
        head.resize(probe.Read(head.data(), kImageHeaderSize));
        const uint32_t totallen = TotalLenOf(head.data(), head.size());
        // Tested before the whole file is read, so a large file of another kind costs only the
        // 56-byte read. A 40-byte file yields totallen 0 and passes here, but ParseImage refuses
        // it as shorter than 56.
        if (length > kLargestImageFile || length != uint64_t{totallen} + kNvmHeaderSize) {
            refusal = Printf("Error file format, file: %s,  header len: %d, header total len %d, file len:%d",
                             path.c_str(), kHeaderSize, totallen, static_cast<int>(length));
        } else {
            std::vector<uint8_t> bytes(length);
            std::memcpy(bytes.data(), head.data(), head.size());
            const unsigned rest = static_cast<unsigned>(length - head.size());
            if (probe.Read(bytes.data() + head.size(), rest) != rest)
                refusal = "Error file format, file: " + path + ", the file changed while it was read";
            else
                refusal = ParseImage(path, bytes.data(), bytes.size(), Source::file, image);
        }
    } catch (const CFileException& e) {
        refusal = "Read tlv file " + path + " failed: " + e.what();
    }
    if (!refusal.empty()) {
        Notify("tlv::CTlvFile::OpenFile", refusal);
        return false;
    }
    probe.Close();
    if (!CFile::Open(path, mode, &error)) {
        Notify("tlv::CTlvFile::OpenFile", Printf("Open tlv file %s failed, error:%d", path.c_str(), error.error));
        return false;
    }
    ZLOG_AS(LL_INFO, "tlv::CTlvFile::OpenFile", "File: %s, data totallen: %d", path.c_str(),
            static_cast<int>(image.header.totallen - kHeaderSize));
    // Last step: if opening the file for keeps fails, the image in memory is still the old one.
    Accept(std::move(image));
    return true;
}

bool CTlvFile::LoadFromBuffer(const uint8_t* bytes, int32_t length)
{
    // A null pointer or a length of zero or less becomes size 0, which ParseImage refuses without
    // touching the bytes.
    const size_t size = bytes && length > 0 ? static_cast<size_t>(length) : 0;
    Image image;
    const std::string refusal = ParseImage("buffer", bytes, size, Source::buffer, image);
    if (!refusal.empty()) {
        Notify("tlv::CTlvFile::LoadFromBuffer", refusal);
        return false;
    }
    // A file opened earlier stays Save's target, so a later Save writes this image into it.
    Accept(std::move(image));
    return true;
}

std::vector<uint8_t> CTlvFile::BuildImageLocked()
{
    std::vector<uint8_t> image(kImageHeaderSize + m_cells.SerializedSize());
    uint32_t written = 0;
    m_cells.SerializeCells(image.data() + kImageHeaderSize, &written);
    // The order matters: the checksum covers totallen, so totallen is set and encoded before
    // summing. ChkSum itself lies at offset 34, before the summed range, and can be patched in
    // last. With 100 bytes of cells, totallen is 116 and the image 156 bytes.
    m_header.totallen = kHeaderSize + written;
    EncodeHeaders(m_nvm, m_header, image.data());
    m_nvm.ChkSum = ImageChecksum(image.data() + kNvmHeaderSize, image.size() - kNvmHeaderSize);
    PutU16(image.data() + 34, m_nvm.ChkSum);
    return image;
}

bool CTlvFile::Save()
{
    if (!IsOpen()) {
        Notify("tlv::CTlvFile::Save", "Save tlv file failed: no image file is open");
        return false;
    }
    const std::string path = GetFilePath();
    std::string error;
    bool written = false;
    {
        // The lock ends with this block, before Notify and the reopening.
        std::unique_lock lock(m_lock);
        const std::vector<uint8_t> image = BuildImageLocked();
        written = CReplacingFile::ReplaceWith(
            path, std::string_view(reinterpret_cast<const char*>(image.data()), image.size()),
            CReplacingFile::ModeRule::keepOld, &error);
    }
    if (!written) {
        Notify("tlv::CTlvFile::Save", "Save tlv file " + path + " failed: " + error);
        return false;
    }
    return ReopenAfterSave(path);
}

// The old file's handle points at the replaced content; Save's target is the new file.
bool CTlvFile::ReopenAfterSave(const std::string& path)
{
    // Read before Close, so the new handle gets the same access and sharing as the old one.
    const unsigned mode = GetOpenFlags();
    try {
        Close();
    } catch (const CFileException&) {
        // The old content is replaced already; its handle has nothing left to lose.
    }
    OpenError error;
    // When this fails, Save returns false although the new content is already on disk.
    if (!CFile::Open(path, mode, &error)) {
        Notify("tlv::CTlvFile::Save", Printf("Open tlv file %s failed, error:%d", path.c_str(), error.error));
        return false;
    }
    return true;
}

bool CTlvFile::SaveAs(const std::string& path)
{
    std::unique_lock lock(m_lock);
    const std::vector<uint8_t> image = BuildImageLocked();
    // An empty path counts as success; totallen and ChkSum have been brought up to date by then.
    if (path.empty())
        return true;
    std::string error;
    if (!CReplacingFile::ReplaceWith(path, std::string_view(reinterpret_cast<const char*>(image.data()), image.size()),
                                     CReplacingFile::ModeRule::keepOld, &error)) {
        // Taken at once, because unlocking, logging or the message may change errno.
        const int code = errno;
        lock.unlock();
        Notify("tlv::CTlvFile::SaveAs", Printf("Open file %s failed, error:%d", path.c_str(), code) + " (" + error + ")");
        return false;
    }
    return true;
}

bool CTlvFile::SerializeToBuffer(uint8_t* output, uint32_t* written)
{
    // Exclusive although the cells are only read: building the image updates the headers. output
    // is not checked for size, and SerializedSize takes the lock separately, so the cells must not
    // grow between the two calls.
    std::unique_lock lock(m_lock);
    const std::vector<uint8_t> image = BuildImageLocked();
    std::memcpy(output, image.data(), image.size());
    *written = static_cast<uint32_t>(image.size());
    return true;
}

std::vector<uint8_t> CTlvFile::SerializeToBuffer()
{
    std::unique_lock lock(m_lock);
    return BuildImageLocked();
}

size_t CTlvFile::SerializedSize()
{
    std::shared_lock lock(m_lock);
    return kImageHeaderSize + m_cells.SerializedSize();
}

CTlvFile::NvmHeader CTlvFile::GetNvmHeader()
{
    // A copy. Its ChkSum dates from the last load or build; changing a cell does not update it.
    std::shared_lock lock(m_lock);
    return m_nvm;
}

CTlvFile::Header CTlvFile::GetHeader()
{
    std::shared_lock lock(m_lock);
    return m_header;
}

} // namespace tlv
