#pragma once
#include "AudioExchangeReport.h"
#include "IAudioAtLink.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tlv {
class CTlvFile;
}

// The audio image between the editor and the device over slot 2's AT channel.
//
// Read: "AT+FREADAUDIO" (CR, 5,000 ms); the reply lines before "OK" after the first one,
// joined, are the image and its check value (low byte first) as hexadecimal digits of either
// case. Write: "AT+FWRITEAUDIO=<2L + 4>, 100" (CR, 5,000 ms), then the data line (no line
// end, 10,000 ms): the L image bytes as upper-case digits and the check value, low byte
// first. The check value is CRC-16/MODBUS over the image bytes (CUtil::CRC16 from 0xFFFF).
// A data line may not pass the channel's 20,480 characters, so a write carries at most
// 10,238 image bytes; a larger image is refused before the device is told of a write.
//
// Threading: the edit controller's worker; the image takes its own lock.
class CAudioImageExchange {
public:
    static constexpr const char* kReadCommand = "AT+FREADAUDIO";
    static constexpr int kCommandTimeoutMs = 5000;
    static constexpr int kDataTimeoutMs = 10000;
    static constexpr size_t kMaxLineChars = 20480;
    static constexpr size_t kMaxWriteBytes = (kMaxLineChars - 4) / 2; // 10,238
    static constexpr const char* kUnavailable =
        "AT Command's device is unavailable, please open command pane and open uart.!";
    static constexpr const char* kSendFailed = "Send AT Command failed, please check it!";
    static constexpr const char* kCrcError = "Error crc when reading audio nvm file!";

    enum class ReadResult {
        notSent,   // slot 2 down or the command failed (told)
        crcError,  // the reply does not hold an image with its check value (told)
        refused,   // the check value matched, the image file refused the bytes
        loaded,
    };

    // CRC-16/MODBUS of any number of bytes.
    static uint16_t Checksum(const uint8_t* bytes, size_t count);
    // Two upper-case digits a byte.
    static std::string HexText(const uint8_t* bytes, size_t count);
    // The image text and the check value, low byte first.
    static std::string DataLine(const std::vector<uint8_t>& image);
    static std::string AnnounceCommand(size_t imageBytes);
    // The image of a read reply (the lines after the first, joined), its check value checked;
    // false with why in reason for anything but whole pairs of digits ending in a matching
    // check value.
    static bool DecodeReply(const std::vector<std::string>& replies, std::vector<uint8_t>& image,
                            std::string& reason);

    // Reads the device's image into image.
    static ReadResult Read(IAudioAtLink& link, tlv::CTlvFile& image, AudioExchangeReport& report);
    // Saves image into its open file and writes it whole to the device; false (told) when
    // anything stopped it.
    static bool WriteWhole(IAudioAtLink& link, tlv::CTlvFile& image, AudioExchangeReport& report);

private:
    static bool CheckAlive(IAudioAtLink& link, AudioExchangeReport& report);
};
