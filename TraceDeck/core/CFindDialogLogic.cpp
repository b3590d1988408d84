/*
 * Runs a search in two stages. A button or quick key leads to Find, where PrepareFind checks the
 * controls, stores the keyword and tells whether the search is new; then the page is tried, and on
 * a miss the worker scans the log. List All skips the page and goes to the worker directly. The
 * worker's reports come back through the OnWork methods, which move the progress, record hits and
 * handle the lock. The end of a List All scan is posted first and finished in OnMessage. The
 * progress range, the hit count and the last found number carry state between these steps.
 */
#include "CFindDialogLogic.h"

#include "CFindWorkflow.h"
#include "CIMCMessageWrapper.h"
#include "CSearchJob.h"
#include "IFindDialogView.h"
#include "IFindFrame.h"
#include "TraceDeckMessages.h"
#include "TraceDeckServices.h"
#include "core/CLog.h"
#include "core/CXMLAdapter.h"
#include "core/INotifier.h"

#include <strings.h>

#include <cstdio>

namespace {

bool EqualNoCase(const std::string& a, const std::string& b)
{
    // The sizes are compared first, so a text that is only the beginning of the other does not
    // count as equal.
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

const char* OptionKey(CFindDialogLogic::Option option)
{
    switch (option) {
    case CFindDialogLogic::kMatchCase:
        return "TraceDeck\\SearchKeywords\\MatchCase";
    case CFindDialogLogic::kWholeWord:
        return "TraceDeck\\SearchKeywords\\MatchWholeWord";
    case CFindDialogLogic::kShowList:
        return "TraceDeck\\SearchKeywords\\ShowList";
    case CFindDialogLogic::kUseRegex:
        break;
    }
    // Reached by kUseRegex, whose case only breaks, so the function returns a key on every path.
    return "TraceDeck\\SearchKeywords\\UseRegex";
}

unsigned long long Ull(uint64_t n)
{
    return static_cast<unsigned long long>(n);
}

} // namespace

CFindDialogLogic::CFindDialogLogic(const TraceDeckServices& services, CXMLAdapter& config, CSearchJob& job,
                                   CFindWorkflow& worker, IFindFrame& frame, IFindDialogView& view)
    : m_services(services), m_config(config), m_job(job), m_worker(worker), m_frame(frame), m_view(view),
      m_history(config), m_sink(services.sinks(*this))
{
    // Only the options and the column position are stored. Keyword and column stay empty until
    // SetControls, and PrepareFind refuses a search until then.
    m_controls = StoredControls();
}

CFindDialogLogic::~CFindDialogLogic() = default;

FindControls CFindDialogLogic::StoredControls()
{
    FindControls controls;
    controls.matchCase = m_config.GetBool(OptionKey(kMatchCase), false);
    controls.wholeWord = m_config.GetBool(OptionKey(kWholeWord), false);
    controls.listAll = m_config.GetBool(OptionKey(kShowList), false);
    controls.useRegex = m_config.GetBool(OptionKey(kUseRegex), false);
    controls.columnPosition = StoredColumn();
    return controls;
}

bool CFindDialogLogic::IsCurrentColumnChoice(const std::string& choice)
{
    return EqualNoCase(choice, CSearchJob::kCurrentColumn);
}

std::pair<int, int> CFindDialogLogic::Placement(int clientWidth, int clientHeight, int width, int height)
{
    // For a 1000 x 800 client area and a 300 x 200 dialog, x is 1000 - 300 - 100 = 600 and y is
    // 800 - 200 - 200 = 400.
    const int x = clientWidth - width - 100;
    const int y = clientHeight - clientHeight / 4 - height;
    return {x < 0 ? 200 : x, y < 0 ? 200 : y};
}

void CFindDialogLogic::Init()
{
    m_history.Load();
    m_view.SetKeywords(m_history.Entries());
    m_view.EnableControls(true);
}

int CFindDialogLogic::StoredColumn()
{
    return m_config.GetInt(kColumnKey, 0);
}

void CFindDialogLogic::StoreOption(Option option, bool value)
{
    m_config.SetBool(OptionKey(option), value);
    if (!m_config.Flush())
        ZLOG_ERROR("The search option was not saved: %s", m_config.GetFlushError().c_str());
}

void CFindDialogLogic::Box(const std::string& text)
{
    m_services.notifier.ShowMessage(text, CIMCMessageWrapper::kModuleName, INotifier::Information);
}

void CFindDialogLogic::Post(unsigned message, uint64_t wParam, int64_t lParam)
{
    if (!m_sink || !m_sink->Post(message, wParam, lParam))
        ZLOG_ERROR("PostMessage %u failed", message);
}

std::string CFindDialogLogic::ColumnChoice() const
{
    return EqualNoCase(m_controls.column, CSearchJob::kCurrentColumn) ? m_currentColumn : m_controls.column;
}

void CFindDialogLogic::EnableFindControls(bool enable)
{
    m_view.EnableControls(enable);
    m_locked = !enable;
}

void CFindDialogLogic::SetFindProgress(uint64_t position)
{
    // An empty range would mean a division by zero, so the text then changes only for position 0
    // and otherwise stays. Position 250 of 1000 gives "25.0%".
    if (m_rangeSize != 0) {
        char text[32];
        std::snprintf(text, sizeof text, "%.1f%%",
                      static_cast<double>(position) / static_cast<double>(m_rangeSize) * 100);
        m_progressText = text;
    } else if (position == 0) {
        m_progressText = "0.0%";
    }
    m_view.SetProgress(static_cast<uint32_t>(position), static_cast<uint32_t>(m_rangeSize), m_progressText);
}

// The page search's progress over the page's messages: up to the hit, or the whole page.
void CFindDialogLogic::ShowPageProgress(bool forward, bool hit)
{
    uint64_t first = 0;
    uint64_t last = 0;
    if (!m_frame.GetPageRange(first, last) || last < first)
        return;
    m_rangeFirst = first;
    m_rangeLast = last;
    m_rangeSize = last - first + 1;
    uint64_t position = m_rangeSize;
    uint64_t number = 0;
    // Counted from the edge where the search began. On a page of 100 to 149, a hit at 109 is
    // position 10 going forward (20.0%) and 41 going backward (82.0%). A selection outside the
    // page counts as the whole page.
    if (hit && m_frame.GetSelectedNumber(number) && number >= first && number <= last)
        position = forward ? number - first + 1 : last - number + 1;
    SetFindProgress(position);
}

// ---- commands

bool CFindDialogLogic::PrepareFind(bool& restart, bool quick)
{
    // A reference, not a copy: the trimmed keyword stored in m_controls further down is visible
    // through c as well.
    const FindControls& c = m_controls;
    if (c.column.empty() || c.keyword.empty()) {
        Box("Please enter string or select column!");
        return false;
    }
    if (c.listAll) {
        uint64_t selected = 0;
        if (!m_frame.GetSelectedNumber(selected)) {
            Box("Please select message as the search starting.");
            return false;
        }
        m_start = selected;
    }
    // The first check saw the untrimmed text, so a keyword that trims to nothing is caught here.
    // All checks come before the history and the configuration are touched, so a refused search
    // leaves both as they were.
    const std::string keyword(CSearchJob::Trim(c.keyword));
    if (keyword.empty()) {
        Box("Please input the search string.");
        return false;
    }
    if (c.useRegex && !m_job.CheckRegexString(keyword, c.matchCase)) {
        Box("Please enter valid regular expression!");
        return false;
    }
    m_history.Add(keyword);
    m_view.SetKeywords(m_history.Entries());
    m_controls.keyword = keyword;
    m_config.SetInt(kColumnKey, c.columnPosition);
    if (!m_config.Flush())
        ZLOG_ERROR("The search column was not saved: %s", m_config.GetFlushError().c_str());

    // Only the keyword and the column decide whether the search is new, without regard to case:
    // "Error" after "error" in the same column goes on with the old search.
    const bool changed = !EqualNoCase(keyword, m_lastKeyword) || !EqualNoCase(c.column, m_lastColumn);
    if (changed) {
        m_lastKeyword = keyword;
        m_lastColumn = c.column;
    } else if (m_found != kNone) {
        // Go on from the message the log search found, now on screen.
        m_frame.SetPageFindRow(m_found);
        // Showing the hit may have moved the page. Its range is taken as the known one here, so
        // the comparison below does not see a page change and ask for a restart.
        m_frame.GetPageRange(m_pageFirst, m_pageLast);
        m_found = kNone;
    }
    bool pageChanged = false;
    uint64_t first = kNone;
    uint64_t last = kNone;
    m_frame.GetPageRange(first, last);
    if (first != m_pageFirst || last != m_pageLast) {
        m_pageFirst = first;
        m_pageLast = last;
        pageChanged = true;
    }
    // A quick search turns list mode off even when List All is ticked. The worker reads this mode
    // in StartFind to choose between a single hit and a full list, so it must be set before the
    // worker starts.
    m_job.SetSearchParams(keyword, c.column, m_currentColumn, c.matchCase, c.wholeWord, c.useRegex,
                          !quick && c.listAll ? 1 : 0);
    restart = changed || pageChanged;
    return true;
}

void CFindDialogLogic::FindButton(int direction, std::vector<std::string> columns)
{
    if (m_locked)
        return;
    // The columns must be in place before the search starts, as the hits are added to these
    // results while it runs.
    m_results.SetColumns(std::move(columns));
    m_view.ResultsReset();
    if (direction == CFindWorkflow::kBackward)
        OnFindPrev(false);
    else
        OnFindNext(false);
}

void CFindDialogLogic::QuickFind(int direction)
{
    if (m_locked)
        return;
    if (direction == CFindWorkflow::kBackward)
        OnFindPrev(true);
    else
        OnFindNext(true);
}

void CFindDialogLogic::OnFindNext(bool quick)
{
    Find(CFindWorkflow::kForward, quick);
}

void CFindDialogLogic::OnFindPrev(bool quick)
{
    Find(CFindWorkflow::kBackward, quick);
}

// The page first; then, once the log stands still, the worker from the page's edge on (a
// quick search or a single hit) or over the whole range up to the start (List All).
void CFindDialogLogic::Find(int direction, bool quick)
{
    const bool forward = direction == CFindWorkflow::kForward;
    m_direction = direction;
    bool restart = false;
    if (!PrepareFind(restart, quick))
        return;
    // True when no live messages can move the log's end: offline, or online with the live view
    // halted. Only then is the worker started.
    const bool halted = !m_frame.IsOnline() || m_frame.IsLiveHalted();
    if (quick || !m_controls.listAll) {
        const int row = forward ? m_frame.FindNextInPage(restart, ColumnChoice())
                                : m_frame.FindPrevInPage(restart, ColumnChoice());
        if (row >= 0) {
            ShowPageProgress(forward, true);
            return;
        }
        // Opens the dialog for a quick search that leaves the page. The flag lets
        // OnWorkFindMsgFound hide it again once a hit is on screen.
        if (!m_view.IsDialogShown()) {
            m_view.ShowDialog(true);
            m_shownBySearch = true;
        }
        uint64_t first = 0;
        uint64_t last = 0;
        if (!m_frame.GetPageRange(first, last))
            return;
        if (!halted) {
            // While live messages arrive only the page is searched: all of it, without a hit.
            ShowPageProgress(forward, false);
            return;
        }
        // Without this check first - 1 would wrap around to the largest number. For a page of 100
        // to 149 the scan starts at 150 going forward and at 99 going backward.
        if (!forward && first == 0) {
            Box("Reach log file begin!");
            return;
        }
        m_found = kNone;
        // StartFind returns 0 when it refuses the start, and the dialog then stays unlocked, since
        // no end report would come to unlock it.
        m_locked = m_worker.StartFind(forward ? last + 1 : first - 1, direction) == 1;
        return;
    }
    m_results.Clear();
    m_view.ResultsReset();
    if (!halted)
        return;
    // The selected message is one end of the range and the log's edge the other: with 120 selected
    // in a log of 1 to 500, forward covers 120 to 500 and backward 1 to 120.
    const bool ranged = forward ? m_worker.SetFindRange(std::to_string(m_start), m_logLast)
                                : m_worker.SetFindRange(m_logFirst, std::to_string(m_start));
    // In list mode the worker takes its bounds from SetFindRange, so no start number is passed.
    if (ranged)
        m_locked = m_worker.StartFind(kNone, direction) == 1;
}

void CFindDialogLogic::Stop()
{
    // Unlike Close, this keeps the hit count, which the stopped event reads to choose its text.
    EnableFindControls(true);
    m_worker.StopThread(true);
    SetFindProgress(0);
}

void CFindDialogLogic::Close()
{
    EnableFindControls(true);
    m_worker.StopThread(true);
    m_hitCount = 0;
    SetFindProgress(0);
    m_view.ShowDialog(false);
}

void CFindDialogLogic::PostLogRange(uint64_t first, uint64_t last)
{
    Post(WM_TD_FIND_LOG_RANGE, first, static_cast<int64_t>(last));
}

// ---- the worker's reports

void CFindDialogLogic::OnWorkFindProcBegin(uint64_t first, uint64_t last)
{
    // These are the whole log's bounds, not the requested range, so progress shows the place in
    // the log: in a log of 100 to 1100, message 350 is at 25.0%.
    m_rangeFirst = first;
    m_rangeLast = last;
    m_rangeSize = last - first;
    SetFindProgress(0);
    EnableFindControls(false);
    ZLOG_INFO("Starting. %llu~%llu, size: %llu", Ull(first), Ull(last), Ull(m_rangeSize));
}

void CFindDialogLogic::OnWorkFindProcProgress(uint64_t number)
{
    // The numbers are unsigned; one below the range would wrap to a huge position.
    if (number >= m_rangeFirst)
        SetFindProgress(number - m_rangeFirst);
}

void CFindDialogLogic::OnWorkFindProcEnd(uint64_t last, int flag)
{
    if (last >= m_rangeFirst)
        SetFindProgress(last - m_rangeFirst);
    if (flag == 1) {
        // A last number equal to the log's last means the scan ran to the end, any other that it
        // ended earlier. The event is posted, so its box opens from OnMessage and not inside this
        // report.
        Post(last == m_rangeLast ? WM_TD_FIND_REACH_EOF : WM_TD_FIND_STOPPED, 0, 0);
    } else {
        Post(WM_TD_FIND_READ_ERROR, last, 0);
        SetFindProgress(0);
    }
    ZLOG_INFO("End, %llu~%llu", Ull(last), Ull(m_rangeLast));
}

void CFindDialogLogic::OnWorkFindResultItem(const FoundRecord& record)
{
    ++m_hitCount;
    m_view.ResultAdded(m_results.Add(record, m_direction));
    m_view.ShowResults();
}

void CFindDialogLogic::OnWorkFindMsgFound(uint64_t number)
{
    if (m_shownBySearch && m_view.IsDialogShown()) {
        m_view.ShowDialog(false);
        m_shownBySearch = false;
    }
    // Remembered for the next PrepareFind, which goes on from this message if the search is
    // unchanged.
    m_found = number;
    m_frame.ShowMessage(number);
    EnableFindControls(true);
    if (number >= m_rangeFirst)
        SetFindProgress(number - m_rangeFirst);
}

void CFindDialogLogic::OnWorkFindReachEnd(uint64_t last, int flag)
{
    EnableFindControls(true);
    SetFindProgress(m_rangeLast - m_rangeFirst);
    if (flag == 0) {
        Box("Read message " + std::to_string(last) + " from log file error.");
    } else if (last == m_rangeLast) {
        // The list jumps to the log's end only while no live messages arrive. A scan that ended
        // before the last message without an error shows no box.
        if (!m_frame.IsOnline() || m_frame.IsLiveHalted())
            m_frame.FileEnd();
        Box("End of file reached and no matching message found!");
    }
}

void CFindDialogLogic::OnWorkFindReachBegin(uint64_t last, int flag)
{
    EnableFindControls(true);
    if (last >= m_rangeFirst)
        SetFindProgress(last - m_rangeFirst);
    if (flag == 0) {
        Box("Read message " + std::to_string(last) + " failed.");
    } else if (last == m_rangeFirst) {
        if (!m_frame.IsOnline() || m_frame.IsLiveHalted())
            m_frame.FileStart();
        Box("Reach log file begin and no matched message found!");
    }
}

void CFindDialogLogic::OnWorkFindReset()
{
    m_results.Clear();
    m_view.ResultsReset();
    // Numbers of the old log mean nothing in the new one. The size must be 0 before
    // SetFindProgress runs below.
    m_rangeFirst = m_rangeLast = m_rangeSize = 0;
    m_controls.columnPosition = 0;
    m_found = m_pageFirst = m_pageLast = m_start = kNone;
    m_progressText = "0.0%";
    m_logFirst.clear();
    m_logLast.clear();
    SetFindProgress(0);
}

// ---- its own events

LRESULT CFindDialogLogic::OnMessage(unsigned message, WPARAM wParam, LPARAM lParam, bool& handled)
{
    switch (message) {
    case WM_TD_FIND_REACH_EOF:
        EnableFindControls(true);
        m_worker.StopThread(true);
        // The text depends on the hit count, so the count is cleared only after the box.
        Box(m_hitCount ? "End of file reached!" : "End of file reached and no matching message found!");
        m_hitCount = 0;
        SetFindProgress(0);
        break;
    case WM_TD_FIND_STOPPED:
        EnableFindControls(true);
        Box(m_hitCount ? "Search Stop" : "No matching messages found!");
        m_hitCount = 0;
        SetFindProgress(0);
        break;
    case WM_TD_FIND_LOG_RANGE:
        // Kept as text because SetFindRange takes its bounds as strings.
        m_logFirst = std::to_string(static_cast<uint64_t>(wParam));
        m_logLast = std::to_string(static_cast<uint64_t>(lParam));
        break;
    case WM_TD_FIND_READ_ERROR:
        // Also the end of a scan whose files did not open: the dialog is unlocked.
        EnableFindControls(true);
        m_hitCount = 0;
        SetFindProgress(0);
        Box(" message " + std::to_string(static_cast<uint64_t>(wParam)) + " from log file error!");
        break;
    default:
        handled = false;
        break;
    }
    return 0;
}
