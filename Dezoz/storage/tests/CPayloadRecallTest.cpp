// Payloads the bounded stores let go come back from the logs that hold them.
#include "GeneratedLogSupport.h"
#include "SampleDatabaseSupport.h"

#include "database/CASN1DataBank.h"
#include "database/CBankWrapper.h"
#include "database/CNVMDataBank.h"
#include "storage/CLogRecordReader.h"
#include "storage/CPayloadRecall.h"
#include "trace/decode/CMessageReaderEx.h"
#include "trace/message/CZIRKMessage.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using Payloads = std::map<uint64_t, std::string>;

// Renders messages [first, last] of the log as a viewer does.
void Render(const std::string& log, uint64_t first, uint64_t last)
{
    CLogRecordReader reader("PayloadRecallTest");
    ASSERT_TRUE(reader.OpenIndex(log));
    ASSERT_TRUE(reader.OpenLog(log));
    for (uint64_t number = first; number <= last; ++number) {
        std::shared_ptr<CZIRKMessage> message;
        ASSERT_EQ(reader.Read(number, message), CLogRecordReader::Result::ok) << number;
        CMessageReaderEx render(message);
        std::string text;
        render.GetDataStr(text);
    }
}

template <class Bank>
Payloads Held(Bank& bank, uint64_t first, uint64_t last)
{
    Payloads held;
    for (uint64_t number = first; number <= last; ++number)
        if (const auto pkg = bank.GetData(number))
            held[number] = pkg->name + ":" +
                           std::string(reinterpret_cast<const char*>(pkg->data.get()), static_cast<size_t>(pkg->length));
    return held;
}

class CPayloadRecallTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(zirktest::LoadSampleDatabase(ZIRK_PROGRAM_DIR));
        Reset();
    }
    void TearDown() override
    {
        Reset();
        CASN1DataBank::Instance().SetMaxBytes(CASN1DataBank::kDefaultMaxBytes);
        CNVMDataBank::Instance().SetMaxBytes(CNVMDataBank::kDefaultMaxBytes);
    }
    static void Reset()
    {
        CBankWrapper::SetPayloadSource(nullptr);
        CASN1DataBank::Instance().Clear();
        CNVMDataBank::Instance().Clear();
    }

    zirktest::TempDir m_dir;
};

// A finished log and a capture still being written after it: payloads of both, let go by a
// small bound, are rendered again on demand, the capture's also from records its index named
// only after the recall first read it.
TEST_F(CPayloadRecallTest, PayloadsLetGoAreRenderedAgainFromTheirLog)
{
    const std::string finished = m_dir / "finished.otr";
    const std::string capture = m_dir / "capture.otr";
    // The same options give the same messages: the reference holds what the capture will.
    const std::string reference = m_dir / "reference.otr";
    genlog::WriteLog(finished, genlog::Count(1500, 0));
    genlog::WriteLog(reference, genlog::Count(1500, 1500));

    // What the stores hold without a bound: the payloads to come back.
    Render(finished, 0, 1499);
    Render(reference, 1500, 2999);
    const Payloads asn1 = Held(CASN1DataBank::Instance(), 0, 3100);
    const Payloads nvm = Held(CNVMDataBank::Instance(), 0, 3100);
    ASSERT_GT(asn1.size(), 10u);
    ASSERT_GT(nvm.size(), 2u);
    const auto capturedFirst = asn1.lower_bound(1500);
    ASSERT_NE(capturedFirst, asn1.end());
    ASSERT_LT(capturedFirst->first, 2200u);
    ASSERT_GT(asn1.rbegin()->first, 2200u);

    // Again with a bound of a few payloads and the logs as the Logger names them: newest first.
    Reset();
    CASN1DataBank::Instance().SetMaxBytes(4096);
    CNVMDataBank::Instance().SetMaxBytes(4096);
    CBankWrapper::SetPayloadSource(
        std::make_shared<CPayloadRecall>([&] { return std::vector<std::string>{capture, finished}; }));
    CLogGenerator growing(genlog::Catalog(), genlog::Count(1500, 1500));
    std::string error;
    ASSERT_TRUE(growing.Begin(capture, error)) << error;
    ASSERT_TRUE(growing.Append(700, error)) << error;
    Render(finished, 0, 1499);
    Render(capture, 1500, 2199);
    // The recall opens the capture before the rest of it is written.
    const auto early = CASN1DataBank::Instance().GetData(capturedFirst->first);
    ASSERT_NE(early, nullptr);
    ASSERT_TRUE(growing.Append(800, error)) << error;
    Render(capture, 2200, 2999);
    EXPECT_LE(CASN1DataBank::Instance().Bytes(), 4096u);
    EXPECT_LT(CASN1DataBank::Instance().Count(), asn1.size() / 4);

    EXPECT_EQ(Held(CASN1DataBank::Instance(), 0, 3100), asn1);
    EXPECT_EQ(Held(CNVMDataBank::Instance(), 0, 3100), nvm);
    ASSERT_TRUE(growing.Finish(error)) << error;

    // After a clear nothing is rendered again: a new log's numbers start anew.
    CASN1DataBank::Instance().Clear();
    EXPECT_EQ(CASN1DataBank::Instance().GetData(capturedFirst->first), nullptr);
}

} // namespace
