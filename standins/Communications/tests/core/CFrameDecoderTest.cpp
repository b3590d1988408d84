/*
 * Tests the binary frame format, the decoder that finds frames in a byte stream, and the splitter
 * that cuts text into lines. The decoder tests encode frames with CLinkFrame, damage or cut some
 * of them, and feed the joined bytes to a decoder whose callback copies what arrives into a list.
 * The list, the counters and the pending byte count then show what came through. Idle stands for a
 * line gone quiet, and is called where an unfinished frame or line has to be settled.
 */
#include "CFrameDecoder.h"
#include "CLinkFrame.h"
#include "CTextLineSplitter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Got {
    int kind;
    int code;
    uint32_t stamp;
    int logSource;
    std::string data;
};

// The callback copies the data, so the list does not depend on how long f.data stays valid; a null
// pointer becomes an empty string. It captures this, so a Decoder must stay where it was made. The
// list is declared first so that it outlives the decoder that writes to it.
struct Decoder {
    std::vector<Got> got;
    CFrameDecoder decoder{[this](const CLinkFrame& f) {
        got.push_back({f.kind, f.code, f.stamp, f.logSource,
                       f.data ? std::string(reinterpret_cast<const char*>(f.data), f.length) : std::string()});
    }};
    void Feed(const std::string& bytes) { decoder.Feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()); }
};

std::string Msg(const std::string& data, int protocol = 1, uint32_t stamp = 7, uint8_t src = 0)
{
    return CLinkFrame::Message(protocol, data.data(), static_cast<uint32_t>(data.size()), stamp, src).Encode();
}

} // namespace

TEST(CLinkFrameTest, LayoutOfAMessageFrame)
{
    const std::string f = Msg("AB", 2, 0x01020304, 9);
    ASSERT_EQ(f.size(), CLinkFrame::kOverhead + 2);
    // The length 14 is given because the header holds zero bytes, at which a plain C string would
    // end. Numbers stand low byte first: the stamp 0x01020304 appears as 04 03 02 01.
    const std::string head("\xA5\x5A\x4D\x02\x02\x00\x00\x00\x04\x03\x02\x01\x09\x00", 14);
    EXPECT_EQ(f.substr(0, 14), head);
    const uint16_t headerCrc = CLinkFrame::Crc(reinterpret_cast<const uint8_t*>(f.data()), 14);
    EXPECT_EQ(static_cast<uint8_t>(f[14]), headerCrc & 0xFF);
    EXPECT_EQ(static_cast<uint8_t>(f[15]), headerCrc >> 8);
    EXPECT_EQ(f.substr(16, 2), "AB");
    // CRC-16/MODBUS of "123456789" is 0x4B37.
    EXPECT_EQ(CLinkFrame::Crc(reinterpret_cast<const uint8_t*>("123456789"), 9), 0x4B37);
}

TEST(CLinkFrameTest, DataLongerThanItsKindAllowsIsNotEncoded)
{
    const std::string big(CLinkFrame::kMaxMessageData + 1, 'x');
    std::string out;
    EXPECT_FALSE(CLinkFrame::Message(1, big.data(), static_cast<uint32_t>(big.size()), 0, 0).AppendTo(out));
    EXPECT_FALSE(CLinkFrame::ControlFrame(CLinkFrame::CTRL_HELLO, 0, big.data(), CLinkFrame::kMaxControlData + 1).AppendTo(out));
    // A refused frame must leave the output untouched, not half written. The next call shows that
    // data of exactly the limit still passes.
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(CLinkFrame::Message(1, big.data(), CLinkFrame::kMaxMessageData, 0, 0).AppendTo(out));
}

TEST(CFrameDecoderTest, FramesComeBackWhateverTheyAreCutInto)
{
    // The last frame holds 35000 bytes, so even pieces of 4096 cut it several times, and the third
    // has no data at all.
    std::string stream = Msg("first", 1, 1, 3) + CLinkFrame::ControlFrame(CLinkFrame::CTRL_HELLO, 100, "dev", 3).Encode() +
                         Msg("", 0, 2) + Msg(std::string(70000 / 2, 'z'), 2, 3);
    for (size_t piece : {size_t(1), size_t(7), size_t(4096), stream.size()}) {
        Decoder d;
        for (size_t at = 0; at < stream.size(); at += piece)
            d.Feed(stream.substr(at, piece));
        ASSERT_EQ(d.got.size(), 4u) << "pieces of " << piece;
        EXPECT_EQ(d.got[0].data, "first");
        EXPECT_EQ(d.got[0].logSource, 3);
        EXPECT_EQ(d.got[1].kind, CLinkFrame::KIND_CONTROL);
        EXPECT_EQ(d.got[1].code, CLinkFrame::CTRL_HELLO);
        EXPECT_EQ(d.got[1].stamp, 100u);
        EXPECT_EQ(d.got[1].data, "dev");
        EXPECT_EQ(d.got[2].data, "");
        EXPECT_EQ(d.got[3].data.size(), 35000u);
        EXPECT_EQ(d.decoder.Pending(), 0u);
        const auto s = d.decoder.GetStats();
        EXPECT_EQ(s.frames, 4u);
        EXPECT_EQ(s.corruptFrames + s.truncatedFrames + s.skippedBytes, 0u);
    }
}

TEST(CFrameDecoderTest, DamagedFramesAreCountedAndTheFramesAroundThemStillArrive)
{
    const std::string a = Msg("alpha-payload"), b = Msg("bravo-payload"), c = Msg("charlie");
    // Turns over a single bit, a change that a CRC always detects, so no case depends on chance.
    auto flip = [](std::string f, size_t at) {
        f[at] = static_cast<char>(f[at] ^ 0x10);
        return f;
    };
    // A control frame with its reserved byte 12 set and a header check that holds.
    std::string sourced = CLinkFrame::ControlFrame(CLinkFrame::CTRL_HELLO, 100, "dev", 3).Encode();
    sourced[12] = '\x30';
    // Computed again over the changed header, or the frame would fail on its check before byte 12
    // could matter.
    const uint16_t headerCrc = CLinkFrame::Crc(reinterpret_cast<const uint8_t*>(sourced.data()), 14);
    sourced[14] = static_cast<char>(headerCrc & 0xFF);
    sourced[15] = static_cast<char>(headerCrc >> 8);
    // Flipping byte 5 turns the length 13 into 4109, which the decoder must not wait for. The cut
    // frame keeps 4 of its 13 data bytes, so the bytes of the next frame are first taken for the
    // rest and must then be searched again for "charlie".
    const struct {
        const char* name;
        std::string damaged;
        // Counts the starts that had a whole sync pair and then failed. A flipped sync byte and
        // the noise have no such pair, so they count 0 and only skip bytes.
        uint64_t corrupt;
        bool someSkipped;
    } cases[] = {
        {"data byte", flip(b, 20), 1, true},
        {"data check", flip(b, b.size() - 1), 1, true},
        {"header length", flip(b, 5), 1, true},
        {"header check", flip(b, 14), 1, true},
        {"sync byte", flip(b, 0), 0, true},
        {"cut after its header", b.substr(0, 20), 1, true},
        {"line noise", std::string("\x01\x02\xA5\x33\xFF", 5), 0, true},
        {"a lone sync pair", std::string("\xA5\x5A\x00", 3), 1, true},
        {"control frame with a log source", sourced, 1, true},
    };
    for (const auto& c2 : cases) {
        Decoder d;
        d.Feed(a + c2.damaged + c + a);
        ASSERT_EQ(d.got.size(), 3u) << c2.name;
        EXPECT_EQ(d.got[0].data, "alpha-payload") << c2.name;
        EXPECT_EQ(d.got[1].data, "charlie") << c2.name;
        EXPECT_EQ(d.got[2].data, "alpha-payload") << c2.name;
        const auto s = d.decoder.GetStats();
        EXPECT_EQ(s.corruptFrames, c2.corrupt) << c2.name;
        EXPECT_EQ(s.skippedBytes > 0, c2.someSkipped) << c2.name;
        EXPECT_EQ(d.decoder.Pending(), 0u) << c2.name;
    }
}

TEST(CFrameDecoderTest, AFrameCutShortBeforeTheLineWentQuietIsDroppedAtIdle)
{
    const std::string whole = Msg(std::string(300, 'q'));
    Decoder d;
    // After the 16-byte header 84 of the 300 data bytes arrive. Without the Idle below, the
    // "after" frame would be taken for more of them.
    d.Feed(Msg("before") + whole.substr(0, 100));
    EXPECT_EQ(d.got.size(), 1u);
    d.decoder.Idle(); // nothing more came: the rest will never come
    d.Feed(Msg("after"));
    ASSERT_EQ(d.got.size(), 2u);
    EXPECT_EQ(d.got[1].data, "after");
    EXPECT_EQ(d.decoder.GetStats().truncatedFrames, 1u);
    // A quiet line with nothing begun changes nothing.
    d.decoder.Idle();
    EXPECT_EQ(d.decoder.GetStats().truncatedFrames, 1u);
}

TEST(CFrameDecoderTest, AHeaderClaimingTooMuchIsNotWaitedFor)
{
    std::string bogus = Msg("x");
    bogus[4] = '\x01';
    bogus[5] = '\x00';
    bogus[6] = '\x01'; // 65537 bytes: over the limit, and the header check no longer holds
    Decoder d;
    d.Feed(bogus + Msg("next"));
    // No Idle was called, so "next" can only be here if the claimed length was dropped at once.
    ASSERT_EQ(d.got.size(), 1u);
    EXPECT_EQ(d.got[0].data, "next");
}

TEST(CTextLineSplitterTest, LinesEndInCrLfWhateverEndedThem)
{
    std::vector<std::string> lines;
    CTextLineSplitter s([&](const std::string& l) { lines.push_back(l); });
    // Holds a leading line end, a lone LF and a doubled CR. A line end with nothing before it
    // gives no line, so three lines come out and "> " stays pending.
    const std::string text = "\r\nOK\r\n+CSQ: 23,99\nERROR\r\r\n> ";
    s.Feed(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    EXPECT_EQ(lines, (std::vector<std::string>{"OK\r\n", "+CSQ: 23,99\r\n", "ERROR\r\n"}));
    s.Idle(); // the prompt has no line end
    EXPECT_EQ(lines.back(), "> \r\n");
    s.Idle();
    EXPECT_EQ(lines.size(), 4u);
}
