// The exception-information dump: dumps written by make_except_dump.py from the layout, typed
// records decoded with the sample database's FlashDumpEnums_e and structures.
#include "DumpTestSupport.h"
#include "SueTestSupport.h"
#include "dump/CExceptInfoController.h"
#include "dump/CExceptInfoDecoder.h"
#include "dump/CSueStructLines.h"

#include "Sue/CSueDocument.h"
#include "database/CBankWrapper.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>

using namespace std::chrono_literals;

namespace {

// Writes the dump (and, with omnitracePath, python's omnitrace parts) of a description.
void MakeExceptDump(const std::string& path, const std::string& json, const std::string& omnitracePath = {})
{
    // A fatal assertion in this helper returns from the helper alone. The calling test goes on, so
    // a failed script shows up there again as a dump that is missing or cannot be opened.
    ProcessRequest request;
    request.argv = {ZIRK_PYTHON, std::string(ZIRK_CORE_TEST_DIR) + "/dump/make_except_dump.py", path};
    if (!omnitracePath.empty())
        request.argv.push_back(omnitracePath);
    request.stdinData = json;
    const ProcessResult result = CProcessRunner::Run(request);
    ASSERT_TRUE(result.Succeeded()) << result.err << result.error;
}

// Writes the dumps of several descriptions in one run.
void MakeExceptDumps(const std::vector<std::pair<std::string, std::string>>& files)
{
    std::string list;
    // The opening brace of the description is cut off and a new one with the output path is put in
    // front, so {"sections": []} becomes {"out":"<path>","sections": []}. A description must
    // therefore start with its brace, without a blank before it, and hold at least one member. The
    // path goes in unescaped.
    for (const auto& [path, json] : files)
        list += std::string(list.empty() ? "[" : ",") + "{\"out\":\"" + path + "\"," + json.substr(1);
    ProcessRequest request;
    request.argv = {ZIRK_PYTHON, std::string(ZIRK_CORE_TEST_DIR) + "/dump/make_except_dump.py"};
    // Only the closing bracket is added here. The opening one comes with the first file, so an
    // empty list would not give valid JSON.
    request.stdinData = list + "]";
    const ProcessResult result = CProcessRunner::Run(request);
    ASSERT_TRUE(result.Succeeded()) << result.err << result.error;
}

// Hex text of consecutive byte values starting at first. Values wrap after 255, so Bytes(3, 0xFE)
// gives "feff00".
std::string Bytes(size_t count, int first = 0)
{
    std::string hex;
    for (size_t i = 0; i < count; ++i)
    {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", (first + int(i)) & 0xFF);
        hex += pair;
    }
    return hex;
}

// The structure pane's document over the library's own data manager: what the pane shows.
std::string PaneText(const std::string& structName, const std::string& hex)
{
    std::vector<uint8_t> data;
    // Two digits make one byte. A single digit left over at the end is dropped.
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        data.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    CSueDocument pane(CSueDataManager::Instance());
    pane.OpenStructName(structName, data.data(), static_cast<int>(data.size()));
    std::string text;
    for (const std::string& line : pane.TextLines())
        text += line + "\n";
    // An empty pane is reported here, because a wrong structure name would otherwise make the
    // expected text shorter without saying why.
    EXPECT_FALSE(text.empty()) << structName;
    return text;
}

class ExceptInfoDecoderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        suetest::LoadSampleDatabase("DB/reports.txt");
        // The decoder needs this enumeration to name the record types, so a database without it
        // stops the test in SetUp, before its body runs.
        ASSERT_TRUE(CBankWrapper::Instance(0)->GetEnumByName(CExceptInfoDecoder::kEnumName, m_enums));
    }

    CExceptInfoDecoder::Result Decode(const std::string& json)
    {
        return DecodeAll({json}).front();
    }
    // Each description's dump, written in one run, decoded.
    std::vector<CExceptInfoDecoder::Result> DecodeAll(const std::vector<std::string>& jsons)
    {
        std::vector<std::pair<std::string, std::string>> files;
        // The number in the name is the count of files before this one is added, so the first dump
        // is except0.bin. Results come back in the order of the descriptions, which lets the tests
        // match them to their cases by index.
        for (const std::string& json : jsons)
            files.emplace_back(m_dir / ("except" + std::to_string(files.size()) + ".bin"), json);
        MakeExceptDumps(files);
        std::vector<CExceptInfoDecoder::Result> results;
        // One formatter serves the whole batch, so lines left over from one dump would show up in
        // the text of the next.
        CSueStructLines lines;
        for (const auto& file : files)
            results.push_back(CExceptInfoController::Run(file.first, m_enums, lines));
        return results;
    }

    zirktest::TempDir m_dir;
    CExceptInfoDecoder::Enums m_enums;
};

// The key information of a dump whose sections lie at 512, 640 and 768.
std::string Key(const std::string& extra = {})
{
    // The extra text lands inside the "key" object, behind "cust", so it has to begin with a
    // comma.
    return R"({"id": 4, "key": {"mode": 1, "phy": [512, 40], "ps": [640, 60], "cust": [768, 40])" + extra + "}}";
}

TEST_F(ExceptInfoDecoderTest, DecodesEverySectionRawAndTyped)
{
    // Each typed record gets its own range of byte values, from 0x40, 0x50 and 0x60, so a record
    // decoded from another section's data gives a different pane text.
    const std::string phy = Bytes(16, 0x40), ps = Bytes(8, 0x50), cust = Bytes(8, 0x60);
    const std::string json = R"({"sections": [
        {"at": 0, "mask": 5, "slots": [)" + Key() + R"(,
            {"id": 4660, "hex": "ffff", "declared": 9999},
            {"id": 5, "hex": ")" + Bytes(17) + R"("}]},
        {"at": 512, "mask": 1, "slots": [{"id": 16, "hex": ")" + phy + R"("}]},
        {"at": 640, "mask": 3, "slots": [{"id": 20, "hex": ")" + ps + R"("}, {"id": 36, "hex": "01"}]},
        {"at": 768, "mask": 3, "slots": [{"id": 28, "hex": "02"}, {"id": 24, "hex": ")" + cust + R"("}]}]})";
    // Mask 5 is binary 101, so slots 0 and 2 count and slot 1, with its declared length of 9999,
    // must leave no trace. Typed ids are four times the type number, as with 36, which is reported
    // as 9. Id 5 is shown as raw hex instead, and its 17 bytes prove the line break after sixteen.
    const CExceptInfoDecoder::Result result = Decode(json);
    ASSERT_TRUE(result.message.empty()) << result.message;
    EXPECT_TRUE(result.failure.empty()) << result.failure;

    // The expected key record is 164 zero bytes with only the given fields filled in. A byte takes
    // two hex digits, hence the factor 2 on positions and lengths. Values are stored low byte
    // first: 512 is 0x0200 and becomes 0002, 40 is 0x28 and becomes 2800.
    std::string key(164 * 2, '0');
    key.replace(6 * 2, 2, "01");
    key.replace(24 * 2, 8, "00022800"); // phy 512, 40
    key.replace(28 * 2, 8, "80023c00"); // ps 640, 60
    key.replace(36 * 2, 8, "00032800"); // cust 768, 40
    const std::string expected =
        "PLAT:\n" + PaneText("PLAT_MvExcepKeyInfoStore", key) + "\n" +
        "00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F\n10\n" + // slot 1's bit is clear: skipped
        "PHY:\n" + PaneText("PHY_MvPhyExcepState", phy) + "\n" +             // 0x0010: type 4
        "PS:\n" + PaneText("PS_MvPsExcepState", ps) + "\n" + "Can't find the struct's def : 9\n" +
        "CUST:\n" + "Invalid struct name : FLASH_DUMP_RESERVED\n" + PaneText("CUST_MvCustExcepInfo", cust) + "\n";
    // The whole text is compared, so headings, blank lines and the order of the sections count
    // too. An unknown type and a reserved one each give a line of their own and do not stop the
    // slots after them.
    EXPECT_EQ(result.text, expected);
    EXPECT_FALSE(result.askOmnitrace); // flag 0 asks nothing
    // The result also carries the key record as stored, which a later save works from. Bytes 24
    // and 25 are the PHY offset 512, low byte first.
    EXPECT_EQ(result.key.bytes[24], 0x00);
    EXPECT_EQ(result.key.bytes[25], 0x02);
}

TEST_F(ExceptInfoDecoderTest, AMissingPhyOrPsSectionEndsWithItsBoxAndNoText)
{
    // A zero length and a zero offset both count as missing. The first case has a usable PS entry,
    // which does not help because PHY is asked for first. The second has a readable PHY section
    // with an empty mask, so the decoder gets as far as PS.
    const struct {
        const char* key;
        const char* message;
    } cases[] = {
        {R"({"id": 4, "key": {"phy": [512, 0], "ps": [640, 8]}})", "Can't get phy dump offset info!"},
        {R"({"id": 4, "key": {"phy": [512, 8], "ps": [0, 8]}})", "Can't get ps dump offset info!"},
    };
    std::vector<std::string> jsons;
    for (const auto& c : cases)
        jsons.push_back(std::string(R"({"size": 1024, "sections": [{"at": 0, "mask": 1, "slots": [)") + c.key +
                        R"(]}, {"at": 512, "mask": 0, "slots": []}]})");
    const std::vector<CExceptInfoDecoder::Result> results = DecodeAll(jsons);
    for (size_t i = 0; i < results.size(); ++i) {
        EXPECT_EQ(results[i].message, cases[i].message);
        // The PLAT section was readable in both dumps, yet its text is given up together with the
        // rest.
        EXPECT_EQ(results[i].text, "");
    }
}

TEST_F(ExceptInfoDecoderTest, WithoutTheEnumerationNothingIsDecoded)
{
    CSueStructLines lines;
    // The dump is empty here as well. That the message names the enumeration shows that it is
    // checked before the data.
    const CExceptInfoDecoder::Result result = CExceptInfoDecoder::Decode({}, {}, lines);
    EXPECT_EQ(result.message, "Can't find enum 'FlashDumpEnums_e', check it please!");
    // With the enumeration present, the absent file is the only reason left for Run to fail.
    CExceptInfoDecoder::Enums enums = m_enums;
    EXPECT_EQ(CExceptInfoController::Run(m_dir / "none.bin", enums, lines).message,
              "Can't open file " + (m_dir / "none.bin"));
}

// A cut file, and lengths or offsets past its end: decoded up to what is whole, then a FAILED
// block naming the section and what ran past the end (clean under AddressSanitizer).
TEST_F(ExceptInfoDecoderTest, HostileLengthsEndInAFailedBlockAfterWhatIsWhole)
{
    const std::string plat = R"({"at": 0, "mask": 3, "slots": [)" + Key() + R"(, {"id": 5, "hex": "aabb"}]})";
    // A section is a 2-byte mask, then a 4-byte header and the data for each slot. With sixteen
    // empty slots, header 4 covers bytes 18 to 21 and a cut at 20 splits it. Data of slot 0 starts
    // at 2 + 4 = 6. In the last case it starts at 512 + 6 = 518 and needs two bytes, but a cut at
    // 519 leaves one.
    const struct {
        std::string json;
        const char* whole;  // the text before the FAILED block
        const char* reason; // in the block
    } cases[] = {
        {R"({"sections": []})", "PLAT:\n", "PLAT section: the presence mask (2 bytes at offset 0)"},
        {R"({"sections": [{"at": 0, "mask": 65535, "slots": [)" + std::string(15, ' ') + R"({"id": 5, "hex": ""}]}], "cut": 20})",
         "PLAT:\n", "PLAT section: slot header 4"},
        {R"({"sections": [{"at": 0, "mask": 1, "slots": [{"id": 5, "hex": "00", "declared": 65535}]}]})", "PLAT:\n",
         "PLAT section: the data of slot 0 (65535 bytes at offset 6)"},
        {R"({"sections": [)" + plat + "]}", "AA BB\nPHY:\n", "PHY section: the presence mask (2 bytes at offset 512)"},
        {R"({"sections": [)" + plat + R"(, {"at": 512, "mask": 1, "slots": [{"id": 5, "hex": "ccdd"}]}], "cut": 519})",
         "AA BB\nPHY:\n", "PHY section: the data of slot 0 (2 bytes at offset 518)"},
    };
    std::vector<std::string> jsons;
    for (const auto& c : cases) {
        // The run of fifteen blanks in the table is a placeholder. It is swapped for fifteen empty
        // slots, which with the one already there match the sixteen bits of mask 65535.
        std::string json = c.json;
        if (json.find(std::string(15, ' ')) != std::string::npos) // sixteen slots, fifteen empty
            json.replace(json.find(std::string(15, ' ')), 15, [] {
                std::string slots;
                for (int i = 0; i < 15; ++i)
                    slots += R"({"id": 5, "hex": ""},)";
                return slots;
            }());
        jsons.push_back(json);
    }
    const std::vector<CExceptInfoDecoder::Result> results = DecodeAll(jsons);
    for (size_t i = 0; i < results.size(); ++i) {
        const auto& c = cases[i];
        const CExceptInfoDecoder::Result& result = results[i];
        SCOPED_TRACE(c.reason);
        // A damaged dump is told in the text and in failure. The message stays empty, unlike with
        // a missing PHY or PS entry.
        EXPECT_TRUE(result.message.empty());
        const size_t failed = result.text.find("\nFAILED!!!\nOpen except info file failed, ");
        // This has to be fatal, since the position is used to cut the text just below.
        ASSERT_NE(failed, std::string::npos) << result.text;
        // Text decoded before the fault must stand directly in front of the block, so nothing half
        // read may slip in between.
        EXPECT_TRUE(result.text.substr(0, failed).ends_with(c.whole)) << result.text;
        EXPECT_NE(result.failure.find(c.reason), std::string::npos) << result.failure;
        EXPECT_NE(result.failure.find("runs past the end of the file"), std::string::npos);
    }
}

// Saves to the test from the controller's workers.
class ExceptPosts {
public:
    // The lock is released before the wake-up, so the waiting thread does not run straight into a
    // held mutex.
    void Push(uint64_t value)
    {
        {
            std::lock_guard lock(m_mutex);
            m_queue.push_back(value);
        }
        m_cond.notify_all();
    }
    // Values are queued, so a post made before this call is not lost. The wait is limited to 20
    // seconds, and a callback that never comes fails the test instead of hanging it.
    uint64_t Next()
    {
        std::unique_lock lock(m_mutex);
        EXPECT_TRUE(m_cond.wait_for(lock, 20s, [this] { return !m_queue.empty(); }));
        // The failed expectation above does not return, and front on an empty deque is undefined.
        // The all-ones value stands for "nothing came".
        if (m_queue.empty())
            return ~0ull;
        const uint64_t value = m_queue.front();
        m_queue.pop_front();
        return value;
    }

private:
    // Guards m_queue, which worker threads fill and the test thread empties.
    std::mutex m_mutex;
    std::condition_variable m_cond;
    std::deque<uint64_t> m_queue;
};

TEST_F(ExceptInfoDecoderTest, SavedOmnitraceDataEqualsPythonsTwoParts)
{
    // The area: 300 bytes from 1024, written up to 1124; a mask of two bits and their words first.
    const std::string json = R"({"sections": [{"at": 0, "mask": 1, "slots": [)" +
                             Key(R"(, "omnitrace": 1, "start": 1024, "pos": 1124, "length": 300)") +
                             R"(]}, {"at": 512, "mask": 0, "slots": []}, {"at": 640, "mask": 0, "slots": []}],
        "bytes": [[1024, "0500aaaaaaaabbbbbbbb)" + Bytes(100, 7) + R"("], [1124, ")" + Bytes(250, 99) + R"("]]})";
    // The first run of bytes is 10 + 100 long and ends at 1134, ten bytes past the write position
    // where the second begins. The second ends at 1374, beyond the area's end at 1324. A save with
    // wrong bounds would thus pick up other bytes or another length.
    const std::string dump = m_dir / "omni.bin", expected = m_dir / "python-omni.bin";
    MakeExceptDump(dump, json, expected);

    // Declared before the controller and so destroyed after it, because the callbacks of the
    // controller refer to it.
    ExceptPosts posts;
    CExceptInfoController controller(
        [this](CExceptInfoDecoder::Enums& enums) {
            enums = m_enums;
            return true;
        },
        [&](uint64_t request) { posts.Push(request); }, [&] { posts.Push(0); });
    // Start only hands the dump to a worker. The number posted later is the ticket with which
    // TakeResult fetches the outcome.
    ASSERT_TRUE(controller.Start(dump));
    const uint64_t request = posts.Next();
    std::optional<CExceptInfoDecoder::Result> result = controller.TakeResult(request);
    ASSERT_TRUE(result);
    ASSERT_TRUE(result->askOmnitrace) << result->text;
    EXPECT_EQ(result->text.find("FAILED"), std::string::npos);

    const std::string saved = m_dir / "saved.bin";
    controller.StartSave(dump, result->key, saved);
    // The save callback posts 0, so a stray decode post would not pass for the end of the save.
    EXPECT_EQ(posts.Next(), 0u);
    CExceptInfoController::SaveOutcome outcome;
    ASSERT_TRUE(controller.TakeSaved(outcome));
    EXPECT_TRUE(outcome.saved) << outcome.error;
    EXPECT_EQ(zirktest::ReadFile(saved).size(), 300u);
    EXPECT_EQ(zirktest::ReadFile(saved), zirktest::ReadFile(expected));

    // Lengths past the dump's end: nothing is written, the box says why.
    CExceptInfoDecoder::KeyInfo hostile = result->key;
    // Only these two bytes of a working key change, so the refusal can come from nothing else.
    // Save is called directly and returns its outcome without a post.
    hostile.bytes[18] = 0xFF;
    hostile.bytes[19] = 0xFF;
    const CExceptInfoController::SaveOutcome refused = CExceptInfoController::Save(dump, hostile, m_dir / "no.bin");
    EXPECT_FALSE(refused.saved);
    EXPECT_NE(refused.error.find("first part"), std::string::npos) << refused.error;
    EXPECT_FALSE(std::filesystem::exists(m_dir / "no.bin"));
}

TEST_F(ExceptInfoDecoderTest, ANewerPathSupersedesTheDecodeInFlight)
{
    const std::string good = m_dir / "good.bin";
    MakeExceptDump(good, R"({"sections": [{"at": 0, "mask": 1, "slots": [)" + Key() +
                             R"(]}, {"at": 512, "mask": 0, "slots": []}, {"at": 640, "mask": 0, "slots": []}]})");
    std::mutex gate;
    // The gate is shut before the controller exists, so the first decode cannot get past fetching
    // the enumeration while newer paths are handed in.
    std::unique_lock hold(gate);
    ExceptPosts posts;
    int fetched = 0;
    CExceptInfoController controller(
        [&](CExceptInfoDecoder::Enums& enums) {
            const std::lock_guard wait(gate); // the first decode waits here
            ++fetched;
            enums = m_enums;
            return true;
        },
        [&](uint64_t request) { posts.Push(request); }, [] {});
    ASSERT_TRUE(controller.Start(m_dir / "missing.bin"));
    ASSERT_TRUE(controller.Start(good));
    // An empty path is turned down and does not supersede anything: the good dump is still
    // delivered below.
    EXPECT_FALSE(controller.Start(""));
    hold.unlock();
    uint64_t request = posts.Next();
    std::optional<CExceptInfoDecoder::Result> result = controller.TakeResult(request);
    // Whether the superseded run posts at all is left open. If it does, its ticket yields no
    // result and the next post is the one that counts.
    if (!result) // the first run's post: superseded, nothing to show
        result = controller.TakeResult(posts.Next());
    ASSERT_TRUE(result);
    // Had the missing file's result come through, its "Can't open file" message would show here.
    EXPECT_TRUE(result->message.empty()) << result->message;
    EXPECT_TRUE(result->text.starts_with("PLAT:\n")) << result->text;
    EXPECT_EQ(fetched, 1); // fetched once, kept
}

} // namespace
