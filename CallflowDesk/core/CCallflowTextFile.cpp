#include "CCallflowTextFile.h"

#include "database/ASN1PKG.h"
#include "database/CBankWrapper.h"
#include "platform/CReplacingFile.h"

#include <cerrno>
#include <charconv>
#include <filesystem>
#include <system_error>

namespace {
// Lines are gathered and written in blocks of about this size.
constexpr size_t kTextBlock = 1 << 20;

// Appends text with its line breaks replaced by two spaces; a remaining LF is written as
// CR LF, as the text file's line ends are.
void AppendField(const std::string& text, CCallflowTextFile::LineBreaks breaks, std::string& out)
{
    const bool all = breaks == CCallflowTextFile::LineBreaks::all;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            out += "  ";
            ++i;
        } else if (all && (c == '\r' || c == '\n')) {
            out += "  ";
        } else if (c == '\n') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
}
} // namespace

std::string CCallflowTextFile::Header(EChipType chip)
{
    return ChipHasCore(chip) ? "Index, UE Time, PC Time, Type, Message\r\n" : "Index, UE Time, PC Time, Message\r\n";
}

bool CCallflowTextFile::ParseIndex(std::string_view text, uint64_t& number)
{
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, number);
    return !text.empty() && error == std::errc() && at == end;
}

void CCallflowTextFile::AppendRow(const CCallflowPacket& row, bool withType, LineBreaks breaks,
                                  const uint8_t* payload, int payloadLength, std::string& out)
{
    // Breaks are replaced in the joined text, so a CR ending one field and an LF starting the
    // next count as one pair, as they would in the joined line.
    std::string joined;
    joined.reserve(row.Index().size() + row.UeTime().size() + row.PcTime().size() + row.Type().size() +
                   row.Message().size() + 4);
    joined += row.Index();
    joined += ',';
    joined += row.UeTime();
    joined += ',';
    joined += row.PcTime();
    joined += ',';
    if (withType) {
        joined += row.Type();
        joined += ',';
    }
    joined += row.Message();
    AppendField(joined, breaks, out);
    AppendHex(payload, payloadLength, out);
    out += "\r\n";
}

void CCallflowTextFile::AppendHex(const uint8_t* bytes, int count, std::string& out)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (int i = 0; bytes && i < count; ++i) {
        out += kHex[bytes[i] >> 4];
        out += kHex[bytes[i] & 0x0F];
    }
}

CCallflowTextFile::Outcome CCallflowTextFile::Write(const std::string& path, EChipType chip, const Rows& rows,
                                                    bool withType, LineBreaks breaks, const CBankWrapper& database)
{
    Outcome outcome;
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (!folder.empty() && !std::filesystem::exists(folder, ec))
        std::filesystem::create_directories(folder, ec);
    CReplacingFile file;
    if (path.empty()) {
        outcome.error = ENOENT;
        outcome.reason = "the path is empty";
        return outcome;
    }
    // A folder of that name would only refuse the finished file: refuse it before writing.
    if (std::filesystem::is_directory(path, ec)) {
        outcome.error = EISDIR;
        outcome.reason = path + " is a folder";
        return outcome;
    }
    if (!file.Open(path)) {
        outcome.error = file.GetErrno();
        outcome.reason = file.GetError();
        return outcome;
    }
    outcome.created = true;
    std::string block = Header(chip);
    block.reserve(kTextBlock + 4096);
    bool written = true;
    for (const auto& row : rows) {
        if (!row)
            continue;
        uint64_t number = 0;
        std::shared_ptr<const ASN1PKG> payload;
        if (ParseIndex(row->Index(), number))
            payload = database.GetASN1Data(number);
        AppendRow(*row, withType, breaks, payload ? payload->data.get() : nullptr, payload ? payload->length : 0,
                  block);
        if (block.size() >= kTextBlock) {
            written = file.Write(block);
            block.clear();
            if (!written)
                break;
        }
    }
    if (written)
        written = file.Write(block);
    if (!written || !file.Commit()) {
        outcome.error = file.GetErrno();
        outcome.reason = file.GetError();
        return outcome;
    }
    outcome.ok = true;
    return outcome;
}
