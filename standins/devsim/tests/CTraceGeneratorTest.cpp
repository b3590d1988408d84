/*
 * Checks the messages CTraceGenerator makes up from a catalog: their layout, the effect of seed
 * and mix, and the audio tone. Tests that decode through CZIRKMessage first load the same chip's
 * database into CBankWrapper's instance 0, so that decoder and generator work from the same
 * definitions. Chips 100 and 0 are both used because their message headers differ, 4 bytes against
 * 8.
 */
#include "CTraceGenerator.h"
#include "DevsimTestSupport.h"
#include "database/CBankWrapper.h"
#include "trace/message/CZIRKMessage.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>

using namespace devsimtest;

namespace {

// Throws for an unknown name, so a misspelt case fails its test at once. The reference points into
// the catalog's entries, so the catalog has to outlive it.
const CSimCatalog::Entry& EntryNamed(const CSimCatalog& catalog, const std::string& name)
{
    for (const auto& e : catalog.Entries())
        if (e.record->Name == name)
            return e;
    throw std::runtime_error("no message " + name);
}

} // namespace

TEST(CTraceGeneratorTest, TheCoreReadsEveryGeneratedMessageAsTheDatabaseDefinesIt)
{
    // The core's own interpretation, over the same database the simulator plays.
    for (int chip : {100, 0}) {
        auto catalog = Catalog(chip);
        ASSERT_TRUE(catalog);
        ASSERT_EQ(static_cast<int>(catalog->Chip()), chip);
        // This has to come before the first CZIRKMessage of the round: the loop runs once per
        // chip, and the previous chip's database would otherwise still be loaded.
        ASSERT_NE(CBankWrapper::Instance(0)->LoadDataBase(Database(chip)), 0);
        ASSERT_EQ(static_cast<int>(CDataReader::Instance(0)->CheckDataFormat()), chip);

        CTraceGenerator generator(catalog, 11);
        std::string error;
        ASSERT_TRUE(generator.SetMix("all", error)) << error;
        std::set<std::string> seen;
        SimMessage m;
        for (int i = 0; i < 3000; ++i) {
            generator.Next(m);
            CZIRKMessage message(m.protocol, 1, 0, reinterpret_cast<unsigned char*>(m.data.data()),
                                 static_cast<int>(m.data.size()), 0, 1, m.logSource);
            const auto record = catalog->Tables().GetRecord(message.GetMsgId());
            ASSERT_TRUE(record) << "chip " << chip << ": id " << message.GetMsgId() << " is in the database";
            seen.insert(record->Name);
            EXPECT_EQ(message.GetHeaderLen(), chip == 0 ? 8 : 4);
            EXPECT_EQ(message.GetArgLen(), message.GetDataLen()) << record->Name;
        }
        // "all" leaves these four out. They can still be named in a mix, as the mix test does with
        // MV_READY.
        for (const char* name : {"MV_READY", "get_log_version", "set_log_ctrl_ok", "mv_assert_start"})
            EXPECT_EQ(seen.count(name), 0u) << name << " is sent only when asked for";
        EXPECT_GT(seen.size(), 30u) << "the mix covers the database";
    }
}

TEST(CTraceGeneratorTest, ArgumentsFitTheFormatText)
{
    // Whether text is null selects the check; its words are not compared. Rows with null need
    // exactly the given length, so the 0 for MV_READY means no arguments at all, while rows with a
    // text are checked for their string and ignore length.
    const struct {
        int chip;
        const char* name;
        size_t length; // of the arguments, 0 when the text decides
        const char* text;
    } cases[] = {
        {100, "serving_cell_meas", 20, nullptr},   // five numbers
        {100, "tx_power", 4, nullptr},              // %f; "%5.2f" takes nothing: the point ends it
        {100, "agc_state", 12, nullptr},            // %08X, %c and %o, four bytes each
        {100, "buffer_pointer", 12, nullptr},
        {100, "rrc_conn_request", 8, nullptr},      // an enumeration and a number
        {100, "plmn_selected", 0, "aligned"},       // two numbers, then a string from a multiple of 4
        {0, "plmn_selected", 0, "packed"},          // no alignment under the eight-byte header
        {100, "MV_READY", 0, nullptr},
        {100, "PHY_CFG_DUMP", 12, nullptr},         // a structure dump holds the whole PhyCfgParam_t
        {0, "PHY_CFG_DUMP", 12, nullptr},
    };
    for (const auto& c : cases) {
        auto catalog = Catalog(c.chip);
        CTraceGenerator generator(catalog, 5);
        const std::string args = generator.MakePayload(EntryNamed(*catalog, c.name));
        if (c.text == nullptr) {
            EXPECT_EQ(args.size(), c.length) << c.name;
            continue;
        }
        // Two numbers fill bytes 0 to 7. More than 9 bytes in total means the string has at least
        // one character besides its terminator.
        ASSERT_GT(args.size(), 9u) << c.name;
        EXPECT_EQ(args.back(), '\0') << "the string ends the arguments";
        // The search starts at byte 8 because the numbers before it may contain zero bytes
        // themselves.
        EXPECT_EQ(args.find('\0', 8), args.size() - 1) << "one string, from byte 8";
    }
    // The enumeration's value is one of its members.
    auto catalog = Catalog(100);
    CTraceGenerator generator(catalog, 9);
    CDatabaseTables::EnumMembers members;
    ASSERT_TRUE(catalog->Tables().GetEnumByName("EstCause_e", members));
    std::set<uint32_t> values;
    for (const auto& [name, value] : members)
        values.insert(value);
    // The enumeration is the first argument, hence the word at offset 0. Drawing 50 payloads from
    // one generator tries many values instead of one lucky one.
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(values.count(Word(generator.MakePayload(EntryNamed(*catalog, "rrc_conn_request")), 0)), 1u);
}

TEST(CTraceGeneratorTest, TheSameSeedGivesTheSameStream)
{
    auto catalog = Catalog(100);
    CTraceGenerator a(catalog, 42), b(catalog, 42), c(catalog, 43);
    SimMessage ma, mb, mc;
    int differences = 0;
    for (int i = 0; i < 500; ++i) {
        a.Next(ma);
        b.Next(mb);
        c.Next(mc);
        ASSERT_EQ(ma.data, mb.data) << i;
        // The comparison adds 0 or 1. Different seeds may still produce an equal message now and
        // then, so the test asks for more than 400 differences out of 500 instead of all.
        differences += ma.data != mc.data;
    }
    EXPECT_GT(differences, 400);
}

TEST(CTraceGeneratorTest, TheMixChoosesTheMessages)
{
    auto catalog = Catalog(100);
    CTraceGenerator generator(catalog, 1);
    std::string error;
    // A weight belongs to the whole selection, not to each message in it. PHY_MEAS shares 3 among
    // its five messages and MV_READY has 1, so MV_READY gets 1 in 4, or 1000 of 4000; with 3 for
    // each message it would be 1 in 16, or 250.
    ASSERT_TRUE(generator.SetMix("PHY_MEAS:3, MV_READY:1", error)) << error;
    std::map<std::string, int> counts;
    SimMessage m;
    for (int i = 0; i < 4000; ++i) {
        generator.Next(m);
        // The message id sits above the low 11 bits of the first word under the four-byte header,
        // so shifting by 11 gives the database key.
        counts[catalog->Tables().GetRecord(Word(m.data, 0) >> 11)->Name]++;
    }
    EXPECT_EQ(counts.size(), 6u) << "five PHY_MEAS messages and the one named";
    EXPECT_NEAR(counts["MV_READY"], 1000, 150) << "a quarter of the weight";

    // In order: nothing at all, an unknown name, a zero weight, a weight that is no number, a
    // negative one, and a trailing comma with no name after it.
    for (const char* bad : {"", "nothing-like-this", "trace:0", "trace:x", "trace:-1", "trace,"}) {
        EXPECT_FALSE(generator.SetMix(bad, error)) << bad;
        EXPECT_FALSE(error.empty());
    }
    generator.Next(m);
    const std::string name = catalog->Tables().GetRecord(Word(m.data, 0) >> 11)->Name;
    EXPECT_TRUE(name == "MV_READY" || catalog->Tables().GetRecord(Word(m.data, 0) >> 11)->Module == "PHY_MEAS")
        << "a refused mix leaves the mix as it was";
}

// The audio messages come only when named or with a tone; with one they carry a sine that runs
// on from message to message.
TEST(CTraceGeneratorTest, AToneBringsTheAudioMessages)
{
    for (int chip : {100, 0}) {
        auto catalog = Catalog(chip);
        ASSERT_NE(CBankWrapper::Instance(0)->LoadDataBase(Database(chip)), 0);
        // The core finds the message id, whichever header the chip uses, and the catalog entry for
        // that id says whether the message is audio.
        auto isAudio = [&](const SimMessage& m) {
            CZIRKMessage message(m.protocol, 1, 0, reinterpret_cast<unsigned char*>(const_cast<char*>(m.data.data())),
                                 static_cast<int>(m.data.size()), 0, 1, m.logSource);
            const auto record = catalog->Tables().GetRecord(message.GetMsgId());
            return record && catalog->Find(record->MsgId)->audio;
        };
        CTraceGenerator generator(catalog, 7);
        std::string error;
        ASSERT_TRUE(generator.SetMix("all", error)) << error;
        SimMessage m;
        for (int i = 0; i < 2000; ++i) {
            generator.Next(m);
            ASSERT_FALSE(isAudio(m)) << "chip " << chip << ": no audio message without a tone";
        }

        // At 16000 samples a second, 8000 Hz is the highest frequency that can be represented, and
        // 8001 is the first whole value above it.
        EXPECT_FALSE(generator.SetAudioTone(8001, error));
        ASSERT_TRUE(generator.SetAudioTone(440, error)) << error;
        ASSERT_TRUE(generator.SetMix("trace", error)) << error; // the tone stays
        std::vector<int16_t> wave;
        int audio = 0;
        for (int i = 0; i < 2000; ++i) {
            generator.Next(m);
            if (!isAudio(m))
                continue;
            ++audio;
            const size_t header = chip == 0 ? 8 : 4;
            // 160 samples of two bytes make 320, which is 10 ms of sound at 16 kHz.
            ASSERT_EQ(m.data.size(), header + 320) << "160 samples of 16 bits";
            // Samples are stored low byte first. Those of successive audio messages go into one
            // wave, leaving out the trace messages between them, so a jump where two messages meet
            // becomes visible.
            for (size_t at = header; at < m.data.size(); at += 2)
                wave.push_back(static_cast<int16_t>(static_cast<uint8_t>(m.data[at]) | static_cast<uint8_t>(m.data[at + 1]) << 8));
        }
        EXPECT_NEAR(audio, 1000, 150) << "as heavy as the rest of the mix";
        // A 440 Hz sine at 16 kHz: 880 sign changes a second, no step between two samples
        // larger than the steepest slope allows, also where one message meets the next.
        int crossings = 0;
        int16_t peak = 0;
        for (size_t i = 1; i < wave.size(); ++i) {
            crossings += (wave[i - 1] < 0) != (wave[i] < 0);
            peak = std::max(peak, wave[i]);
            // The steepest slope of the sine is 16384 * 2 * pi * 440 / 16000, about 2831 per
            // sample; the limit adds one for rounding.
            ASSERT_LE(std::abs(wave[i] - wave[i - 1]), 2832) << "sample " << i;
        }
        const double seconds = static_cast<double>(wave.size()) / 16000;
        // A sine changes sign twice per period, so 440 Hz gives 880. About 1000 messages make some
        // 10 seconds, or 8800 changes, which keeps the error from a cut period at either end
        // small.
        EXPECT_NEAR(crossings / seconds, 880, 5);
        EXPECT_NEAR(peak, 16384, 10);

        // A tone of 0 is accepted and switches the audio off, while the "trace" mix stays in
        // force.
        ASSERT_TRUE(generator.SetAudioTone(0, error));
        for (int i = 0; i < 500; ++i) {
            generator.Next(m);
            ASSERT_FALSE(isAudio(m)) << "the tone is off again";
        }
    }
}
