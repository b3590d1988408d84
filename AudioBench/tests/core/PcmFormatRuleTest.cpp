// The format dialog's rule: the rate's leading digits, a rate of 0 or past 32 bits refused
// with the record left as it was, and the other choices as the dialog's buttons give them.
#include "core/PcmFormatRule.h"

#include <gtest/gtest.h>

namespace {

TEST(PcmFormatRuleTest, TheRateIsItsLeadingDigitsAndZeroIsRefused)
{
    struct Case {
        const char* rate;
        bool accepted;
        int32_t stored;
    } cases[] = {
        {"12000abc", true, 12000}, {"22050", true, 22050},        {"2147483647", true, 2147483647},
        {"", false, 0},            {"abc", false, 0},             {"0", false, 0},
        {"-8000", false, 0},       {"2147483648", false, 0},      {"99999999999999999999", false, 0},
    };
    for (const Case& c : cases) {
        CPCMTarget target{16000, 1, 16, 0};
        std::string error;
        EXPECT_EQ(PcmFormatRule::Apply({c.rate, true, false, true, true}, target, error), c.accepted) << c.rate;
        EXPECT_EQ(target.m_sampleRate, c.accepted ? c.stored : 16000) << c.rate;
        EXPECT_EQ(error.empty(), c.accepted) << c.rate;
        if (!c.accepted) {
            EXPECT_NE(error.find(std::string("\"") + c.rate + "\""), std::string::npos) << error;
        }
    }
}

TEST(PcmFormatRuleTest, TheButtonsGiveChannelsBitsAndByteOrder)
{
    struct Case {
        PcmFormatRule::Choice choice;
        CPCMTarget stored;
    } cases[] = {
        {{"8000", true, true, false, true}, {8000, 1, 8, 0}},
        {{"8000", false, false, true, false}, {8000, 2, 16, 1}},
        {{"8000", true, false, false, true}, {8000, 1, 32, 0}},
    };
    for (const Case& c : cases) {
        CPCMTarget target;
        std::string error;
        ASSERT_TRUE(PcmFormatRule::Apply(c.choice, target, error));
        EXPECT_EQ(target, c.stored);
    }
}

} // namespace
