// A record's bytes against the message built from them: the early look must agree with the
// message reader, or a reader that refuses records by their bytes would lose rows.
#include "RenderTestSupport.h"

#include "platform/CArchiveException.h"
#include "trace/decode/CMessageReaderEx.h"
#include "trace/decode/CRecordPeek.h"

#include <gtest/gtest.h>

namespace peektest {

using rendertest::Def;
using tracetest::Bytes;

// PeekDefs defines the first four ids and leaves kUnknownId out, so a record with that id finds no
// definition to take a level from.
constexpr uint32_t kInfoId = 0x41, kSigId = 0x42, kErrorId = 0x43, kPollId = 0x44, kUnknownId = 0x99;

std::vector<Def> PeekDefs()
{
    return {
        {kInfoId, "MM", "INFO_MSG", "MVTEL_TRACE(\"info\");", "P_INFO"},
        {kSigId, "MM", "SIG_MSG", "MVTEL_TRACE(\"sig\");", "P_SIG"},
        {kErrorId, "MM", "ERROR_MSG", "MVTEL_TRACE(\"error\");", "P_ERROR"},
        {kPollId, "PHY_POLL", "phy_stats", "MVTEL_DUMP_POLLING(\"PHY statistics\")", "P_WARNING"},
    };
}

// Omnitrace data of the chip family: the id, then (chip type 0) a word whose bits 16 to 19
// are the header's own level.
std::string OmniData(int chip, uint32_t id, unsigned headerLevel, size_t size = 12)
{
    // The chip decides the layout: with kSigId, CHIP_MV210 gets the word 0x42 followed by the
    // level word, while the other chips get the single word 0x42 << 11 = 0x21000 and headerLevel
    // goes unused.
    Bytes b;
    if (chip == CHIP_MV210)
        b.U32(id).U32(uint32_t{headerLevel} << 16);
    else
        b.U32(id << 11);
    std::string data = b.Str();
    // Pads with 0x11 or cuts. At size 6 a CHIP_MV210 record keeps its id but only half of the
    // level word, and the other chips keep their one word plus two filler bytes.
    data.resize(size, '\x11');
    return data;
}

struct Case {
    const char* name;
    int device;
    uint32_t word; // protocol | flag << 16
    std::string data;
};

// Takes the length field from the data itself, so a record built here never claims more or fewer
// bytes than it carries.
std::string RecordOf(const Case& c, uint64_t number)
{
    tracetest::RecordFields f;
    f.device = c.device;
    f.length = static_cast<uint32_t>(c.data.size());
    f.data = c.data;
    f.word = c.word;
    f.number = number;
    return tracetest::Record(f);
}

} // namespace peektest

using namespace peektest;

TEST(CRecordPeekTest, TellsTheReadersLevelFromTheBytesAlone)
{
    rendertest::TestDb db;
    // The definitions and the records are built for the same chip in each round, because the id
    // sits at a different place in the word for each layout.
    for (int chip : {int{CHIP_MV210}, 100, 200}) {
        db.Load(chip, PeekDefs());
        const uint32_t omni = CZIRKMessage::PROTOCOL_OMNITRACE;
        // No expected level is written down: the message reader's answer is the measure. The
        // three-byte case gives its length explicitly, since a plain literal would end at its
        // first zero byte.
        const Case cases[] = {
            {"info", 0, omni, OmniData(chip, kInfoId, 5)},
            {"sig", 1, omni, OmniData(chip, kSigId, 0)},
            {"error", 2, omni, OmniData(chip, kErrorId, 3)},
            {"polling segment", 0, omni, OmniData(chip, kPollId, 1)},
            {"undefined id, header level 4", 0, omni, OmniData(chip, kUnknownId, 4)},
            {"undefined id, header level 2", 0, omni, OmniData(chip, kUnknownId, 2)},
            {"three bytes", 0, omni, std::string("\x42\x00\x00", 3)},
            {"six bytes", 0, omni, OmniData(chip, kSigId, 4, 6)},
            {"flagged", 0, omni | 1u << 16, OmniData(chip, kSigId, 4)},
            {"device 3 reads as device 0", 3, omni, OmniData(chip, kSigId, 4)},
            {"no device", -1, omni, OmniData(chip, kSigId, 4)},
            {"text", 0, CZIRKMessage::PROTOCOL_TEXT, "+CSQ: 21,99"},
            {"RAM dump", 0, CZIRKMessage::PROTOCOL_RAMDUMP, OmniData(chip, kSigId, 4)},
            {"another protocol", 0, 7, OmniData(chip, kSigId, 4)},
        };
        // The records lie end to end in one stream, so a peek that took the wrong number of bytes
        // would also spoil the cases after it.
        std::string bytes;
        uint64_t number = 100;
        for (const Case& c : cases)
            bytes += RecordOf(c, number++);
        tracetest::RecordReader messages(bytes);
        // A second reader over the same bytes, with a position of its own, lets both sides step
        // through the records in parallel.
        tracetest::RecordReader peeks(bytes);
        // One peek and one reader serve the whole list, so anything left over from an earlier
        // record would show in a later case.
        CRecordPeek peek;
        CMessageReaderEx reader;
        for (const Case& c : cases) {
            const std::string context = "chip " + std::to_string(chip) + ", " + c.name;
            bool sound = false;
            const auto message = messages.Next(sound);
            peek.Read(peeks.Archive());
            EXPECT_EQ(peeks.Archive().Tell(), messages.Archive().Tell()) << context;
            EXPECT_EQ(peek.Sound(), sound) << context;
            // This is the device as stored in the record, so 3 and -1 are compared as they stand.
            EXPECT_EQ(peek.Device(), message->GetStoredDevice()) << context;
            EXPECT_EQ(peek.Protocol(), message->GetProtocol()) << context;
            EXPECT_EQ(peek.Flag(), message->GetFlag()) << context;
            EXPECT_EQ(peek.Number(), message->GetMessageNumber()) << context;
            reader.SetMessage(message);
            // The peek has had only the record's bytes, while the reader was given the built
            // message just before.
            EXPECT_EQ(peek.ReaderDebugLevel(), reader.GetDebugLevel()) << context;
            reader.InitParams();
        }
    }
}

// The five records alternate between sound and unsound ones, and one message takes the sound ones
// in turn.
TEST(CRecordPeekTest, LoadsTheMessageSerializeWouldLoad)
{
    tracetest::RecordFields big;
    // An Omnitrace record of 3000 bytes is read whole but answers unsound, as the empty one does.
    big.length = 3000;
    big.data.assign(3000, '\x5A');
    big.word = CZIRKMessage::PROTOCOL_OMNITRACE;
    tracetest::RecordFields none; // length 0
    // Longer than the test archive's read-ahead of 4 KiB: copied rather than looked at in place.
    const std::string longText(5000, 'L');
    const std::string bytes = RecordOf({"small", 1, CZIRKMessage::PROTOCOL_OMNITRACE, "abcdefgh"}, 7) +
                              tracetest::Record(big) + tracetest::Record(none) +
                              RecordOf({"long", 2, CZIRKMessage::PROTOCOL_TEXT, longText}, 8) +
                              RecordOf({"again", 2, CZIRKMessage::PROTOCOL_TEXT, "xy"}, 9);
    tracetest::RecordReader messages(bytes);
    tracetest::RecordReader peeks(bytes);
    CRecordPeek peek;
    CZIRKMessage loaded; // loaded again and again, as the saved-log reading does
    for (int i = 0; i < 5; ++i) {
        bool sound = false;
        const auto expected = messages.Next(sound);
        peek.Read(peeks.Archive());
        EXPECT_EQ(peeks.Archive().Tell(), messages.Archive().Tell()) << i;
        // LoadInto comes before the next Read, which moves the peek on to another record. Its
        // answer must match what the message reader said of the same record.
        EXPECT_EQ(peek.LoadInto(loaded), sound) << i;
        // For the unsound records only the position and the answer are compared, not the content
        // of the message.
        if (!sound)
            continue;
        EXPECT_EQ(loaded.GetDataLength(), expected->GetDataLength()) << i;
        // Built with an explicit length, because data may hold zero bytes. The last record has 2
        // bytes after one of 5000, so a stale length or stale text would show here.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(loaded.GetRawData()), loaded.GetDataLength()),
                  std::string(reinterpret_cast<const char*>(expected->GetRawData()), expected->GetDataLength()))
            << i;
        EXPECT_EQ(loaded.GetMessageNumber(), expected->GetMessageNumber()) << i;
        EXPECT_EQ(loaded.GetProtocol(), expected->GetProtocol()) << i;
        EXPECT_EQ(loaded.GetTargetTs(), expected->GetTargetTs()) << i;
    }
}

TEST(CRecordPeekTest, ARecordCutByTheEndOfTheFileThrows)
{
    const std::string whole = RecordOf({"sig", 0, CZIRKMessage::PROTOCOL_OMNITRACE, "abcdefgh"}, 1);
    // The whole record has 28 + 8 + 21 = 57 bytes, so the cuts fall in the head (10), after two
    // data bytes (30) and three bytes before the end of the tail (54).
    for (size_t cut : {size_t{10}, size_t{30}, whole.size() - 3}) {
        tracetest::RecordReader peeks(whole.substr(0, cut));
        CRecordPeek peek;
        try {
            peek.Read(peeks.Archive());
            // Reached only when Read returns normally, which would mean that a partial record was
            // accepted.
            ADD_FAILURE() << "no exception at " << cut;
        } catch (const CArchiveException& e) {
            EXPECT_EQ(e.GetCause(), CArchiveException::endOfFile) << cut;
        }
    }
}
