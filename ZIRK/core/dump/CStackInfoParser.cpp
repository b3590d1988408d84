/*
 * Reads the fixed-size record at the start of a dump file and picks call stack addresses from it.
 * ReadFile fills a zeroed buffer and gives it to Parse, which checks the mask, locates the slots
 * and chooses a stack by the platform word; Scan then filters that stack through IsReturnAddress.
 */
#include "CStackInfoParser.h"

#include <fmt/format.h>

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr size_t kSlotData = 18;
constexpr size_t kKeyInfoBytes = 164;
constexpr size_t kSlot3StackBytes = 128;
constexpr size_t kSlot1StackBytes = 320;

// Reads little-endian on any host. The caller must have made sure that at + 4 lies within bytes.
// Each byte is widened before its shift, as a byte of 0x80 or more shifted by 24 would not fit an
// int.
uint32_t Word32(std::span<const uint8_t> bytes, size_t at)
{
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

uint16_t Word16(std::span<const uint8_t> bytes, size_t at)
{
    return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

bool OneOf(uint32_t value, std::initializer_list<uint32_t> set)
{
    for (uint32_t v : set) {
        if (v == value)
            return true;
    }
    return false;
}

// first, then the return addresses among words [from, to) of the stack, up to the 16th.
std::vector<uint32_t> Scan(std::span<const uint8_t> stack, size_t from, size_t to, uint32_t first, uint8_t mode)
{
    // The first address is taken unfiltered and counts towards the limit of 16.
    std::vector<uint32_t> addresses{first};
    for (size_t i = from; i < to; ++i) {
        const uint32_t word = Word32(stack, i * 4);
        if (!CStackInfoParser::IsReturnAddress(word, mode))
            continue;
        if (addresses.size() == CStackInfoParser::kMaxAddresses)
            break; // the 16th qualifying word ends the scan
        // The low bit that IsReturnAddress requires is taken off: 0x00801235 is stored as
        // 0x00801234.
        addresses.push_back(word - 1);
    }
    return addresses;
}

} // namespace

bool CStackInfoParser::IsReturnAddress(uint32_t word, uint8_t mode)
{
    if (!(word & 1) || word >= 0x10000000)
        return false;
    // In a mode other than 1 or 2 no word qualifies, and a scan gives its first address alone.
    return (mode == 1 && word > 0x80) || (mode == 2 && word > 0x20);
}

std::vector<uint32_t> CStackInfoParser::Parse(std::span<const uint8_t> record)
{
    // These 182 bytes cover each fixed offset read below; the slots' own positions are checked
    // later.
    if (record.size() < kSlotData + kKeyInfoBytes)
        return {};
    const uint16_t mask = Word16(record, 0);
    // Bit 3 must be set and bits 4 to 15 clear: 0x0008 and 0x000F pass, 0x0007 and 0x0018 do not.
    if ((mask & 0xFFF0) != 0 || (mask & 0x0008) == 0)
        return {};
    std::array<size_t, 4> slotStart{};
    size_t at = kSlotData;
    for (size_t slot = 0; slot < 4; ++slot) {
        slotStart[slot] = at;
        // Lengths 164, 320 and 100 put the slots at 18, 182, 502 and 602.
        at += Word16(record, 2 + slot * 4 + 2);
    }
    const uint8_t mode = record[kSlotData + 6];
    const uint32_t platform = Word32(record, kSlotData + 8);
    const uint32_t exception = Word32(record, kSlotData + 100);

    if (OneOf(platform, {0xAA019527, 0xAF019527, 0xCA019527, 0xCF019527})) {
        if (slotStart[3] + kSlot3StackBytes > record.size())
            return {};
        return Scan(record.subspan(slotStart[3], kSlot3StackBytes), 0, 32, exception, mode);
    }
    if (slotStart[1] + kSlot1StackBytes > record.size())
        return {};
    const std::span<const uint8_t> stack = record.subspan(slotStart[1], kSlot1StackBytes);
    if (OneOf(platform, {0xAA010129, 0xAF010129, 0xAF012013, 0xCA010129, 0xCF010129, 0xCF012013}))
        return Scan(stack, 5, 80, Word32(stack, 6 * 4), mode);
    if (OneOf(platform, {0xAA012013, 0xCA012013}))
        return Scan(stack, 0, 80, exception, mode);
    // For a platform word in none of the lists, the first stack word is the whole result,
    // unfiltered.
    return {Word32(stack, 0)};
}

CStackInfoParser::FileAddresses CStackInfoParser::ReadFile(const std::string& path)
{
    FileAddresses out;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        out.message = fmt::format("Can't open file {}, error: {}", path, errno);
        return out;
    }
    std::array<uint8_t, kRecordBytes> record{};
    size_t got = 0;
    while (got < record.size()) {
        const ssize_t n = ::read(fd, record.data() + got, record.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        // A read error ends the loop like the end of the file, and the bytes read so far are
        // parsed.
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    out.addresses = Parse(record);
    if (out.addresses.empty())
        out.message = "Get addr info failed.";
    return out;
}
