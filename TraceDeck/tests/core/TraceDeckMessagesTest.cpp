// The log viewer's typed messages post the numbers and parameters the viewer has always used
// (where the mode picks the number, the post does), and a read's serial and flag travel
// beside a whole 64-bit number.
#include "ManualEventSink.h"
#include "core/IOmnitraceFileParserMessages.h"
#include "core/ITraceDeckFrameMessages.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using Event = zirktest::ManualEventSink::Event;
// Needs more than 32 bits: cut to 32 bits it would come out as 7, so a post that narrows the
// number fails the comparison.
constexpr uint64_t kBig = (uint64_t{1} << 40) + 7;

// The sink needs a handler, but the test that uses this one reads the queue without draining it,
// so nothing has to be done here.
struct Ignore : IMessageProc {
    LRESULT OnMessage(unsigned, WPARAM, LPARAM, bool&) override { return 0; }
};

// The page reader's handlers, as text.
struct ReadRecorder : IOmnitraceFileParserMessages {
    // Kept in the order the handlers ran, so one comparison of the whole vector checks the order
    // as well as the values.
    std::vector<std::string> calls;
    void Add(std::string call) { calls.push_back(std::move(call)); }
    void OnRowsReady(int64_t read) override { Add("rows " + std::to_string(read)); }
    void OnReadEmpty(int64_t read) override { Add("empty " + std::to_string(read)); }
    void OnReadBegin(int64_t read, uint64_t number, bool backward) override
    {
        // std::to_string takes the bool as an int, so the flag reads as 1 or 0.
        Add("begin " + std::to_string(read) + " " + std::to_string(number) + " " + std::to_string(backward));
    }
    void OnReadEnd(int64_t read, uint64_t last, bool ok) override
    {
        Add("end " + std::to_string(read) + " " + std::to_string(last) + " " + std::to_string(ok));
    }
    void OnReadRange(int64_t read) override { Add("range " + std::to_string(read)); }
    void OnLocated(int64_t read, uint64_t number) override
    {
        Add("located " + std::to_string(read) + " " + std::to_string(number));
    }
    void OnLogReloaded(uint64_t first) override { Add("reloaded " + std::to_string(first)); }
    void OnLogClosing() override { Add("closing"); }
};

} // namespace

TEST(TraceDeckMessagesTest, TheWindowsPostsKeepTheirNumbers)
{
    using Frame = ITraceDeckFrameMessages;
    // Each row holds a label, the typed post and the event it must queue: message number, then the
    // two parameters. The mode may pick the number, as with 411 offline and 425 live for a clear,
    // or a flag may pick the parameter, as with 414, where true gives 0 and false gives 1.
    const struct {
        const char* what;
        std::function<bool(IWorkerEventSink*)> post;
        Event posted;
    } cases[] = {
        {"go to", [](IWorkerEventSink* s) { return Frame::PostGoToMessage(s, kBig); }, {WM_USER + 406, kBig, 0}},
        {"clear offline", [](IWorkerEventSink* s) { return Frame::PostClearList(s, false); }, {WM_USER + 411, 0, 0}},
        {"clear live", [](IWorkerEventSink* s) { return Frame::PostClearList(s, true); }, {WM_USER + 425, 0, 0}},
        {"reload offline", [](IWorkerEventSink* s) { return Frame::PostReloadPage(s, false); }, {WM_USER + 412, 0, 0}},
        {"reload live", [](IWorkerEventSink* s) { return Frame::PostReloadPage(s, true); }, {WM_USER + 432, 0, 0}},
        {"bookmark same", [](IWorkerEventSink* s) { return Frame::PostSameResults(s, true); }, {WM_USER + 414, 0, 0}},
        {"unbookmark same", [](IWorkerEventSink* s) { return Frame::PostSameResults(s, false); }, {WM_USER + 414, 1, 0}},
        {"read failed", [](IWorkerEventSink* s) { return Frame::PostPageReadEnded(s, false, kBig); },
         {WM_USER + 416, 0, static_cast<int64_t>(kBig)}},
        {"begin offline", [](IWorkerEventSink* s) { return Frame::PostBeginReached(s, false); }, {WM_USER + 417, 0, 0}},
        {"begin live", [](IWorkerEventSink* s) { return Frame::PostBeginReached(s, true); }, {WM_USER + 419, 0, 0}},
        {"end offline", [](IWorkerEventSink* s) { return Frame::PostEndReached(s, false); }, {WM_USER + 418, 0, 0}},
        {"end live", [](IWorkerEventSink* s) { return Frame::PostEndReached(s, true); }, {WM_USER + 420, 0, 0}},
        {"database", [](IWorkerEventSink* s) { return Frame::PostDatabaseUpdated(s, 2); }, {WM_USER + 442, 2, 0}},
    };
    // A new sink for each row keeps earlier events out of the comparison.
    for (const auto& c : cases) {
        Ignore handler;
        zirktest::ManualEventSink sink(&handler);
        EXPECT_TRUE(c.post(&sink)) << c.what;
        // Comparing the whole queue also catches a second event posted by mistake, not just a
        // wrong first one.
        EXPECT_EQ(sink.Posted(), std::vector<Event>{c.posted}) << c.what;
        EXPECT_FALSE(c.post(nullptr)) << c.what << ": no sink, no post";
    }
}

TEST(TraceDeckMessagesTest, AReadsSerialAndFlagTravelBesideAWholeNumber)
{
    using Reader = IOmnitraceFileParserMessages;
    ReadRecorder reader;
    zirktest::ManualEventSink sink(&reader);
    // The serial needs more than 32 bits too, and still leaves room in 64 bits for the shift that
    // makes way for the flag.
    const int64_t serial = (int64_t{1} << 40) + 3;
    Reader::PostReadBegin(&sink, serial, kBig, true);
    Reader::PostReadEnd(&sink, serial, kBig + 1, false);
    // With serial and number both zero, the flag is the only thing set and must still arrive as 1.
    Reader::PostReadEnd(&sink, 0, 0, true);
    Reader::PostLocated(&sink, 7, kBig);
    Reader::PostRowsReady(&sink, 8);
    Reader::PostLogReloaded(&sink, kBig);
    // The shift binds tighter than the or, so the flag sits in bit 0 and the serial above it: 2^40
    // + 3 becomes 2^41 + 6, and a backward read makes it 2^41 + 7.
    EXPECT_EQ(sink.Posted().front(), (Event{WM_USER + 451, kBig, serial << 1 | 1}));
    // Posting only queues; the recorder's handlers run here and unpack each event, so calls must
    // be read after this line.
    sink.Drain();
    const std::string s = std::to_string(serial);
    const std::string big = std::to_string(kBig);
    EXPECT_EQ(reader.calls, (std::vector<std::string>{"begin " + s + " " + big + " 1",
                                                      "end " + s + " " + std::to_string(kBig + 1) + " 0", "end 0 0 1",
                                                      "located 7 " + big, "rows 8", "reloaded " + big}));
}
