/*
 * Answers the two audio commands from an image held in memory. A command line goes to Respond, and
 * an accepted write announcement sets m_expected, which puts the port in data mode. The caller
 * then hands raw bytes to TakeData until the announced count has come, when FinishData has them
 * checked, stored and answered. Idle ends a data mode whose bytes stop coming. A nonzero
 * m_expected is the one mark of that mode, so both ways out of it clear m_expected and m_data
 * together.
 */
#include "CAudioImagePort.h"

#include "core/CLog.h"
#include "core/CUtil.h"
#include "platform/CReplacingFile.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace {

constexpr const char* kRead = "AT+FREADAUDIO";
constexpr const char* kWrite = "AT+FWRITEAUDIO=";

std::string UpperText(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

// The CRC function takes a 16-bit length, so the bytes go in pieces of at most 65,535, each
// starting from the result of the one before. For 100,000 bytes that is 65,535 and then 34,465.
uint16_t ImageCrc(const std::vector<uint8_t>& bytes, size_t count)
{
    uint16_t crc = 0xFFFF;
    for (size_t at = 0; at < count; at += 0xFFFF)
        crc = CUtil::CRC16(crc, bytes.data() + at, static_cast<uint16_t>(std::min<size_t>(0xFFFF, count - at)));
    return crc;
}

std::string HexDigits(const std::vector<uint8_t>& bytes)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (uint8_t b : bytes) {
        text.push_back(kDigits[b >> 4]);
        text.push_back(kDigits[b & 15]);
    }
    return text;
}

} // namespace

CAudioImagePort::CAudioImagePort(Options options) : m_options(std::move(options))
{
    std::ifstream in(m_options.imagePath, std::ios::binary);
    if (in)
        m_image.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    else if (!m_options.imagePath.empty())
        ZLOG_WARNING("devsim: no audio image %s", m_options.imagePath.c_str());
}

bool CAudioImagePort::ParseFault(const std::string& text, Fault& fault)
{
    if (text == "crc")
        fault = Fault::crc;
    else if (text == "no-ok")
        fault = Fault::noOk;
    else if (text == "error")
        fault = Fault::error;
    else
        return false;
    return true;
}

bool CAudioImagePort::Respond(const std::string& command, std::vector<std::string>& lines)
{
    const std::string upper = UpperText(command);
    if (upper == kRead) {
        RespondRead(lines);
        return true;
    }
    // Only a match at position 0 counts. Upper-casing keeps the length, so the argument can be cut
    // from the command as it was sent.
    if (upper.rfind(kWrite, 0) == 0) {
        RespondAnnounce(command.substr(std::string(kWrite).size()), lines);
        return true;
    }
    return false;
}

void CAudioImagePort::RespondRead(std::vector<std::string>& lines) const
{
    if (m_options.fault == Fault::error || m_image.empty()) {
        lines.push_back("ERROR\r\n");
        return;
    }
    std::vector<uint8_t> bytes = m_image;
    uint16_t crc = ImageCrc(m_image, m_image.size());
    // The image is sent intact and only the check value is spoiled; an XOR with a nonzero constant
    // is sure to change it.
    if (m_options.fault == Fault::crc)
        crc ^= 0x5A5A;
    // Low byte first, so 0x1234 is sent as the digits 3412. AcceptData puts the two bytes together
    // in the same order.
    bytes.push_back(static_cast<uint8_t>(crc & 0xFF));
    bytes.push_back(static_cast<uint8_t>(crc >> 8));
    lines.push_back("+FREADAUDIO: " + std::to_string(m_image.size()) + "\r\n");
    const std::string text = HexDigits(bytes);
    // An image of 100 bytes with its check value makes 204 digits: three lines of 64 and one of
    // 12.
    for (size_t at = 0; at < text.size(); at += kDigitsPerLine)
        lines.push_back(text.substr(at, kDigitsPerLine) + "\r\n");
    if (m_options.fault != Fault::noOk)
        lines.push_back("OK\r\n");
}

void CAudioImagePort::RespondAnnounce(const std::string& argument, std::vector<std::string>& lines)
{
    // "<n>, 100"
    const size_t comma = argument.find(',');
    const std::string count = argument.substr(0, comma);
    // Without a comma the rest stays empty and is refused below as not being "100".
    std::string rest = comma == std::string::npos ? std::string() : argument.substr(comma + 1);
    rest.erase(0, rest.find_first_not_of(' '));
    const bool digits = !count.empty() && std::all_of(count.begin(), count.end(), [](unsigned char c) {
        return std::isdigit(c) != 0;
    });
    // The digit test and the limit of six characters keep stoul from throwing. A count that fails
    // them becomes 0, which the lower bound below refuses.
    const size_t n = digits && count.size() <= 6 ? std::stoul(count) : 0;
    // Six digits are one image byte and two check bytes, the least that AcceptData can split. The
    // upper bound leaves room for 10,240 image bytes.
    if (m_options.fault == Fault::error || rest != "100" || n < 6 || n > kMaxDataChars || n % 2 != 0) {
        lines.push_back("ERROR\r\n");
        return;
    }
    m_expected = n;
    m_data.clear();
    m_lastData = Clock::now();
    lines.push_back("OK\r\n");
}

size_t CAudioImagePort::TakeData(const char* bytes, size_t count, std::vector<std::string>& lines,
                                 std::string& dataLine)
{
    if (!InData())
        return 0;
    size_t taken = 0;
    // Line ends are taken but not stored. The loop stops at the last data character, so a line end
    // right after it is left to the caller.
    while (taken < count && m_data.size() < m_expected) {
        const char c = bytes[taken++];
        if (c != '\r' && c != '\n')
            m_data.push_back(c);
    }
    m_lastData = Clock::now();
    if (m_data.size() == m_expected) {
        // The line is copied out first because FinishData clears m_data.
        dataLine = m_data;
        FinishData(lines);
    }
    return taken;
}

void CAudioImagePort::FinishData(std::vector<std::string>& lines)
{
    const bool accepted = AcceptData();
    m_expected = 0;
    m_data.clear();
    if (!accepted)
        lines.push_back("ERROR\r\n");
    else if (m_options.fault != Fault::noOk)
        lines.push_back("OK\r\n");
}

bool CAudioImagePort::AcceptData()
{
    std::vector<uint8_t> bytes(m_data.size() / 2);
    for (size_t i = 0; i < bytes.size(); ++i) {
        const int high = CUtil::HexDigitValue(m_data[2 * i]);
        const int low = CUtil::HexDigitValue(m_data[2 * i + 1]);
        if (high < 0 || low < 0) {
            ZLOG_WARNING("devsim: the audio data line holds a non-digit at %zu", 2 * i);
            return false;
        }
        bytes[i] = static_cast<uint8_t>(high << 4 | low);
    }
    // The announced minimum of six characters gives at least three bytes here, so the subtraction
    // cannot wrap.
    const size_t length = bytes.size() - 2;
    const uint16_t sent = static_cast<uint16_t>(bytes[length] | (bytes[length + 1] << 8));
    if (sent != ImageCrc(bytes, length)) {
        ZLOG_WARNING("devsim: the audio data line's check value 0x%04X does not match", unsigned{sent});
        return false;
    }
    bytes.resize(length);
    // The file is replaced before m_image, so when the write fails the port goes on serving the
    // old image.
    if (m_options.writeBack) {
        std::string error;
        const std::string_view content(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        if (!CReplacingFile::ReplaceWith(m_options.imagePath, content, CReplacingFile::ModeRule::keepOld, &error)) {
            ZLOG_WARNING("devsim: cannot write the audio image %s: %s", m_options.imagePath.c_str(), error.c_str());
            return false;
        }
    }
    m_image = std::move(bytes);
    return true;
}

bool CAudioImagePort::Idle(Clock::time_point now, std::string& dropped)
{
    if (!InData() || now - m_lastData < kDataTimeout)
        return false;
    ZLOG_WARNING("devsim: the audio data line stopped after %zu of %zu characters", m_data.size(), m_expected);
    dropped = m_data;
    m_expected = 0;
    m_data.clear();
    return true;
}
