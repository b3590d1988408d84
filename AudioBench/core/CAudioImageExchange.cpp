/*
 * Carries the audio image between the CTlvFile and the device as hexadecimal text over the AT
 * link, with a 16-bit check value behind the image bytes. Read sends one command, has DecodeReply
 * turn the answer back into bytes and verify them, and only then loads the image. WriteWhole saves
 * the image to its file first, then announces the number of characters and sends them as a second
 * transmission. Both ask CheckAlive before sending and put their messages for the user into the
 * report.
 */
#include "CAudioImageExchange.h"

#include "CTlvFile.h"
#include "core/CLog.h"
#include "core/CUtil.h"

#include <fmt/printf.h>

#include <algorithm>

namespace {

// Also the largest length the uint16_t cast in Checksum can hold; a run of 65,536 would be cut to
// 0.
constexpr size_t kCrcChunk = 0xFFFF; // the most CUtil::CRC16 takes at a time


} // namespace

uint16_t CAudioImageExchange::Checksum(const uint8_t* bytes, size_t count)
{
    // No final inversion: a run continues from the value of the run before it.
    uint16_t crc = 0xFFFF;
    // 100,000 bytes go as runs of 65,535 and 34,465. With no bytes the start value 0xFFFF is the
    // result.
    for (size_t at = 0; at < count; at += kCrcChunk)
        crc = CUtil::CRC16(crc, bytes + at, static_cast<uint16_t>(std::min(kCrcChunk, count - at)));
    return crc;
}

std::string CAudioImageExchange::HexText(const uint8_t* bytes, size_t count)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(count * 2);
    for (size_t i = 0; i < count; ++i) {
        // High half first, so 0x3A becomes "3A".
        text.push_back(kDigits[bytes[i] >> 4]);
        text.push_back(kDigits[bytes[i] & 0xF]);
    }
    return text;
}

std::string CAudioImageExchange::DataLine(const std::vector<uint8_t>& image)
{
    const uint16_t crc = Checksum(image.data(), image.size());
    // Low byte first, the order DecodeReply expects: a check value of 0x12AB is sent as "AB12".
    const uint8_t check[2] = {static_cast<uint8_t>(crc & 0xFF), static_cast<uint8_t>(crc >> 8)};
    return HexText(image.data(), image.size()) + HexText(check, 2);
}

std::string CAudioImageExchange::AnnounceCommand(size_t imageBytes)
{
    // Has to equal the length of DataLine: two digits per image byte and four for the check value,
    // so 1,000 bytes are announced as 2004.
    return "AT+FWRITEAUDIO=" + std::to_string(2 * imageBytes + 4) + ", 100";
}

// Fills image only when everything fits; on false it is untouched and reason says why.
bool CAudioImageExchange::DecodeReply(const std::vector<std::string>& replies, std::vector<uint8_t>& image,
                                      std::string& reason)
{
    std::string text;
    // The first reply line is not part of the data. With one line or none the text stays empty,
    // passes the parity test and fails below for want of a check value.
    for (size_t i = 1; i < replies.size(); ++i)
        text += replies[i];
    if (text.size() % 2 != 0) {
        reason = "an odd number of digits (" + std::to_string(text.size()) + ")";
        return false;
    }
    std::vector<uint8_t> bytes(text.size() / 2);
    for (size_t i = 0; i < bytes.size(); ++i) {
        const int high = CUtil::HexDigitValue(text[2 * i]);
        const int low = CUtil::HexDigitValue(text[2 * i + 1]);
        if (high < 0 || low < 0) {
            reason = "a character that is no hexadecimal digit at " + std::to_string(2 * i);
            return false;
        }
        bytes[i] = static_cast<uint8_t>(high << 4 | low);
    }
    // Must come before the subtraction below, which would wrap around for fewer than two bytes.
    if (bytes.size() < 2) {
        reason = "no check value";
        return false;
    }
    const size_t length = bytes.size() - 2;
    const uint16_t sent = static_cast<uint16_t>(bytes[length] | (bytes[length + 1] << 8));
    const uint16_t computed = Checksum(bytes.data(), length);
    if (sent != computed) {
        reason = fmt::sprintf("check value 0x%04X, the image's is 0x%04X", unsigned{sent}, unsigned{computed});
        return false;
    }
    bytes.resize(length);
    image = std::move(bytes);
    return true;
}

// Besides the message, a dead link sets the flag that asks for the AT pane to be opened.
bool CAudioImageExchange::CheckAlive(IAudioAtLink& link, AudioExchangeReport& report)
{
    if (link.IsAlive())
        return true;
    report.Tell(kUnavailable);
    report.openAtPane = true;
    return false;
}

// A dead link and a failed send both give notSent. For refused, nothing is added to the report
// here, unlike the other failures.
CAudioImageExchange::ReadResult CAudioImageExchange::Read(IAudioAtLink& link, tlv::CTlvFile& image,
                                                          AudioExchangeReport& report)
{
    if (!CheckAlive(link, report))
        return ReadResult::notSent;
    std::vector<std::string> replies;
    const int result = link.SendATAndWait(kReadCommand, replies, kCommandTimeoutMs, IAudioAtLink::lineEndCr);
    if (result != 0) {
        ZLOG_WARNING("%s: result %d", kReadCommand, result);
        report.Tell(kSendFailed);
        return ReadResult::notSent;
    }
    std::vector<uint8_t> bytes;
    std::string reason;
    if (!DecodeReply(replies, bytes, reason)) {
        ZLOG_WARNING("Read audio image: %s", reason.c_str());
        report.Tell(kCrcError);
        return ReadResult::crcError;
    }
    return image.LoadFromBuffer(bytes.data(), static_cast<int32_t>(bytes.size())) ? ReadResult::loaded
                                                                                   : ReadResult::refused;
}

bool CAudioImageExchange::WriteWhole(IAudioAtLink& link, tlv::CTlvFile& image, AudioExchangeReport& report)
{
    if (!image.IsOpen()) {
        report.Tell("No audio nvm file is open, so the audio data are not written to the device!");
        return false;
    }
    // Saved before the link is checked, so the file holds the edits even when the device cannot be
    // reached.
    if (!image.Save()) {
        report.Tell("Saving the audio nvm file failed, so the audio data are not written to the device!");
        return false;
    }
    if (!CheckAlive(link, report))
        return false;
    const std::vector<uint8_t> bytes = image.SerializeToBuffer();
    if (bytes.empty()) {
        report.Tell("The audio nvm image cannot be serialised, nothing was written to the device!");
        return false;
    }
    // Tested before the announcement, so the device is never told to expect data that will not
    // follow.
    if (bytes.size() > kMaxWriteBytes) {
        report.Tell(fmt::sprintf("The audio nvm image holds %zu bytes, more than the %zu bytes one AT write can carry; "
                           "nothing was written to the device!",
                           bytes.size(), kMaxWriteBytes));
        return false;
    }
    std::vector<std::string> replies;
    const std::string announce = AnnounceCommand(bytes.size());
    if (link.SendATAndWait(announce, replies, kCommandTimeoutMs, IAudioAtLink::lineEndCr) != 0) {
        report.Tell(kSendFailed);
        return false;
    }
    replies.clear();
    // Sent without a line end, because the announced count covers the digits alone. Success is
    // judged by the send result; the reply lines are not examined.
    if (link.SendATAndWait(DataLine(bytes), replies, kDataTimeoutMs, IAudioAtLink::lineEndNone) != 0) {
        report.Tell(kSendFailed);
        return false;
    }
    return true;
}
