#include "storage/CReplySpin.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using Micros = CReplySpin::Micros;

// Plays a run of waits written as "s+" (a spin that catches its reply), "s-" (one that runs
// out) and "." (a wait expected without a spin); gives back what the policy did, written
// the same way, a spin catching its reply only where the script says so.
std::string Play(CReplySpin& spin, const std::string& script)
{
    std::istringstream in(script);
    std::string done;
    for (std::string step; in >> step;) {
        done += done.empty() ? "" : " ";
        if (spin.Next().count() == 0) {
            done += '.';
            continue;
        }
        const bool caught = step == "s+";
        if (caught)
            spin.Caught();
        else
            spin.Missed();
        done += caught ? "s+" : "s-";
    }
    return done;
}

// A spin that runs out is followed by waits without one; a caught reply makes the next miss
// rest a single wait again.
TEST(ReplySpin, AMissRestsTheSpinAndACatchForgivesEarlierMisses)
{
    const char* const scripts[] = {
        "s+ s+ s+ s+",
        "s- . s- . . s- . . . . s-",
        "s- . s- . . s+ s- . s+",
        "s+ s- . s- . . s+ s+ s- . s+",
    };
    for (const char* script : scripts) {
        CReplySpin spin(Micros{400});
        EXPECT_EQ(Play(spin, script), script);
    }
    CReplySpin never(Micros{0});
    EXPECT_EQ(Play(never, "s+ s+ s-"), ". . .");
}

TEST(ReplySpin, MissesInARowRestNoLongerThanTheBound)
{
    CReplySpin spin(Micros{400});
    std::vector<uint32_t> rests;
    uint32_t rest = 0;
    for (int wait = 0; wait < 1000 && rests.size() < 9; ++wait) {
        if (spin.Next().count() == 0) {
            ++rest;
            continue;
        }
        if (wait > 0)
            rests.push_back(rest);
        rest = 0;
        spin.Missed();
    }
    EXPECT_EQ(rests, (std::vector<uint32_t>{1, 2, 4, 8, 16, 32, 64, 64, 64}));
}

} // namespace
