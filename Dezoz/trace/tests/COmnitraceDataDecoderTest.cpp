/*
 * Feeds COmnitraceDataDecoder hand-built streams and checks the PDUs that reach its message
 * callback, along with the report lines and warnings it writes. The character stream goes through
 * DecodePackedData, which may leave a tail that the caller must pass again; the software-log bit
 * stream goes through DecodePackedData2, which takes all its input and carries a partial record
 * over to the next call. The fixture's Restart resets decoder and Sink between cases, and
 * ReportCapture turns the process-wide error report on and reads it back. The last tests feed
 * random and damaged data in exactly sized buffers and check that decoding picks up again.
 */
#include "trace/decode/COmnitraceDataDecoder.h"

#include "PackedStreamWriter.h"
#include "core/CReportError.h"
#include "platform/CTextCodec.h"

#include <TraceLogCapture.h>
#include <ZirkTestSupport.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace packtest;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Field;
using ::testing::IsEmpty;

namespace {

// The arguments of one callback call kept as values, so that expected and received lists compare
// with ==, which covers all five fields.
struct Pdu {
    int device = 0;
    int protocol = 0;
    std::vector<uint32_t> words;
    uint32_t stamp = 0;
    int source = 0;
    bool operator==(const Pdu&) const = default;
};

// Lets a failed comparison print its PDUs in readable form. Words are in hex, and std::dec follows
// each one because the hex setting would otherwise stick to the stream.
std::ostream& operator<<(std::ostream& os, const Pdu& p)
{
    os << "{dev " << p.device << " proto " << p.protocol << " stamp " << p.stamp << " source " << p.source
       << " words";
    for (uint32_t w : p.words)
        os << ' ' << std::hex << w << std::dec;
    return os << '}';
}

// Collects what reaches the message callback.
struct Sink {
    std::vector<Pdu> pdus;

    // Static, because the decoder takes a plain function plus a user pointer, which here is the
    // Sink. A failed ASSERT leaves just this function, so a malformed PDU is reported but not
    // recorded.
    static void Receive(void* user, int device, int protocol, unsigned char* data, int length, unsigned int stamp,
                        unsigned char source)
    {
        ASSERT_GE(length, 0);
        ASSERT_EQ(length % 4, 0);
        // One more than kMaxStreamWords is allowed, since a record that is too long is handed over
        // cut to that many words.
        ASSERT_LE(length, (COmnitraceDataDecoder::kMaxStreamWords + 1) * 4);
        Pdu p{device, protocol, std::vector<uint32_t>(length / 4), stamp, source};
        // An empty vector's data() may be null, which memcpy must not be given even for zero
        // bytes.
        if (length > 0)
            std::memcpy(p.words.data(), data, length); // every byte must be readable
        static_cast<Sink*>(user)->pdus.push_back(std::move(p));
    }
};

class COmnitraceDataDecoderTest : public ::testing::Test {
protected:
    void SetUp() override { Restart(); }

    // A decoder that starts over, and nothing received.
    void Restart()
    {
        // Created once per test and reused afterwards, so later restarts also check that ReInit
        // clears what earlier input left behind.
        if (!m_decoder)
            m_decoder = std::make_unique<COmnitraceDataDecoder>();
        m_decoder->ReInit();
        m_decoder->SetMessageFunc(&m_sink, &Sink::Receive);
        m_sink.pdus.clear();
    }

    // Returns how many bytes the decoder used, which may be fewer than were given. The null
    // pointer means that there are no time marks.
    int DecodeChars(const PackedBytes& data) { return m_decoder->DecodePackedData(data.data(), int(data.size()), nullptr); }
    // Expects the whole input to be taken, even when it ends inside a record.
    void DecodeBits(int format, const PackedBytes& data)
    {
        EXPECT_EQ(m_decoder->DecodePackedData2(format, data.data(), int(data.size()), nullptr), int(data.size()));
    }

    std::unique_ptr<COmnitraceDataDecoder> m_decoder;
    Sink m_sink;
};

// The process-wide error report, switched on for one test and read back.
class ReportCapture {
public:
    ReportCapture()
    {
        CReportError& report = CReportError::Instance(Folder().Path());
        report.SetMode(true);
        report.SetEnable(true);
    }
    // The report is shared by the whole process, so it is switched off again for the tests that
    // follow.
    ~ReportCapture()
    {
        CReportError::Instance().Stop();
        CReportError::Instance().SetMode(false);
        CReportError::Instance().SetEnable(false);
    }

    // The texts of the report lines so far; ends the report.
    std::vector<std::string> Lines()
    {
        // Stopped before the file is read, so that the lines written so far are in it.
        CReportError::Instance().Stop();
        // The report file is UTF-16LE; as UTF-8 it can be searched with ordinary strings.
        const std::string text = CTextCodec::Utf16LEBytesToUtf8(zirktest::ReadFile(Folder() / "ReportError.txt"));
        std::vector<std::string> lines;
        const std::string marker = "  ERROR: ";
        // at moves past each marker before the next search, so no line is found twice. A last line
        // without a line end is taken whole, since npos - at is more than what remains.
        for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at)) {
            at += marker.size();
            lines.push_back(text.substr(at, text.find("\r\n", at) - at));
        }
        return lines;
    }
    // Leaves out the raw data lines. It reads through Lines(), so it ends the report as well.
    std::vector<std::string> Warnings()
    {
        std::vector<std::string> found;
        for (const std::string& line : Lines()) {
            if (line.starts_with("WARNING") || line.starts_with("NOTE"))
                found.push_back(line);
        }
        return found;
    }

private:
    static zirktest::TempDir& Folder()
    {
        // Made on first use and kept until the process ends, so each capture works with the same
        // folder.
        static zirktest::TempDir dir;
        return dir;
    }
};

// ---- character stream ----

std::vector<uint32_t> WordRun(uint32_t first, int count)
{
    // The first word is the caller's, because it decides whether a record counts as a PDU. The
    // rest is a fixed pattern that differs from word to word, so a lost or swapped word shows; for
    // i = 1 it is 0x9EC87946.
    std::vector<uint32_t> words{first};
    for (int i = 1; i < count; ++i)
        words.push_back(0x9E3779B9u * uint32_t(i) ^ 0x00FF00FFu);
    return words;
}

TEST_F(COmnitraceDataDecoderTest, CharacterRecordsOfEveryLengthBecomePdus)
{
    PackedBytes stream;
    std::vector<Pdu> expected;
    for (int count = 1; count <= 8; ++count) {
        // The product is masked to 30 bits. The largest one here, 0x08101820 for count 8, is below
        // that limit and stays as it is.
        const uint32_t stamp = 0x01020304u * uint32_t(count) & 0x3FFFFFFFu;
        const auto words = WordRun(0x40000000u | uint32_t(count), count);
        Append(stream, CharRecord(stamp, words));
        expected.push_back({0, 1, words, stamp, 3});
    }
    // A hardware block between records is skipped, and a record that is no PDU is dropped.
    Append(stream, {0xC0, 0x11, 0x22, 0x33});
    // Its first word begins with 0x2, so nothing is added to expected. The next record begins with
    // 0x5 and must come through, which shows that the dropped one did not upset the decoder.
    Append(stream, CharRecord(77, {0x20000000u, 5}));
    Append(stream, CharRecord(78, {0x5000000Fu, 6}));
    expected.push_back({0, 1, {0x5000000Fu, 6}, 78, 3});

    // The skipped block and the dropped record count as used, so no byte is left over.
    EXPECT_EQ(DecodeChars(stream), int(stream.size()));
    EXPECT_EQ(m_sink.pdus, expected);
}

TEST_F(COmnitraceDataDecoderTest, CharacterStreamSplitAnywhereGivesTheSamePdus)
{
    PackedBytes stream = CharRecord(0x0ABCDEF1u, WordRun(0x41000000u, 4));
    const size_t secondStart = stream.size();
    Append(stream, CharRecord(0x12345678u, WordRun(0x42000000u, 3)));
    Append(stream, CharRecord(0x2468ACE0u, WordRun(0x43000000u, 5)));

    ASSERT_EQ(DecodeChars(stream), int(stream.size()));
    // The result of one uncut call is the yardstick for each split below.
    const std::vector<Pdu> whole = m_sink.pdus;
    ASSERT_EQ(whole.size(), 3u);

    for (size_t split = 1; split < stream.size(); ++split) {
        SCOPED_TRACE(split);
        Restart();
        // The first call sees just the bytes before the split and may use fewer of them.
        const int used = m_decoder->DecodePackedData(stream.data(), int(split), nullptr);
        ASSERT_LE(used, int(split));
        // With 1 to 4 bytes of the second record present its time stamp is incomplete, so the
        // decoder must stop at the record's start and leave those bytes to be passed again.
        if (split > secondStart && split < secondStart + 5) { // inside the second record's time stamp
            EXPECT_EQ(used, int(secondStart));
        }
        // The second call starts at used and not at split, so bytes the first call left are given
        // once more. Starting at split would lose them.
        const int rest = int(stream.size()) - used;
        EXPECT_EQ(m_decoder->DecodePackedData(stream.data() + used, rest, nullptr), rest);
        EXPECT_EQ(m_sink.pdus, whole);
    }
}

TEST_F(COmnitraceDataDecoderTest, CharacterRecordBeyond2048WordsIsCutAndHandedOver)
{
    TraceLogCapture log;
    // One word more than the decoder hands over in a single PDU, since the cut keeps
    // kMaxStreamWords + 1.
    const auto words = WordRun(0x40000000u, COmnitraceDataDecoder::kMaxStreamWords + 2);
    DecodeChars(CharRecord(99, words));
    // The number in parentheses is matched by pattern, so the test does not depend on its value.
    EXPECT_THAT(log.Text(), ::testing::ContainsRegex("WARNING: COmnitraceDataDecoder::DecodePackedData\\([0-9]+\\): "
                                                     "error: swWordCnt = 2049!"));
    ASSERT_FALSE(m_sink.pdus.empty());
    const std::vector<uint32_t> cut(words.begin(), words.begin() + COmnitraceDataDecoder::kMaxStreamWords + 1);
    // Only the first PDU is checked; what becomes of the word beyond the cut is left open.
    EXPECT_EQ(m_sink.pdus[0].words, cut);
    EXPECT_EQ(m_sink.pdus[0].stamp, 99u);
}

TEST_F(COmnitraceDataDecoderTest, TimeMarksPassedSetTheCurrentTime)
{
    SYSTEMTIME early{}, late{}, future{};
    early.wSecond = 1;
    late.wSecond = 2;
    future.wSecond = 3;
    std::vector<NumTime> marks{{0, early}, {10, late}, {1000, future}};
    // The 40 bytes go past the marks 0 and 10 but not 1000. The later of the two passed marks sets
    // the time, both are removed from the list, and 1000 stays for a later call.
    const PackedBytes data(40, 0x80);
    m_decoder->DecodePackedData(data.data(), int(data.size()), &marks);
    EXPECT_EQ(m_decoder->GetCurrentTime().wSecond, 2);
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0].number, 1000);

    // The same rule holds for the bit stream: mark 5 is passed, so it sets the time and the list
    // ends up empty.
    marks = {{5, future}};
    m_decoder->DecodePackedData2(COmnitraceDataDecoder::kFormatV2, data.data(), int(data.size()), &marks);
    EXPECT_EQ(m_decoder->GetCurrentTime().wSecond, 3);
    EXPECT_THAT(marks, IsEmpty());
}

// ---- software-log bit stream ----

TEST_F(COmnitraceDataDecoderTest, V2ApEntryBecomesOnePduAndOneReportLine)
{
    ReportCapture report;
    BitWriter w(true);
    w.Filler();
    w.TimeParts(5, 300, 2, 7);
    // The low bits of the first word give the data length in bytes: 8 stands for the two words
    // that follow.
    w.Entry(AP, 0, 0x5A000008u, {0x11111111u, 0x22222222u});
    DecodeBits(COmnitraceDataDecoder::kFormatV2, w.Finish());

    // The shifts bind tighter than the |, so this packs the four time parts into one word:
    // 0x10000000, 0xE0000, 0x9600 and 0x28 give 0x100E9628. The 7 is first multiplied by 32, which
    // is why the report line shows 00224.
    const uint32_t stamp = 2u << 27 | (7u << 5) << 12 | 300u << 7 | 5u << 3;
    EXPECT_THAT(m_sink.pdus, ElementsAre(Pdu{0, 1, {0x5A000008u, 0x11111111u, 0x22222222u}, stamp, AP}));
    EXPECT_THAT(report.Lines(), ElementsAre("05:0300:02:00224 AP SW, --RAW DATA: 5A000008 11111111 22222222 "));
}

TEST_F(COmnitraceDataDecoderTest, NestedEntriesComeOutInnermostFirst)
{
    BitWriter w(true);
    w.Filler();
    w.Open(BP, 0);
    w.Data(BP, 0x40000004u);
    w.Data(BP, 0xAAAA0001u);
    // Opened and closed while the outer entry is still open, so it is complete first and is
    // delivered first. The outer entry follows when its own close arrives.
    w.Entry(BP, 1, 0x40000008u, {0xBBBB0001u, 0xBBBB0002u});
    w.Close(BP, 0);
    w.Entry(CP, 0, 0x40000000u, {});
    DecodeBits(COmnitraceDataDecoder::kFormatV2, w.Finish());

    ASSERT_EQ(m_sink.pdus.size(), 3u);
    EXPECT_EQ(m_sink.pdus[0].words, (std::vector<uint32_t>{0x40000008u, 0xBBBB0001u, 0xBBBB0002u}));
    EXPECT_EQ(m_sink.pdus[1].words, (std::vector<uint32_t>{0x40000004u, 0xAAAA0001u}));
    EXPECT_EQ(m_sink.pdus[1].source, BP);
    EXPECT_EQ(m_sink.pdus[2].words, (std::vector<uint32_t>{0x40000000u}));
    EXPECT_EQ(m_sink.pdus[2].source, CP);
}

TEST_F(COmnitraceDataDecoderTest, V1EntriesCarryLogSourceOneForBpAndZeroOtherwiseAndTheirReturnValue)
{
    ReportCapture report;
    BitWriter w(false);
    w.Filler();
    w.Open(BP, 0);
    w.Data(BP, 0x40000004u);
    w.Data(BP, 0x0000BEEFu);
    // The last argument is the entry's return value. It appears as the final word of the report
    // line but is not part of the PDU's words.
    w.Close(BP, 0, 0x1234);
    w.Open(CP, 0);
    w.Data(CP, 0x40000000u);
    w.Close(CP, 0, 0x7FFFFF);
    DecodeBits(COmnitraceDataDecoder::kFormatV1, w.Finish());

    ASSERT_EQ(m_sink.pdus.size(), 2u);
    EXPECT_EQ(m_sink.pdus[0].words, (std::vector<uint32_t>{0x40000004u, 0x0000BEEFu}));
    EXPECT_EQ(m_sink.pdus[0].source, 1);
    EXPECT_EQ(m_sink.pdus[1].source, 0);
    const auto lines = report.Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_THAT(lines[0], ::testing::EndsWith("--RAW DATA: 40000004 0000BEEF 00001234 "));
    EXPECT_THAT(lines[1], ::testing::EndsWith("--RAW DATA: 40000000 007FFFFF "));
}

// One malformed stream and what must come of it: the exact warnings in order, and the words of the
// PDUs still delivered. build is a plain function pointer, so its lambdas cannot capture and write
// only to the BitWriter they are given.
struct ProblemCase {
    const char* name;
    void (*build)(BitWriter&);
    std::vector<std::string> warnings;
    std::vector<std::vector<uint32_t>> pdus;
};

const ProblemCase kProblems[] = {
    {"close with another nest id keeps the entry open",
     [](BitWriter& w) {
         // The close for nest 3 does not match the open entry at 0, so it is reported and ignored.
         // The close for 0 then completes the entry with its data intact.
         w.Open(CP, 0);
         w.Data(CP, 0x40000004u);
         w.Data(CP, 0x00000001u);
         w.Close(CP, 3);
         w.Close(CP, 0);
     },
     {"WARNING (CP SW): Nest ID mismatch!"},
     {{0x40000004u, 0x00000001u}}},
    {"a third word for two is discarded",
     [](BitWriter& w) { w.Entry(DP, 0, 0x40000008u, {1, 2, 3}); },
     {"WARNING (DP SW): Too many data received! Log discarded!"},
     {}},
    {"nest ids that skip one restart the stack",
     [](BitWriter& w) {
         // Nest 2 follows 0 with no 1 between them. The entry open at 0 is given up, and only the
         // new one is delivered.
         w.Open(BP, 0);
         w.Data(BP, 0x40000000u);
         w.Entry(BP, 2, 0x40000004u, {9});
     },
     {"WARNING (BP SW): Nest ID is discontinuous!"},
     {{0x40000004u, 9}}},
    {"a dump opened over an open dump prints the first",
     [](BitWriter& w) {
         // The second open has the same nest id while the first entry has seen no close. The first
         // is handed over as it stands, with a warning, and then the second is delivered normally.
         w.Open(DUMP, 0);
         w.Data(DUMP, 0x40000004u);
         w.Data(DUMP, 7);
         w.Entry(DUMP, 0, 0x40000000u, {});
     },
     {"WARNING (DUMP SW): Log has no corresponding return!"},
     {{0x40000004u, 7}, {0x40000000u}}},
    {"a filler inside a record",
     [](BitWriter& w) {
         // Just 8 bits of a data word are written before the filler. The partial word is thrown
         // away, and the entry behind the filler decodes from a clean start.
         w.Put(0, 8); // a data word begun
         w.Raw({0xFF, 0xFF, 0xFF, 0xFF, 0xFE});
         w.Entry(AP, 0, 0x40000000u, {});
     },
     {"WARNING (PARSER): Filler detected in unexpected position!"},
     {{0x40000000u}}},
    {"64 nested entries are kept",
     [](BitWriter& w) {
         // Nest ids wrap after 7, so the 64th open carries 63 % 8 = 7. The data belongs to that
         // innermost entry, and its close yields the single PDU.
         for (int i = 0; i < 64; ++i)
             w.Open(CP, i % 8);
         w.Data(CP, 0x40000000u);
         w.Close(CP, 7);
     },
     {},
     {{0x40000000u}}},
    {"the 65th nested open resets the stack",
     [](BitWriter& w) {
         // The 65th open carries 64 % 8 = 0 and is the only entry left after the reset, so its
         // close delivers one PDU. The close for 7 and the data after it find no open entry and
         // add neither a PDU nor a warning.
         for (int i = 0; i < 65; ++i)
             w.Open(CP, i % 8);
         w.Data(CP, 0x40000000u);
         w.Close(CP, 0);
         w.Close(CP, 7); // its parent went with the reset
         w.Data(CP, 0x40000000u);
     },
     {"WARNING (CP SW): Nest level exceeds 64!"},
     {{0x40000000u}}},
};

TEST_F(COmnitraceDataDecoderTest, FormatProblemsAreReportedAndDecodingGoesOn)
{
    for (const ProblemCase& c : kProblems) {
        SCOPED_TRACE(c.name);
        Restart();
        // Made anew for each case, so that its warnings are checked separately from those of the
        // other cases.
        ReportCapture report;
        BitWriter w(true);
        w.Filler();
        c.build(w);
        DecodeBits(COmnitraceDataDecoder::kFormatV2, w.Finish());
        // Reading the warnings ends the report, so this has to follow the decoding.
        EXPECT_EQ(report.Warnings(), c.warnings);
        std::vector<std::vector<uint32_t>> got;
        for (const Pdu& p : m_sink.pdus)
            got.push_back(p.words);
        EXPECT_EQ(got, c.pdus);
    }
}

// Fifteen nested entries of 512 words leave 496 words of the pool for a sixteenth.
TEST_F(COmnitraceDataDecoderTest, WordsBeyondTheOriginsPoolEmptyItsStack)
{
    struct Case {
        int innerWords;
        bool seventeenth; // one more nested entry, with no room left for its words
        size_t pdus;
    };
    // Each outer entry takes 1 + 512 words, so fifteen take 7695; a first word and 496 more bring
    // that to 8192. In the first case 16 nested entries and the closing one give 17 PDUs. One word
    // more empties the stack and leaves just the closing entry. A 17th entry also empties the
    // stack but is itself delivered, which gives 2.
    for (const Case c : {Case{496, false, 17}, Case{497, false, 1}, Case{496, true, 2}}) {
        SCOPED_TRACE(testing::Message() << c.innerWords << (c.seventeenth ? " and a 17th" : ""));
        Restart();
        BitWriter w(true);
        w.Filler();
        for (int nest = 0; nest < 16; ++nest) {
            w.Open(BP, nest % 8);
            // A length of 0x7FF is 2047 bytes, which rounds up to 512 words, so none of the data
            // loops below exceeds the announced length.
            w.Data(BP, 0x400007FFu);
            const int words = nest < 15 ? 512 : c.innerWords;
            for (int i = 0; i < words; ++i)
                w.Data(BP, uint32_t(nest << 12 | (i & 0xFFF)));
        }
        if (c.seventeenth)
            w.Entry(BP, 0, 0x40000004u, {0xD});
        // Closed from the innermost outwards. Where the stack was emptied before, these closes
        // have no entry to match and must deliver nothing.
        for (int nest = 15; nest >= 0; --nest)
            w.Close(BP, nest % 8);
        // A plain entry at the end shows that the origin still decodes after its stack was
        // emptied.
        w.Entry(BP, 0, 0x40000000u, {});
        DecodeBits(COmnitraceDataDecoder::kFormatV2, w.Finish());

        ASSERT_EQ(m_sink.pdus.size(), c.pdus);
        EXPECT_EQ(m_sink.pdus.back().words, (std::vector<uint32_t>{0x40000000u}));
        if (c.seventeenth) {
            EXPECT_EQ(m_sink.pdus[0].words, (std::vector<uint32_t>{0x40000004u, 0xD}));
        } else if (c.pdus == 17) {
            // The innermost entry comes first: its first word and 496 data words.
            EXPECT_EQ(m_sink.pdus[0].words.size(), 497u);
            EXPECT_EQ(m_sink.pdus[0].words.back(), uint32_t(15 << 12 | 495));
            EXPECT_EQ(m_sink.pdus[15].words.size(), 513u);
            EXPECT_EQ(m_sink.pdus[15].words[512], 511u); // the outermost entry's words are intact
        }
    }
}

TEST_F(COmnitraceDataDecoderTest, ChipFamilyDecidesWhichEntriesAreAccepted)
{
    struct Case {
        EChipType chip;
        uint32_t first;
        bool accepted;
        int source;
    };
    // The same first word can be taken for one chip and refused for another: 0x40000000 is
    // accepted for CHIP_MV220 but not for CHIP_MV240. The entries are written with origin DP, yet
    // CHIP_MV240 is expected to report source 3.
    const Case cases[] = {
        {CHIP_MV240, 0x80000000u, true, 3},  {CHIP_MV240, 0x40000000u, false, 0},
        {CHIP_MV240, 0xC0000000u, false, 0}, {CHIP_MV220, 0x10000000u, false, 0},
        {CHIP_MV220, 0x40000000u, true, DP}, {CHIP_MV210, 0x80000000u, true, DP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "chip " << c.chip << " first " << std::hex << c.first);
        Restart();
        m_decoder->SetChipType(c.chip);
        BitWriter w(true);
        w.Filler();
        w.Entry(DP, 0, c.first, {});
        DecodeBits(COmnitraceDataDecoder::kFormatV2, w.Finish());
        if (!c.accepted) {
            EXPECT_THAT(m_sink.pdus, IsEmpty());
            // A refused entry has no PDU whose source could be checked.
            continue;
        }
        ASSERT_EQ(m_sink.pdus.size(), 1u);
        EXPECT_EQ(m_sink.pdus[0].source, c.source);
    }
}

TEST_F(COmnitraceDataDecoderTest, BitStreamFedInPiecesGivesTheSamePdus)
{
    for (int format : {COmnitraceDataDecoder::kFormatV1, COmnitraceDataDecoder::kFormatV2}) {
        SCOPED_TRACE(format);
        BitWriter w(format == COmnitraceDataDecoder::kFormatV2);
        w.Filler();
        w.Entry(BP, 0, 0x40000008u, {0x01010101u, 0x02020202u});
        // A length of 3 bytes is rounded up, so one whole data word belongs to this entry.
        w.Entry(CP, 0, 0x40000003u, {0x03030303u});
        w.Entry(BP, 0, 0x40000000u, {});
        const PackedBytes stream = w.Finish();
        Restart();
        DecodeBits(format, stream);
        const std::vector<Pdu> whole = m_sink.pdus;
        ASSERT_EQ(whole.size(), 3u);
        for (size_t split = 1; split < stream.size(); ++split) {
            SCOPED_TRACE(split);
            Restart();
            DecodeBits(format, PackedBytes(stream.begin(), stream.begin() + split));
            // Goes on exactly at the split, unlike the character stream: the decoder has taken the
            // first part whole and must keep the unfinished bits itself.
            DecodeBits(format, PackedBytes(stream.begin() + split, stream.end()));
            EXPECT_EQ(m_sink.pdus, whole);
        }
    }
}

// Slots 0 to 2 exist, and asking again for one gives the same object. Numbers on either side of
// that range give null instead of a decoder.
TEST(COmnitraceDataDecoderInstance, ThereIsOneDecoderPerDeviceSlot)
{
    COmnitraceDataDecoder* d0 = COmnitraceDataDecoder::Instance(0);
    ASSERT_NE(d0, nullptr);
    EXPECT_NE(COmnitraceDataDecoder::Instance(1), d0);
    EXPECT_NE(COmnitraceDataDecoder::Instance(2), nullptr);
    EXPECT_EQ(COmnitraceDataDecoder::Instance(0), d0);
    EXPECT_EQ(COmnitraceDataDecoder::Instance(3), nullptr);
    EXPECT_EQ(COmnitraceDataDecoder::Instance(-1), nullptr);
}

// ---- hostile input ----

// Passes data in random pieces, keeping what the character decoder leaves for the next call.
class PieceFeeder {
public:
    // Keeps references, so decoder and generator must outlive the feeder. Sharing the test's
    // generator makes the piece sizes follow from its seed as well.
    PieceFeeder(COmnitraceDataDecoder& decoder, std::mt19937& random) : m_decoder(decoder), m_random(random) {}

    void Chars(const PackedBytes& data)
    {
        for (size_t at = 0; at < data.size();) {
            // Between 1 and 300 bytes, never 0, so the loop always moves on.
            const size_t n = std::min(data.size() - at, size_t(m_random() % 300 + 1));
            m_kept.insert(m_kept.end(), data.begin() + at, data.begin() + at + n);
            at += n;
            // Exactly the bytes of the buffer, so that a read past it is caught.
            auto piece = std::make_unique<unsigned char[]>(m_kept.size());
            std::copy(m_kept.begin(), m_kept.end(), piece.get());
            // The piece is what was left from the last call followed by the new bytes. Only the
            // used front is then erased, so an unfinished record grows until it can be decoded.
            const int used = m_decoder.DecodePackedData(piece.get(), int(m_kept.size()), nullptr);
            ASSERT_GE(used, 0);
            ASSERT_LE(used, int(m_kept.size()));
            m_kept.erase(m_kept.begin(), m_kept.begin() + used);
        }
    }
    // Nothing is kept here, because DecodePackedData2 must take each piece whole.
    void Bits(int format, const PackedBytes& data)
    {
        for (size_t at = 0; at < data.size();) {
            const size_t n = std::min(data.size() - at, size_t(m_random() % 300 + 1));
            auto piece = std::make_unique<unsigned char[]>(n);
            std::copy(data.begin() + at, data.begin() + at + n, piece.get());
            ASSERT_EQ(m_decoder.DecodePackedData2(format, piece.get(), int(n), nullptr), int(n));
            at += n;
        }
    }

private:
    COmnitraceDataDecoder& m_decoder;
    std::mt19937& m_random;
    // Lasts from one Chars call to the next, so the remains of a damaged stream come before
    // whatever is fed afterwards.
    PackedBytes m_kept;
};

PackedBytes RandomBytes(std::mt19937& random, size_t count)
{
    PackedBytes bytes(count);
    for (auto& b : bytes)
        b = static_cast<unsigned char>(random());
    return bytes;
}

// A valid stream, then damaged: cut, bytes changed, bytes dropped.
PackedBytes Damaged(std::mt19937& random, PackedBytes stream)
{
    // Up to 5 edits; with 0 the stream stays as it was built.
    const int edits = int(random() % 6);
    // A cut at position 0 empties the stream, and the modulo below would then divide by zero, so
    // the loop stops there.
    for (int i = 0; i < edits && !stream.empty(); ++i) {
        const size_t at = random() % stream.size();
        switch (random() % 3) {
        case 0: stream.resize(at); break;
        case 1: stream[at] = static_cast<unsigned char>(random()); break;
        default: stream.erase(stream.begin() + long(at)); break;
        }
    }
    return stream;
}

// Valid as a sequence of records, not in what the entries say: the announced length is random and
// need not match the 0 to 7 data words that follow.
PackedBytes ValidBitStream(std::mt19937& random, bool v2)
{
    BitWriter w(v2);
    w.Filler();
    const int entries = int(random() % 20);
    for (int i = 0; i < entries; ++i) {
        // Version 1 streams use just two origins here, version 2 streams use five.
        const int origin = v2 ? int(random() % 5) : int(random() % 2);
        // A depth of 0 writes data with no entry open, which the decoder has to put up with too.
        const int depth = int(random() % 4);
        for (int d = 0; d < depth; ++d)
            w.Open(origin, d);
        w.Data(origin, 0x40000000u | uint32_t(random() % 0x800));
        for (unsigned n = random() % 8; n > 0; --n)
            w.Data(origin, uint32_t(random()));
        for (int d = depth - 1; d >= 0; --d)
            w.Close(origin, d);
        if (random() % 4 == 0)
            w.Filler();
    }
    return w.Finish();
}

PackedBytes ValidCharStream(std::mt19937& random)
{
    PackedBytes stream;
    const int records = int(random() % 10);
    for (int i = 0; i < records; ++i) {
        // The mask keeps the top three bits at 010, so the first word lies between 0x40000000 and
        // 0x5FFFFFFF.
        std::vector<uint32_t> words{0x40000000u | uint32_t(random() & 0x1FFFFFFF)};
        for (unsigned n = random() % 40; n > 0; --n)
            words.push_back(uint32_t(random()));
        Append(stream, CharRecord(random() & 0x3FFFFFFF, words));
    }
    return stream;
}

TEST(COmnitraceDataDecoderHostileInput, RandomAndDamagedStreamsNeverCrashAndDecodingResumes)
{
    ReportCapture report; // the report path runs too
    // A fixed seed gives the same 4000 rounds on each run, so the round named in a failure can be
    // reproduced.
    std::mt19937 random(20240517);
    const EChipType chips[] = {CHIP_MV210, CHIP_MV240, CHIP_MV220, CHIP_MV400};
    auto decoder = std::make_unique<COmnitraceDataDecoder>();
    for (int round = 0; round < 4000; ++round) {
        SCOPED_TRACE(round);
        // Belongs to one round, so the decoder must be given its address again each time; the
        // previous round's Sink is gone.
        Sink sink;
        decoder->ReInit();
        decoder->SetMessageFunc(&sink, &Sink::Receive);
        decoder->SetChipType(chips[random() % 4]);
        PieceFeeder feed(*decoder, random);
        const bool v2 = random() % 2 == 1;
        const int format = v2 ? COmnitraceDataDecoder::kFormatV2 : COmnitraceDataDecoder::kFormatV1;
        // About one round in three uses pure random bytes. The others damage a well-formed stream,
        // which gets deeper into the decoder before it goes wrong.
        const bool noise = random() % 3 == 0;

        feed.Chars(noise ? RandomBytes(random, random() % 4000) : Damaged(random, ValidCharStream(random)));
        feed.Bits(format, noise ? RandomBytes(random, random() % 4000) : Damaged(random, ValidBitStream(random, v2)));
        // An ASSERT inside the feeder leaves just the feeder's own function, so the failure has to
        // be looked for here to end the test.
        if (HasFailure())
            return;

        // Whatever came before, a header or a filler starts decoding again.
        decoder->SetChipType(CHIP_MV220);
        sink.pdus.clear();
        PackedBytes resume(8, 0x40); // ends any block being skipped
        Append(resume, CharRecord(1234, {0x40000001u, 0xCAFEF00Du}));
        feed.Chars(resume);
        // Looks for the record among whatever arrived, since bytes left over from the damaged
        // stream may still produce PDUs of their own.
        EXPECT_THAT(sink.pdus, Contains(Field(&Pdu::words, ElementsAre(0x40000001u, 0xCAFEF00Du))));

        sink.pdus.clear();
        BitWriter w(v2);
        w.Filler();
        w.Entry(CP, 0, 0x40000004u, {0x0BADCAFEu});
        feed.Bits(format, w.Finish());
        // WordRun of a record cut before the filler may complete an old entry as well.
        EXPECT_THAT(sink.pdus, Contains(Field(&Pdu::words, ElementsAre(0x40000004u, 0x0BADCAFEu))));
        if (HasFailure())
            return;
    }
}

TEST(COmnitraceDataDecoderHostileInput, BuildingBlocksStayInBoundsOnAnyInput)
{
    // A collector fed past its room starts over instead of shifting out of range.
    TagBitCollector collector;
    TagLogDataType record;
    // Forty bytes are 320 bits, five times the 64 the collector may hold, so it has to start over
    // several times without completing a record.
    for (int i = 0; i < 40; ++i) {
        const int type = COmnitraceDataDecoder::LogBitCollect(COmnitraceDataDecoder::kFormatV2, 0xFF, collector, record);
        EXPECT_EQ(type, COmnitraceDataDecoder::kTypeEnd);
        EXPECT_LE(collector.bitCount, 64);
    }
    // Every byte has a type and every type a size.
    for (int b = 0; b < 256; ++b) {
        for (int format : {0, 1}) {
            // The two helpers take their arguments in opposite order: byte then format here,
            // format then type in LogSizeDeterm. Both are integers, so a swap would compile.
            const int type = COmnitraceDataDecoder::LogFormatDeterm(static_cast<unsigned char>(b), format);
            EXPECT_TRUE(type == 0 || type == 255 || (type >= 1 && type <= 20)) << b;
            EXPECT_GE(COmnitraceDataDecoder::LogSizeDeterm(format, type), 9);
        }
    }
    // Warnings with codes or origins out of range write nothing and do not fail.
    COmnitraceDataDecoder::WarningInfoPrint(42, 3);
    // The three calls cover a bad code, a bad origin and both being negative. The check is simply
    // that each call returns.
    COmnitraceDataDecoder::WarningInfoPrint(5, 99);
    COmnitraceDataDecoder::WarningInfoPrint(-1, -1);
}

} // namespace
