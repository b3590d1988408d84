// The audio image of a simulated AT port: the read reply, the write's data line in pieces,
// what makes it refuse, and a data line that stops coming.
#include "CAudioImagePort.h"
#include "core/CUtil.h"

#include <ZirkTestSupport.h>
#include <gtest/gtest.h>

namespace {

using Lines = std::vector<std::string>;

// Two upper-case digits per byte; the buffer's third character is for the terminating zero.
std::string HexOf(const std::vector<uint8_t>& bytes)
{
    std::string text;
    char two[3];
    for (uint8_t b : bytes) {
        std::snprintf(two, sizeof two, "%02X", b);
        text += two;
    }
    return text;
}

// The image's digits and its check value, low byte first.
std::string DataLine(const std::vector<uint8_t>& image)
{
    // The check value is taken over the image's bytes, not over their digits. A value of 0x1234
    // would be appended as "3412", so a 4-byte image makes a line of 8 + 4 = 12 digits.
    const uint16_t crc = CUtil::CRC16(0xFFFF, image.data(), static_cast<uint16_t>(image.size()));
    return HexOf(image) + HexOf({static_cast<uint8_t>(crc), static_cast<uint8_t>(crc >> 8)});
}

class AudioImagePortTest : public ::testing::Test {
protected:
    // Writes the file afresh on each call, so every port starts from the same 40 bytes of 'A',
    // even after another port in the same test.
    CAudioImagePort Port(CAudioImagePort::Fault fault = CAudioImagePort::Fault::none)
    {
        zirktest::WriteFile(m_dir / "image.nvm", std::string(40, 'A'));
        return CAudioImagePort({m_dir / "image.nvm", true, fault});
    }
    // Announces the line and hands it over in the pieces given.
    static Lines Write(CAudioImagePort& port, size_t announced, const std::vector<std::string>& pieces)
    {
        // Checks that the announcement is accepted and that each piece is taken in full, then
        // returns only the lines the data itself produced. An empty result means the port is still
        // waiting for more.
        Lines lines;
        EXPECT_TRUE(port.Respond("AT+FWRITEAUDIO=" + std::to_string(announced) + ", 100", lines));
        EXPECT_EQ(lines, Lines{"OK\r\n"});
        lines.clear();
        std::string whole;
        for (const std::string& piece : pieces)
            EXPECT_EQ(port.TakeData(piece.data(), piece.size(), lines, whole), piece.size());
        return lines;
    }

    zirktest::TempDir m_dir;
};

TEST_F(AudioImagePortTest, AReadGivesTheImageInLinesOf64DigitsWithItsCheckValue)
{
    CAudioImagePort port = Port();
    Lines lines;
    ASSERT_TRUE(port.Respond("at+freadaudio", lines));
    // 40 bytes give 80 digits and the check value 4 more. These 84 are split into lines of 64 and
    // 20, between the size line and the final OK.
    const std::string text = DataLine(std::vector<uint8_t>(40, 'A'));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "+FREADAUDIO: 40\r\n");
    EXPECT_EQ(lines[1], text.substr(0, 64) + "\r\n");
    EXPECT_EQ(lines[2], text.substr(64) + "\r\n");
    EXPECT_EQ(lines[3], "OK\r\n");
    EXPECT_FALSE(port.Respond("AT+CSQ", lines));
}

TEST_F(AudioImagePortTest, AWholeDataLineInAnyPiecesReplacesTheImageAndItsFile)
{
    CAudioImagePort port = Port();
    const std::vector<uint8_t> image = {1, 2, 3, 0xFE};
    const std::string line = DataLine(image);
    // The line breaks before and inside the data are swallowed but do not count towards the 12
    // announced digits. With the twelfth digit the line is complete, so the port then takes 0
    // bytes of "AT".
    EXPECT_EQ(Write(port, line.size(), {"\n", line.substr(0, 3), "\r\n", line.substr(3)}), Lines{"OK\r\n"});
    // What follows the line is a command again.
    Lines lines;
    std::string whole;
    EXPECT_EQ(port.TakeData("AT", 2, lines, whole), 0u);
    EXPECT_EQ(port.Image(), image);
    EXPECT_EQ(zirktest::ReadFile(m_dir / "image.nvm"), std::string("\x01\x02\x03\xFE"));
    EXPECT_FALSE(port.InData());
}

TEST_F(AudioImagePortTest, WhatTheWriteRefuses)
{
    const std::string good = DataLine({1, 2, 3, 4});
    // An empty line marks a case that is refused at the announcement, before any data. The count
    // covers image and check value together, so 20486 characters would mean 10241 image bytes plus
    // 2 check bytes.
    struct Case {
        const char* title;
        std::string announce;
        std::string line;
        CAudioImagePort::Fault fault;
    } const cases[] = {
        {"a wrong check value", "12, 100", good.substr(0, 8) + "0000", CAudioImagePort::Fault::none},
        {"a non-digit", "12, 100", "G" + good.substr(1), CAudioImagePort::Fault::none},
        {"an odd count", "11, 100", "", CAudioImagePort::Fault::none},
        {"too many characters", "20486, 100", "", CAudioImagePort::Fault::none},
        {"not 100", "12, 99", "", CAudioImagePort::Fault::none},
        {"the error fault", "12, 100", "", CAudioImagePort::Fault::error},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        CAudioImagePort port = Port(c.fault);
        Lines lines;
        ASSERT_TRUE(port.Respond("AT+FWRITEAUDIO=" + c.announce, lines));
        if (!c.line.empty()) {
            ASSERT_EQ(lines, Lines{"OK\r\n"});
            lines.clear();
            std::string whole;
            port.TakeData(c.line.data(), c.line.size(), lines, whole);
            // A bad line is still collected to its announced length and handed back whole before
            // it is refused, even when its first character is no digit.
            EXPECT_EQ(whole, c.line);
        }
        EXPECT_EQ(lines, Lines{"ERROR\r\n"});
        EXPECT_EQ(port.Image(), std::vector<uint8_t>(40, 'A'));
        EXPECT_FALSE(port.InData());
    }
}

TEST_F(AudioImagePortTest, ADataLineThatStopsComingIsDroppedAfter15Seconds)
{
    CAudioImagePort port = Port();
    EXPECT_TRUE(Write(port, 12, {"0102"}).empty());
    std::string dropped;
    // Taken after the piece was handed over, and passed to Idle with an offset, so both sides of
    // the 15-second limit are tested without waiting. Only 4 of the 12 digits came; they are
    // returned as dropped and the image stays as it was.
    const auto now = CAudioImagePort::Clock::now();
    EXPECT_FALSE(port.Idle(now + std::chrono::seconds(14), dropped));
    EXPECT_TRUE(port.InData());
    EXPECT_TRUE(port.Idle(now + std::chrono::seconds(16), dropped));
    EXPECT_EQ(dropped, "0102");
    EXPECT_FALSE(port.InData());
    EXPECT_EQ(port.Image(), std::vector<uint8_t>(40, 'A'));
}

TEST_F(AudioImagePortTest, FaultsOfTheRead)
{
    Lines lines;
    CAudioImagePort crc = Port(CAudioImagePort::Fault::crc);
    crc.Respond("AT+FREADAUDIO", lines);
    EXPECT_NE(lines[2], DataLine(std::vector<uint8_t>(40, 'A')).substr(64) + "\r\n");
    lines.clear();
    CAudioImagePort noOk = Port(CAudioImagePort::Fault::noOk);
    noOk.Respond("AT+FREADAUDIO", lines);
    // The size line and the two data lines come as usual; only the closing OK is held back.
    EXPECT_EQ(lines.size(), 3u);
    lines.clear();
    CAudioImagePort error = Port(CAudioImagePort::Fault::error);
    error.Respond("AT+FREADAUDIO", lines);
    EXPECT_EQ(lines, Lines{"ERROR\r\n"});
}

} // namespace
