/*
 * Checks how CStackInfoParser turns the bytes of an exception record into a list of addresses. A
 * parsing test fills a RecordBuilder, changes the field in question and sends its bytes through
 * Parse; the builder's defaults already give an accepted record. The platform word decides which
 * stack is read and which address comes first, and qualifying stack words follow with bit 0
 * cleared.
 */
#include "dump/CStackInfoParser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// An exception record: mask, four slot lengths, key information in slot 0 (mode, platform
// word, exception address), a stack of words in slot 1 or slot 3.
struct RecordBuilder {
    uint16_t mask = 0x000F;
    uint16_t lengths[4] = {164, 320, 8, 128};
    uint8_t mode = 1;
    uint32_t platform = 0xAA012013;
    uint32_t exception = 0x00401000;
    std::vector<uint32_t> stack; // from the stack slot's first word

    std::vector<uint8_t> Bytes() const
    {
        // Bytes not set below stay zero, and a zero word is no return address, so an unfilled
        // stack adds nothing to the list.
        std::vector<uint8_t> record(CStackInfoParser::kRecordBytes, 0);
        std::memcpy(&record[0], &mask, 2);
        // The lengths lie at bytes 4, 8, 12 and 16, so the slots' data starts at byte 18.
        for (int i = 0; i < 4; ++i)
            std::memcpy(&record[2 + i * 4 + 2], &lengths[i], 2);
        record[18 + 6] = mode;
        std::memcpy(&record[18 + 8], &platform, 4);
        std::memcpy(&record[18 + 100], &exception, 4);
        const bool slot3 = (platform & 0x00FFFFFF) == 0x019527;
        // With the default lengths slot 1 starts at 18 + 164 = 182 and slot 3 at 182 + 320 + 8 =
        // 510.
        size_t at = 18 + lengths[0] + (slot3 ? lengths[1] + lengths[2] : 0);
        for (uint32_t word : stack) {
            if (at + 4 > record.size())
                break;
            std::memcpy(&record[at], &word, 4);
            at += 4;
        }
        return record;
    }
};

std::vector<uint32_t> Parse(const RecordBuilder& builder)
{
    return CStackInfoParser::Parse(builder.Bytes());
}

TEST(StackInfoParserTest, MaskMustEndAtBitThree)
{
    struct Case {
        uint16_t mask;
        bool accepted;
    };
    for (const Case c : {Case{0x000F, true}, Case{0x0008, true}, Case{0x0007, false}, Case{0x0010, false}}) {
        SCOPED_TRACE(c.mask);
        RecordBuilder record;
        record.mask = c.mask;
        EXPECT_EQ(!Parse(record).empty(), c.accepted);
    }
}

TEST(StackInfoParserTest, ReturnAddressTest)
{
    struct Case {
        uint32_t word;
        uint8_t mode;
        bool taken;
    };
    // A word must be odd, at most 0x0FFFFFFF, and above a lower limit that depends on the mode:
    // 0x7F fails and 0x81 passes in mode 1, 0x1F fails and 0x21 passes in mode 2. Mode 3 takes not
    // even 0x81.
    const Case cases[] = {
        {0x81, 1, true},        {0x7F, 1, false},       {0x21, 2, true},  {0x1F, 2, false},
        {0x1000, 1, false},     {0x0FFFFFFF, 1, true},  {0x10000001, 1, false}, {0x81, 3, false},
        {0x0FFFFFFF, 2, true},  {0x12345678, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(CStackInfoParser::IsReturnAddress(c.word, c.mode), c.taken);
    }
    RecordBuilder record;
    record.stack = {0x81, 0x7F, 0x80, 0x10000001, 0x401235};
    EXPECT_EQ(Parse(record), (std::vector<uint32_t>{0x00401000, 0x80, 0x401234}));
}

TEST(StackInfoParserTest, TwentyQualifyingWordsGiveSixteenAddresses)
{
    RecordBuilder record;
    for (uint32_t i = 0; i < 20; ++i)
        record.stack.push_back(0x1001 + 2 * i);
    const std::vector<uint32_t> addresses = Parse(record);
    ASSERT_EQ(addresses.size(), 16u);
    EXPECT_EQ(addresses.front(), 0x00401000u);
    // The exception address uses one of the sixteen places, so the last one is word 14: 0x101D
    // with bit 0 cleared is 0x101C.
    EXPECT_EQ(addresses.back(), 0x1000u + 2 * 14);
}

TEST(StackInfoParserTest, PlatformWordChoosesTheStackAndTheFirstAddress)
{
    std::vector<uint32_t> words(80, 0);
    for (uint32_t i = 0; i < 80; ++i)
        words[i] = 0x2001 + 0x100 * i; // every word qualifies; word i gives 0x2000 + 0x100 * i
    struct Case {
        uint32_t platform;
        std::vector<uint32_t> expected;
    };
    // The first address is expected as it stands, bit 0 included: 0x2601 comes first, and the same
    // word returns later in the list as 0x2600.
    auto run = [](uint32_t first, uint32_t from) {
        std::vector<uint32_t> out{first};
        for (uint32_t i = from; out.size() < 16; ++i)
            out.push_back(0x2000 + 0x100 * i);
        return out;
    };
    const Case cases[] = {
        {0xAA019527, run(0x00401000, 0)}, {0xCF019527, run(0x00401000, 0)}, // slot 3, 32 words
        {0xAF010129, run(0x2601, 5)},     {0xCF012013, run(0x2601, 5)},     // slot 1, word 6 first, from word 5
        {0xAA012013, run(0x00401000, 0)}, {0xCA012013, run(0x00401000, 0)}, // slot 1, all 80 words
        {0x12345678, {0x2001}},                                             // the first word alone
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.platform);
        RecordBuilder record;
        record.platform = c.platform;
        record.stack = words;
        EXPECT_EQ(Parse(record), c.expected);
    }
}

TEST(StackInfoParserTest, StackBeyondTheRecordIsRejected)
{
    RecordBuilder slot1;
    slot1.lengths[0] = 1024 - 18 - 319; // the 320 stack bytes end one byte past the record
    EXPECT_TRUE(Parse(slot1).empty());
    // The stack now starts at 18 + 686 = 704 and ends at 1024, exactly the end of the record.
    slot1.lengths[0] = 1024 - 18 - 320;
    EXPECT_FALSE(Parse(slot1).empty());

    RecordBuilder slot3;
    slot3.platform = 0xAA019527;
    slot3.lengths[2] = 0xFFFF; // the lengths are the file's: a slot far beyond it
    // The start is 18 + 164 + 320 + 65535 = 66037. Cut to 16 bits it would be 501, which lies
    // inside the record, so the sum needs a wider type.
    EXPECT_TRUE(Parse(slot3).empty());
}

} // namespace
