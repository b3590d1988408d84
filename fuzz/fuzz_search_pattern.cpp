// libFuzzer target: the log viewer's search, given a keyword or a regular expression and a
// cell text. The first byte picks match case, whole word, expression and the column
// selector; the keyword runs to the first NUL byte, the cell text is the rest. A match is
// given a quarter of a second: a watchdog then sets the search's stop flag, as cancelling a
// search does, so only a match that ignores the flag (or crashes) fails. The text cut at its
// NUL bytes is also a row of cells: matched whole, it must answer as its cells one by one.
#include "FuzzSupport.h"

#include "core/CSearchJob.h"
#include "core/CSearchRow.h"
#include "platform/CThreadName.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <chrono>
#include <cstdlib>
#include <string>
#include <stop_token>
#include <thread>

namespace {

constexpr size_t kMaxKeyword = 1024;
constexpr size_t kMaxInput = 8 * 1024;
constexpr auto kMatchTime = std::chrono::milliseconds(250);

// Sets the stop flag once the current match has taken longer than kMatchTime; its thread
// "FuzzWatchdog" is stopped and joined when the process ends.
class Watchdog {
public:
    void Start()
    {
        stop.store(false);
        m_deadline.store((std::chrono::steady_clock::now() + kMatchTime).time_since_epoch().count());
    }
    void Finish() { m_deadline.store(INT64_MAX); }

    std::atomic<bool> stop{false};

private:
    void Run(const std::stop_token& done)
    {
        CThreadName::SetCurrent("FuzzWatchdog");
        while (!done.stop_requested()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (std::chrono::steady_clock::now().time_since_epoch().count() > m_deadline.load())
                stop.store(true);
        }
    }

    std::atomic<int64_t> m_deadline{INT64_MAX};
    std::jthread m_thread{[this](const std::stop_token& done) { Run(done); }};
};

Watchdog& Dog()
{
    static Watchdog dog;
    return dog;
}

const char* const kSelectors[] = {CSearchJob::kAllColumns, CSearchJob::kCurrentColumn, "currentcolumn", "Message",
                                  "message"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > kMaxInput)
        return 0;
    const unsigned flags = data[0];
    const std::string_view rest = fuzzsupport::View(data + 1, size - 1);
    const size_t nul = rest.find('\0');
    const std::string keyword(rest.substr(0, nul));
    if (keyword.size() > kMaxKeyword)
        return 0;
    const std::string_view text = nul == std::string_view::npos ? std::string_view() : rest.substr(nul + 1);
    const int matchCase = flags & 1, wholeWord = flags >> 1 & 1, useExpression = flags >> 2 & 1;

    CSearchJob job;
    job.SetSearchParams(keyword, kSelectors[(flags >> 3) % 5], "Message", matchCase, wholeWord, useExpression, 0);
    if (useExpression && !job.CheckRegexString(keyword, matchCase))
        return 0;
    Watchdog& dog = Dog();
    dog.Start();
    for (const char* column : {"Message", "Index", "MESSAGE"})
        job.Match(column, text, &dog.stop);
    dog.Finish();

    // Once a match was stopped the comparison below can tell nothing: the rest is skipped, so
    // an input of thousands of cells does not take a quarter of a second each.
    CSearchRow row;
    bool byCells = false;
    for (size_t from = 0; from <= text.size();) {
        const size_t end = std::min(text.find('\0', from), text.size());
        const std::string_view cell = text.substr(from, end - from);
        row.Add(cell);
        dog.Start();
        byCells = job.MatchText(cell, &dog.stop) || byCells;
        if (dog.stop.load()) {
            dog.Finish();
            return 0;
        }
        from = end + 1;
    }
    dog.Start();
    const bool byRow = job.MatchRow(row, &dog.stop);
    const bool stopped = dog.stop.load();
    dog.Finish();
    if (!stopped && byRow != byCells)
        std::abort();
    return 0;
}
