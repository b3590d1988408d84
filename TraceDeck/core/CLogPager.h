#pragma once
#include "COptMessageObject.h"
#include "IParseLogProcObject.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

class COmnitraceFileParser;
class IPageListener;
struct TraceDeckServices;

// Paging over one log through a page reader, shared by both log jobs: the log's range, the
// bounds of the page shown and a pending Go To. Both ends of the range count: Previous Page
// still reads back when one message lies before the page, and reports OnReachBegin only when
// the page starts at the log's first message (whatever that number is, 0 included).
//
// The range is the job's copy: the page reader reports it at every read (so a capture's range
// grows as it is paged), and an IMC handler may hand one over. Until it is known, File Start
// and File End read from the ends the index gives, and a Go To is out of range.
//
// The IMC relays both jobs share (6027, 6032, 6040, 6056, 6069) call the page listeners on the
// delivering thread.
//
// Threading: the user-interface thread, but for those relays.
class CLogPager : public IParseLogProcObject, public COptMessageObject {
public:
    static constexpr uint64_t kNone = std::numeric_limits<uint64_t>::max();
    static constexpr uint64_t kJumpBefore = 500;

    explicit CLogPager(const TraceDeckServices& services);
    ~CLogPager() override;
    CLogPager(const CLogPager&) = delete;
    CLogPager& operator=(const CLogPager&) = delete;

    void AddPageListener(IPageListener* listener);

    // Paging; nothing while no log is loaded.
    void FileStart();
    void FileEnd();
    void PrevPage();
    void NextPage();

    // The range of a log: the job's copy for the log it pages once known, else read from the
    // log's index (which opens it: not on the user-interface thread).
    bool GetLogRange(const std::string& path, uint64_t& first, uint64_t& last) const;
    bool IsRangeKnown() const { return m_rangeKnown; }
    bool IsLoaded() const { return m_bLoaded; }
    const std::string& GetLogFile() const { return m_strLogFile; }
    uint64_t GetPageFirst() const { return m_nPageFirst; }
    uint64_t GetPageLast() const { return m_nPageLast; }
    COmnitraceFileParser* GetPageReader() const { return m_pPageReader.get(); }

    void OnParsePageBegin(uint64_t number, bool backward) override;
    void OnParsePageEnd(uint64_t number, bool ok) override;
    void OnParseLogRange(uint64_t first, uint64_t last) override;
    void OnParsePageEmpty() override;
    void OnParsePageRows(ParsedRows& rows) override;

    void OnMessageDatabaseChanged(CMsgDatabaseChanged* message) override;
    void OnMessageShowMessage(CMsgShowMessage* message) override;
    void OnMessageClear(CMsgClear* message) override;
    void OnMessageRefreshViewerByFilter(CMsgRefrshViewerByFilter* message) override;
    void OnMessageSetDispFontSize(CMsgSetDispFontSize* message) override;

protected:
    // Made by the job's Init, after the job joined the IMC fan-out.
    void CreatePageReader();
    void DestroyPageReader();
    bool LoadLog(const std::string& path);
    void SetRange(uint64_t first, uint64_t last);
    void ForgetRange();
    void ResetPage();
    // A forward read that holds n: from n - 500, not before the first message.
    void ReadAround(uint64_t n);
    // The reader told the range of the log it reads.
    virtual void OnRangeLearnt() {}

    const TraceDeckServices& m_services;
    std::vector<IPageListener*> m_pageListeners; // not owned
    std::unique_ptr<COmnitraceFileParser> m_pPageReader;
    std::string m_strLogFile;
    bool m_bLoaded = false;
    bool m_rangeKnown = false;
    uint64_t m_nFirst = kNone;
    uint64_t m_nLast = 0;
    uint64_t m_nPageFirst = 0;
    uint64_t m_nPageLast = 0;
    bool m_bBackward = false;
    bool m_bJumpPending = false;
    uint64_t m_nJumpTarget = kNone;
};
