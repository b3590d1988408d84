#pragma once
#include "core/CThread.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class BookmarkBroker;
class CZIRKMessage;

// The same-message scan on its own thread "BookmarkSameMsg": reads a reference message, then
// every record of the log from the first number of the range up to and including the last,
// in file order, and collects the numbers of the messages with the reference's message id
// (only the id is compared). It reports to the broker: started (first, last), progress
// every 1,000 messages (current - first), the found numbers with the bookmark flag when
// there are any, and finished (last number read - first). A reference that cannot be read
// or is no omnitrace message ends the run without a word; a read error ends the scan and
// the matches found so far are still reported.
//
// Threading: SetLog, SetBroker and Start on the user-interface thread while no scan runs;
// the run touches only its own members, the index and the log, and the broker (called on
// the scan's thread). IsBusy and IsBookmarking may be read from any thread. Destroying the
// loader stops the scan and waits for it.
class CSameBookmarkLoader : public CThread {
public:
    static constexpr uint64_t kProgressEvery = 1000;

    CSameBookmarkLoader();
    ~CSameBookmarkLoader() override;

    void SetLog(const std::string& logPath, uint64_t first, uint64_t last);
    void SetBroker(BookmarkBroker* broker) { m_pBroker = broker; }
    // Starts a scan for the messages like number; false (nothing started) while one runs.
    bool Start(uint64_t number, bool bookmark);
    bool IsBusy() const { return m_bBusy.load(); }
    bool IsBookmarking() const { return m_bBookmark.load(); }

    // The reference message; false (logged) when it is not in the index or cannot be read.
    bool GetMessage(uint64_t number, std::shared_ptr<CZIRKMessage>& message);

protected:
    void Process() override;

private:
    std::string m_strLogFile;
    uint64_t m_nFirst = 0;
    uint64_t m_nLast = 0;
    BookmarkBroker* m_pBroker = nullptr; // not owned
    uint64_t m_nMsgNumber = UINT64_MAX;
    std::atomic<bool> m_bBookmark{true};
    std::atomic<bool> m_bBusy{false};
};
