#include "BlockingTshark.h"
#include "CallflowTestSupport.h"
#include "core/CCallflowDecoder.h"
#include "core/CXMLAdapter.h"
#include "database/CBankWrapper.h"

#include <gtest/gtest.h>

using namespace cftest;

namespace {

// The frame's side: takes each decoded text as the frame does.
class PaneDouble : public FrameMessages {
public:
    void OnDecodedText(uint64_t request) override
    {
        std::string text;
        if (m_decoder->TakeResult(request, text))
            m_shown.push_back(text);
    }
    CCallflowDecoder* m_decoder = nullptr;
    std::vector<std::string> m_shown;
};

} // namespace

// The first selection's decode blocks in tshark until the test releases it; meanwhile a
// second selection comes. Only the second one's text reaches the pane.
TEST(DecoderTest, TheLatestSelectionWins)
{
    SelectionDb db;
    zirktest::TempDir dir;
    zirktest::BlockingTshark tshark(dir);
    ASSERT_TRUE(tshark.Ready());

    CBankWrapper& bank = *CBankWrapper::Instance(0);
    const uint8_t first[] = {0x11};
    const uint8_t second[] = {0x22};
    bank.SetASN1Data(1, "LTE_RRC_UL_DCCH_DUMP", first, 1, "RRC_UL");
    bank.SetASN1Data(2, "LTE_RRC_UL_DCCH_DUMP", second, 1, "RRC_UL");

    PaneDouble pane;
    zirktest::ManualEventSink sink(&pane);
    {
        CCallflowDecoder decoder(bank, sink);
        pane.m_decoder = &decoder;
        decoder.Request(1);
        ASSERT_TRUE(zirktest::Eventually([&] { return tshark.Runs() == 1; })) << "the first decode never started";
        decoder.Request(2);
        ASSERT_TRUE(tshark.Release());
        // The second starts only once the first has ended, so this releases the second.
        ASSERT_TRUE(zirktest::Eventually([&] { return tshark.Runs() == 2; })) << "the second decode never started";
        ASSERT_TRUE(tshark.Release());
        ASSERT_TRUE(zirktest::Eventually([&] {
            sink.Drain();
            return !pane.m_shown.empty();
        }));
        EXPECT_EQ(sink.Posted().size(), 1u) << "the first request's result was never posted";
        ASSERT_EQ(pane.m_shown.size(), 1u);
        EXPECT_EQ(pane.m_shown[0].rfind("Index:2\n", 0), 0u) << pane.m_shown[0];
        EXPECT_NE(pane.m_shown[0].find("decoded"), std::string::npos) << pane.m_shown[0];
        // Nothing to decode: no payload, or a payload of an unknown kind.
        bank.SetASN1Data(3, "NO_SUCH_DUMP", first, 1, "X");
        EXPECT_EQ(CCallflowDecoder::DecodedText(bank, 99), "");
        EXPECT_EQ(CCallflowDecoder::DecodedText(bank, 3), "");
    }
    bank.ClearASN1Data();
}
