#pragma once
#include "database/IPayloadSource.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class CLogRecordReader;

// Renders a message again from the log that holds it, so that the payload stores keep its
// payloads again after they let them go. The logs are those the list names, newest first
// (online the Logger's log being written, then its finished logs; offline the loaded log):
// the first log whose index has the number gives the record, which is rendered as the viewers
// render it.
//
// The list is asked again at most once a second. A finished log's range of numbers is read
// once and kept, so a number that no log holds costs no more than a look at the newest log.
// A polling record's payload (put together from several messages) is not rendered again.
//
// Threading: any thread; one render at a time.
class CPayloadRecall : public IPayloadSource {
public:
    using LogList = std::function<std::vector<std::string>()>;
    static constexpr auto kListAge = std::chrono::seconds(1);

    explicit CPayloadRecall(LogList logs);
    ~CPayloadRecall() override;
    CPayloadRecall(const CPayloadRecall&) = delete;
    CPayloadRecall& operator=(const CPayloadRecall&) = delete;

    void RenderAgain(uint64_t msgNo) override;

    // The logs as the Logger names them through IMC: online the log being written and the
    // finished ones, offline the loaded one; newest first.
    static LogList LoggerLogs(bool online);

private:
    const std::vector<std::string>& Logs();
    // False when the log cannot hold the number (its kept range says so).
    bool MayHold(const std::string& log, uint64_t msgNo, bool newest);
    bool RenderFrom(const std::string& log, uint64_t msgNo, bool newest);

    LogList m_list;
    std::mutex m_mutex;
    std::vector<std::string> m_logs;
    std::chrono::steady_clock::time_point m_listed;
    bool m_hasList = false;
    std::map<std::string, std::pair<uint64_t, uint64_t>> m_ranges; // finished logs
    std::string m_openLog;
    std::unique_ptr<CLogRecordReader> m_reader;
};
