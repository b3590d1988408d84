/*
 * Turns paging requests into forward or backward reads of a page reader and passes the reader's
 * callbacks on to the page listeners. The numbers reported at the begin and end of a read become
 * the page bounds, from which the next Previous or Next Page is worked out. Paging needs a reader
 * to be created and a log loaded through it first.
 */
#include "CLogPager.h"

#include "COmnitraceFileParser.h"
#include "GetLogRange.h"
#include "IPageListener.h"
#include "core/ImcMessages.h"

#include <strings.h>

CLogPager::CLogPager(const TraceDeckServices& services) : m_services(services) {}

CLogPager::~CLogPager() = default;

void CLogPager::AddPageListener(IPageListener* listener)
{
    m_pageListeners.push_back(listener);
}

void CLogPager::CreatePageReader()
{
    m_pPageReader = std::make_unique<COmnitraceFileParser>(m_services);
    m_pPageReader->AddListener(this);
}

void CLogPager::DestroyPageReader()
{
    m_pPageReader.reset();
}

bool CLogPager::LoadLog(const std::string& path)
{
    // The path is kept even when loading fails; m_bLoaded alone tells whether paging may use the
    // reader.
    m_strLogFile = path;
    m_bLoaded = m_pPageReader && m_pPageReader->Load(path);
    return m_bLoaded;
}

void CLogPager::SetRange(uint64_t first, uint64_t last)
{
    m_nFirst = first;
    m_nLast = last;
    m_rangeKnown = true;
}

void CLogPager::ForgetRange()
{
    // First above last marks an empty range, so these values must not be used while m_rangeKnown
    // is false.
    m_nFirst = kNone;
    m_nLast = 0;
    m_rangeKnown = false;
}

void CLogPager::ResetPage()
{
    m_nPageFirst = 0;
    m_nPageLast = 0;
    m_bBackward = false;
}

bool CLogPager::GetLogRange(const std::string& path, uint64_t& first, uint64_t& last) const
{
    if (m_rangeKnown && strcasecmp(path.c_str(), m_strLogFile.c_str()) == 0) {
        first = m_nFirst;
        last = m_nLast;
        return true;
    }
    // The leading :: selects the free function; without it the member would call itself.
    return ::GetLogRange(path, first, last);
}

void CLogPager::FileStart()
{
    if (!m_bLoaded)
        return;
    if (m_rangeKnown)
        m_pPageReader->StartForeMessage(m_nFirst);
    else
        m_pPageReader->StartForeFromFirst();
}

void CLogPager::FileEnd()
{
    if (!m_bLoaded)
        return;
    if (m_rangeKnown)
        m_pPageReader->StartReverseMessage(m_nLast);
    else
        m_pPageReader->StartReverseFromLast();
}

void CLogPager::PrevPage()
{
    if (!m_bLoaded)
        return;
    // The page's first number is above the log's first here, so it is at least 1 and the
    // subtraction cannot wrap. With a log from 0 and a page from 1, message 0 is still read.
    if (m_rangeKnown && m_nPageFirst > m_nFirst) {
        m_pPageReader->StartReverseMessage(m_nPageFirst - 1);
        return;
    }
    for (IPageListener* listener : m_pageListeners)
        listener->OnReachBegin();
}

void CLogPager::NextPage()
{
    if (!m_bLoaded)
        return;
    if (m_rangeKnown && m_nPageLast < m_nLast) {
        m_pPageReader->StartForeMessage(m_nPageLast + 1);
        return;
    }
    for (IPageListener* listener : m_pageListeners)
        listener->OnReachEnd();
}

void CLogPager::ReadAround(uint64_t n)
{
    // The comparison keeps the unsigned subtraction from wrapping: 1200 starts at 700, while 300
    // starts at 0 and is then raised to the log's first message.
    uint64_t start = n > kJumpBefore ? n - kJumpBefore : 0;
    // Needs a known range: after ForgetRange m_nFirst is the largest value and would replace the
    // start.
    if (start < m_nFirst)
        start = m_nFirst;
    m_bJumpPending = true;
    m_nJumpTarget = n;
    m_pPageReader->StartForeMessage(start);
}

void CLogPager::OnParseLogRange(uint64_t first, uint64_t last)
{
    // The range is stored before the hook runs, so an override already sees the new values.
    SetRange(first, last);
    OnRangeLearnt();
}

void CLogPager::OnParsePageBegin(uint64_t number, bool backward)
{
    // A backward read begins at the page's highest number. Reading back from 900 to 401 sets the
    // last bound to 900 here and the first bound to 401 at the end.
    m_bBackward = backward;
    (backward ? m_nPageLast : m_nPageFirst) = number;
    for (IPageListener* listener : m_pageListeners)
        listener->OnPageLoading(number);
}

void CLogPager::OnParsePageRows(ParsedRows& rows)
{
    for (IPageListener* listener : m_pageListeners)
        listener->OnPageLoaded(rows, m_bBackward);
}

void CLogPager::OnParsePageEnd(uint64_t number, bool ok)
{
    // The far bound moves only when the read succeeded. The direction is still needed to pick it,
    // so it is cleared afterwards.
    if (ok)
        (m_bBackward ? m_nPageFirst : m_nPageLast) = number;
    m_bBackward = false;
    for (IPageListener* listener : m_pageListeners)
        listener->OnReadFinished(number, ok);
    if (!m_bJumpPending)
        return;
    // The target is copied and the pending state cleared before the listeners are called, so a
    // jump started from one of them is not wiped out afterwards.
    const uint64_t target = m_nJumpTarget;
    m_bJumpPending = false;
    m_nJumpTarget = kNone;
    for (IPageListener* listener : m_pageListeners)
        listener->OnTargetInPage(target);
}

void CLogPager::OnParsePageEmpty()
{
    for (IPageListener* listener : m_pageListeners)
        listener->OnNoMessage();
}

void CLogPager::OnMessageDatabaseChanged(CMsgDatabaseChanged* message)
{
    for (IPageListener* listener : m_pageListeners)
        listener->OnDatabaseChanged(message->m_device);
}

void CLogPager::OnMessageShowMessage(CMsgShowMessage* message)
{
    for (IPageListener* listener : m_pageListeners)
        listener->OnShowMessage(message->m_messageNumber);
}

void CLogPager::OnMessageClear(CMsgClear*)
{
    for (IPageListener* listener : m_pageListeners)
        listener->OnClear();
}

void CLogPager::OnMessageRefreshViewerByFilter(CMsgRefrshViewerByFilter*)
{
    for (IPageListener* listener : m_pageListeners)
        listener->OnRefreshByFilter();
}

void CLogPager::OnMessageSetDispFontSize(CMsgSetDispFontSize* message)
{
    for (IPageListener* listener : m_pageListeners)
        listener->OnSetDispFontSize(*message);
}
