#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The audio image a simulated device holds and its two AT commands.
//
// "AT+FREADAUDIO" is answered with "+FREADAUDIO: <bytes>", the image and its check value
// (CRC-16/MODBUS, low byte first) as upper-case hexadecimal lines of at most 64 digits, and
// "OK". "AT+FWRITEAUDIO=<n>, 100" (n even, 6 to 20,484) is answered "OK", and the next n
// characters, whatever line ends, pieces or pauses come between, are the data line: the new
// image and its check value as hexadecimal digits. A data line of whole digits whose check
// value matches replaces the image (and, when the image came from a file of the user's, that
// file) and is answered "OK"; anything else "ERROR". A data line that stops coming for 15 s
// is dropped unanswered and the port takes commands again.
//
// Faults: crc (the read's check value is wrong), noOk (the read and the data line are
// answered without "OK"), error (both commands are answered "ERROR").
//
// Threading: the device's receiving thread only.
class CAudioImagePort {
public:
    using Clock = std::chrono::steady_clock;
    enum class Fault { none, crc, noOk, error };
    struct Options {
        std::string imagePath;  // the image file read at the start
        bool writeBack = false; // a written image replaces that file too
        Fault fault = Fault::none;
    };
    static constexpr size_t kMaxDataChars = 20484;
    static constexpr size_t kDigitsPerLine = 64;
    static constexpr std::chrono::seconds kDataTimeout{15};

    explicit CAudioImagePort(Options options);

    // An audio command (trimmed): its reply lines, each ending in CR LF; false for any other.
    bool Respond(const std::string& command, std::vector<std::string>& lines);
    // Waiting for the characters of a data line.
    bool InData() const { return m_expected > 0; }
    // Takes characters of the data line (line ends skipped); once it is whole, its answer is
    // in lines and the whole line in dataLine. Returns the bytes taken: the rest are commands.
    size_t TakeData(const char* bytes, size_t count, std::vector<std::string>& lines, std::string& dataLine);
    // A data line that stopped coming is dropped; true (with what came) when that happened now.
    bool Idle(Clock::time_point now, std::string& dropped);

    const std::vector<uint8_t>& Image() const { return m_image; }
    static bool ParseFault(const std::string& text, Fault& fault);

private:
    void RespondRead(std::vector<std::string>& lines) const;
    void RespondAnnounce(const std::string& argument, std::vector<std::string>& lines);
    void FinishData(std::vector<std::string>& lines);
    bool AcceptData();

    Options m_options;
    std::vector<uint8_t> m_image;
    size_t m_expected = 0; // characters of the data line still to come, with those taken
    std::string m_data;
    Clock::time_point m_lastData;
};
