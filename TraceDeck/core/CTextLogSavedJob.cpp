/*
 * Writes a range of a log to a comma- or tab-separated file on a worker thread, and can first find
 * the log and its range. PrepareSavingLog, StartSavingLog and SaveCsvOnRequest each describe their
 * work in a Run and pass it to Begin, which admits one at a time by the busy flag. Process then
 * carries out the steps the Run asks for, with Export and ReadRange doing the writing. Path, range
 * and columns are shared under m_mutex. Results are posted to the sink, the On handlers pass such
 * events to the listeners, and a request is also sent a reply.
 */
#include "CTextLogSavedJob.h"

#include "CIMCMessageWrapper.h"
#include "CListColumn.h"
#include "COmnitraceMessageParser.h"
#include "GetLogRange.h"
#include "ILogParserObject.h"
#include "TraceDeckServices.h"
#include "core/CImcBulidIn.h"
#include "core/CLog.h"
#include "core/FileUtils.h"
#include "core/INotifier.h"
#include "core/ImcMessages.h"
#include "platform/CArchiveException.h"
#include "platform/CFileException.h"
#include "platform/CReplacingFile.h"
#include "platform/CSteadyClock.h"
#include "storage/CLogExtFile.h"
#include "storage/COmnitraceFile.h"
#include "trace/message/CZIRKMessage.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>

namespace {

// The log formats use %llu, while uint64_t is a different type on some platforms.
unsigned long long Ull(uint64_t n)
{
    return static_cast<unsigned long long>(n);
}

// Written in pieces of about this size.
constexpr size_t kWriteChunk = 1 << 20;

constexpr const char* kReadFailedText = "Read log message failed!";

} // namespace

CTextLogSavedJob::CTextLogSavedJob(const TraceDeckServices& services)
    : CLogWorker("TextLogSavedJob", services)
{
    Observe();
}

CTextLogSavedJob::~CTextLogSavedJob()
{
    Shutdown();
}

IClock& CTextLogSavedJob::Clock() const
{
    // The retry waits and the time limit of a request go by this clock, so a clock given by the
    // services governs them all.
    return m_services.clock ? *m_services.clock : CSteadyClock::Instance();
}

void CTextLogSavedJob::SetLog(const std::string& path, uint64_t first, uint64_t last)
{
    std::lock_guard lock(m_mutex);
    m_logPath = path;
    m_first = first;
    m_last = last;
}

std::string CTextLogSavedJob::GetLogPath() const
{
    std::lock_guard lock(m_mutex);
    return m_logPath;
}

void CTextLogSavedJob::GetLogRange(uint64_t& first, uint64_t& last) const
{
    std::lock_guard lock(m_mutex);
    first = m_first;
    last = m_last;
}

void CTextLogSavedJob::SetSavingRange(uint64_t from, uint64_t to)
{
    std::lock_guard lock(m_mutex);
    m_from = from;
    m_to = to;
}

void CTextLogSavedJob::GetSavingRange(uint64_t& from, uint64_t& to) const
{
    std::lock_guard lock(m_mutex);
    from = m_from;
    to = m_to;
}

void CTextLogSavedJob::SetColumns(std::vector<std::string> columns)
{
    std::lock_guard lock(m_mutex);
    m_columns = std::move(columns);
}

std::vector<std::string> CTextLogSavedJob::GetColumns() const
{
    std::lock_guard lock(m_mutex);
    return m_columns;
}

const std::vector<std::string>& CTextLogSavedJob::RequestColumns()
{
    // The order here is the order of the columns in a requested file.
    static const std::vector<std::string> columns = {"Index",   "ModuleName", "SubName", "Message",
                                                     "UE Time", "PC Time",    "Hex"};
    return columns;
}

// ---- the file's bytes

std::string CTextLogSavedJob::FormatHeader(int kind, const std::vector<std::string>& columns)
{
    // Each name is followed by a separator, the last one too, as in AppendLine, and a blank line
    // follows: Index and Message give "Index,Message," and two line ends in a CSV.
    const char separator = kind == kCsv ? ',' : '\t';
    std::string header;
    for (const std::string& column : columns) {
        header += column;
        header += separator;
    }
    header += "\r\n\r\n";
    return header;
}

void CTextLogSavedJob::AppendLine(int kind, const std::vector<std::string>& columns, const Row& row,
                                  std::string& out)
{
    const bool csv = kind == kCsv;
    const char separator = csv ? ',' : '\t';
    for (const std::string& column : columns) {
        const auto cell = row.find(column);
        // A column without a cell still gets its separator below, so the later cells stay under
        // their headings.
        if (cell != row.end()) {
            const bool quoted = csv && column == "PC Time";
            if (quoted)
                out += '\'';
            // Cells are not escaped, so whatever would break the layout is replaced: in a CSV,
            // "a,b" and "c" parted by CR LF become "a;b c". The pair gives one space, a lone CR or
            // LF one each, so a message stays on one line.
            for (size_t i = 0; i < cell->second.size(); ++i) {
                const char c = cell->second[i];
                if (csv && c == ',')
                    out += ';';
                else if (c == '\r' && i + 1 < cell->second.size() && cell->second[i + 1] == '\n') {
                    out += ' ';
                    ++i;
                } else if (c == '\r' || c == '\n')
                    out += ' ';
                else
                    out += c;
            }
            if (quoted)
                out += '\'';
        }
        out += separator;
    }
    out += "\r\n";
}

// ---- starting runs

bool CTextLogSavedJob::Begin(Run run)
{
    // Makes testing and setting the busy flag one step, so two callers at once cannot both start a
    // run.
    std::lock_guard lock(m_mtxStart);
    if (m_busy.load())
        return false;
    m_busy = true;
    m_run = std::move(run);
    // The last run clears the busy flag just before it ends: let it end and join it first, as a
    // new run over one still ending is refused as fatal.
    StopThread(true);
    Create();
    return true;
}

bool CTextLogSavedJob::PrepareSavingLog(bool online, std::function<void(bool)> done)
{
    Run run;
    run.prepare = true;
    run.online = online;
    if (!Begin(std::move(run)))
        return false;
    // Stored after Begin has accepted the run, so a refused call leaves the callback of a prepare
    // still under way in place.
    m_prepared = std::move(done);
    return true;
}

bool CTextLogSavedJob::StartSavingLog(int kind, const std::string& path)
{
    Run run;
    run.exportLog = true;
    run.kind = kind;
    run.path = path;
    return Begin(std::move(run));
}

bool CTextLogSavedJob::SaveCsvOnRequest(const std::string& csvPath, const std::string& errorText)
{
    // False means that a reply has already been sent from here; after true, Process replies when
    // the run ends.
    if (!errorText.empty()) {
        Reply(errorText);
        return false;
    }
    if (csvPath.empty()) {
        Reply(errorText + " set savedmode failed or csv file is null");
        return false;
    }
    Run run;
    run.prepare = true;
    run.exportLog = true;
    run.request = true;
    run.kind = kCsv;
    run.path = csvPath;
    if (!Begin(std::move(run))) {
        ZLOG_WARNING("CSV request for %s refused: an export runs", csvPath.c_str());
        Reply(kBusyText);
        return false;
    }
    return true;
}

void CTextLogSavedJob::Reply(const std::string& result)
{
    auto* done = new CMsgIpcActionDone;
    done->m_result = result;
    done->m_action = kRequestAction;
    done->Send();
    done->DecRef();
}

// ---- the worker

void CTextLogSavedJob::Process()
{
    // Copied because Begin stores the next run as soon as the busy flag is clear, when this thread
    // may still be on its way out.
    const Run run = m_run;
    Outcome outcome;
    try {
        const bool found = !run.prepare || FindLog(run.online);
        if (!run.exportLog) {
            // Cleared before the post, so that an export started in answer to it is not refused as
            // busy.
            m_busy = false;
            PostPrepared(m_sink.get(), found);
            return;
        }
        if (!found) {
            outcome.error = " set savedmode failed or csv file is null";
        } else if (run.request && !WaitForDatabase()) {
            outcome.result = ILogParserObject::kFailed;
            outcome.error = "Save csv file stopped";
        } else {
            if (run.request) {
                // A request takes the whole log and the fixed columns. They replace the range and
                // columns set before and stay set after the run.
                std::lock_guard lock(m_mutex);
                m_from = m_first;
                m_to = m_last;
                m_columns = RequestColumns();
            }
            outcome = Export(run);
        }
    } catch (const std::exception& e) {
        // When Export throws, its outcome is not assigned, so the end is posted with the last
        // number the outcome started with.
        ZLOG_ERROR("Exception throw from saving log thread. (%s)", e.what());
        outcome.result = ILogParserObject::kFailed;
        outcome.error = kReadFailedText;
    }
    PostSaveEnded(m_sink.get(), outcome.last, outcome.result);
    // Cleared before the reply, so that a new request sent in answer to it is not refused because
    // of this run.
    m_busy = false;
    if (run.request) {
        ZLOG_NOTICE("Save csv file done.");
        // An empty text tells the requester that the file was saved; otherwise the reply is the
        // error.
        Reply(outcome.result == ILogParserObject::kSucceeded ? std::string() : outcome.error);
    }
}

bool CTextLogSavedJob::FindLog(bool online)
{
    std::string path = GetLogPath();
    // Online, a path already set wins and the services are asked just when there is none.
    // Otherwise the loaded log's path replaces the stored one, which is kept if the question
    // fails.
    if (online) {
        if (path.empty()) {
            int device = -1;
            std::string name;
            if (m_services.requests.GetLogFileName(name, device))
                path = name;
        }
    } else {
        CMsgGetLoadedLogInf request;
        if (m_services.requests.GetLoadedInfo(request, CIMCMessageWrapper::kModuleName))
            path = request.m_logFile;
    }
    if (path.empty())
        return false;
    {
        // The lock ends with this block, as FindRange takes the same mutex to store the range.
        std::lock_guard lock(m_mutex);
        m_logPath = path;
    }
    return FindRange(path);
}

bool CTextLogSavedJob::FindRange(const std::string& log)
{
    // A capture's index may not name a message yet: the range is tried again for a while.
    for (int i = 0; i < kRangeTries; ++i) {
        uint64_t first = 0;
        uint64_t last = 0;
        if (::GetLogRange(log, first, last)) {
            std::lock_guard lock(m_mutex);
            m_first = first;
            m_last = last;
            return true;
        }
        // A true result means that the stop event ended the wait, so a stop does not have to sit
        // through the remaining tries.
        if (Clock().Sleep(kRangeRetryMs, &m_stopEvent))
            return false;
    }
    return false;
}

// The main window answers "loaded" once the database is in and the filters are built for it;
// rows rendered before that lack every name, or the filters hide them all. False when stopped.
bool CTextLogSavedJob::WaitForDatabase()
{
    for (int i = 0; i < kDatabaseTries; ++i) {
        if (m_services.requests.IsDatabaseLoaded(0))
            return true;
        if (Clock().Sleep(kDatabaseRetryMs, &m_stopEvent))
            return false;
    }
    ZLOG_WARNING("the database is not loaded after %d ms: the CSV is written without it",
                 kDatabaseTries * static_cast<int>(kDatabaseRetryMs));
    return true;
}

CTextLogSavedJob::Outcome CTextLogSavedJob::Export(const Run& run)
{
    Outcome outcome;
    uint64_t from = 0;
    uint64_t to = 0;
    // The export works on copies taken here, so a setter called while it runs affects the next run
    // and not this one.
    GetSavingRange(from, to);
    const std::vector<std::string> columns = GetColumns();
    const std::string log = GetLogPath();
    const uint64_t started = Clock().NowMs();
    // An export that fails before reading a message then reports the start of the range as its
    // last number.
    outcome.last = from;

    const std::filesystem::path target(run.path);
    // The result of making the folder is not looked at; if it is still missing, opening the file
    // below reports the error.
    if (!run.path.empty() && target.has_parent_path() && !FileUtils::DirExist(target.parent_path().string()))
        FileUtils::MkDir(target.parent_path().string());
    CReplacingFile out;
    if (run.path.empty() || !out.Open(run.path)) {
        // With an empty path no open was tried and the file has no error of its own, so ENOENT is
        // given.
        const int error = run.path.empty() ? ENOENT : out.GetErrno();
        char text[4200];
        std::snprintf(text, sizeof text, "Open file %s error, errCode:%d, please retry!", run.path.c_str(), error);
        ZLOG_ERROR("%s", text);
        // A request carries this error in its reply instead, so no message is shown for it.
        if (!run.request)
            m_services.notifier.ShowMessage(text, CIMCMessageWrapper::kModuleName, INotifier::Icon::Error);
        outcome.result = ILogParserObject::kOutputFailed;
        outcome.error = text;
        return outcome;
    }
    out.Write(FormatHeader(run.kind, columns));
    const bool ok = ReadRange(log, from, to, columns, run.kind, out, outcome, started, run.request);
    // A stop ends the loop in ReadRange without an error, and it can then return true for a
    // partial file. Asking the flag again keeps such a file from being committed.
    if (!ok || m_stop.load()) {
        out.Discard();
        outcome.result = ILogParserObject::kFailed;
        // ReadRange sets a text for write errors and the time limit; that more exact text is kept.
        if (outcome.error.empty())
            outcome.error = m_stop.load() ? "Save csv file stopped" : kReadFailedText;
        return outcome;
    }
    if (!out.Commit()) {
        ZLOG_ERROR("Write item file error:%d,%d (%s)", out.GetErrno(), errno, out.GetError().c_str());
        outcome.result = ILogParserObject::kFailed;
        outcome.error = "Write file error: " + out.GetError();
        return outcome;
    }
    outcome.result = ILogParserObject::kSucceeded;
    return outcome;
}

bool CTextLogSavedJob::OpenIndex(CLogExtFile& index, const std::string& log)
{
    for (int i = 0; i < kIndexTries; ++i) {
        if (index.Open(log, 0, 0))
            return true;
        const int error = index.GetErrno();
        // Just a file that is busy for the moment is worth another try; other errors end the
        // attempts at once.
        if (error != EAGAIN && error != EWOULDBLOCK) {
            ZLOG_ERROR("Open file %s  failed.err :%d", log.c_str(), error);
            return false;
        }
        if (Clock().Sleep(kIndexRetryMs, &m_stopEvent))
            return false;
    }
    ZLOG_ERROR("Open file %s  failed with max retry.err :%d", log.c_str(), index.GetErrno());
    return false;
}

bool CTextLogSavedJob::ReadRange(const std::string& log, uint64_t from, uint64_t to,
                                 const std::vector<std::string>& columns, int kind, CReplacingFile& out,
                                 Outcome& outcome, uint64_t started, bool limited)
{
    CLogExtFile index("TextLogSavedJob");
    if (!OpenIndex(index, log))
        return false;
    COmnitraceFile file;
    if (!file.Open(log, 0, 0, 1)) {
        ZLOG_ERROR("Open file %s failed. Error :%d", log.c_str(), errno);
        return false;
    }
    uint64_t found = 0;
    const uint64_t offset = index.GetOffset(from, found, nullptr, false);
    if (offset == CLogExtFile::kNotFound) {
        ZLOG_ERROR("message %llu is not in the index of %s", Ull(from), log.c_str());
        return false;
    }
    // The index reports which message the offset belongs to, which may not be the one asked for.
    // The start and the last number follow the message really found.
    from = found;
    outcome.last = from;
    file.Seek(static_cast<int64_t>(offset), CFile::begin);
    // Posted once both files are open and the offset is known. A run that fails earlier therefore
    // reports an end without a start.
    PostSaveStarted(m_sink.get(), from, to);

    // The names are resolved to column kinds once, before the loop, and the same set then serves
    // all messages.
    std::vector<CColItem> set;
    for (size_t i = 0; i < columns.size(); ++i)
        set.push_back(CColItem{columns[i], static_cast<int>(i), 10, m_services.columns.OrdinalOf(columns[i])});
    COmnitraceMessageParser parser(m_services);
    auto message = std::make_shared<CZIRKMessage>();
    Row row;
    std::string lines;
    uint64_t read = 0;
    try {
        // Both ends are included: a range of one message reads that message.
        while (!m_stop.load() && file.GetNextMessage(message)) {
            const uint64_t number = message->GetMessageNumber();
            // Covers a range whose last number is missing: for 5 to 8 in a log with 5, 7 and 9,
            // message 9 is read but not written, and the last number stays 7. If 8 is there, the
            // test at the loop's end stops without reading further.
            if (number > to)
                break;
            if (CZIRKMessage::StoredDataBytes(message->GetDataLength()) == 0)
                ZLOG_ERROR("Read log data error %llu, skip it!", Ull(outcome.last + 1));
            outcome.last = number;
            if (++read % kProgressEvery == 0) {
                PostSaveProgress(m_sink.get(), number);
                // The limit is tested together with the progress, so it can be overrun by up to
                // kProgressEvery messages. The time counts from the start of Export: waiting for
                // the index is included, waiting for the database is not.
                if (limited && Clock().NowMs() - started > kRequestLimitMs) {
                    ZLOG_ERROR("Save csv file passed %llu ms at message %llu", Ull(kRequestLimitMs), Ull(number));
                    outcome.error = "Save csv file did not finish within 20 minutes";
                    return false;
                }
            }
            row.clear();
            parser.Process(message, set, row);
            // A message for which the parser gives no cells leaves no line, yet it counts as read
            // in the last number and the progress.
            if (!row.empty())
                AppendLine(kind, columns, row, lines);
            // Lines are gathered until they reach 1048576 bytes, which saves a write per message;
            // a piece can exceed that by part of a line.
            if (lines.size() >= kWriteChunk) {
                if (!out.Write(lines)) {
                    ZLOG_ERROR("Write item file error:%d,%d", out.GetErrno(), errno);
                    outcome.error = "Write file error: " + out.GetError();
                    return false;
                }
                lines.clear();
            }
            if (number >= to)
                break;
        }
    } catch (const CFileException& e) {
        ZLOG_WARNING("CException. FilePos:%u, err:%d", static_cast<unsigned>(file.GetPosition()), e.Error());
        // No text is set here, so Export fills in the general read error or, after a stop, the
        // stopped text. Exceptions of types not caught here go up to Process if they are standard
        // ones.
        return false;
    } catch (const CArchiveException& e) {
        ZLOG_WARNING("CException. FilePos:%u, err:%d", static_cast<unsigned>(file.GetPosition()), errno);
        return false;
    }
    // Writes what remained below a full piece; without this the last lines of the file would be
    // missing.
    if (!out.Write(lines)) {
        ZLOG_ERROR("Write item file error:%d,%d", out.GetErrno(), errno);
        outcome.error = "Write file error: " + out.GetError();
        return false;
    }
    return true;
}

// ---- the user-interface thread

void CTextLogSavedJob::OnPrepared(bool found)
{
    if (!m_prepared)
        return;
    // Taken out of the member before the call, so the callback may start another prepare and its
    // new callback is not wiped afterwards. The member is set to null because a moved-from
    // function has no defined content.
    const auto done = std::move(m_prepared);
    m_prepared = nullptr;
    done(found);
}

void CTextLogSavedJob::OnSaveProgress(uint64_t number)
{
    for (ILogParserObject* listener : m_listeners)
        listener->OnParseProgress(number);
}

void CTextLogSavedJob::OnSaveStarted(uint64_t from, uint64_t to)
{
    for (ILogParserObject* listener : m_listeners) {
        ZLOG_NOTICE("start saving log");
        listener->OnParseStart(from, to);
    }
}

void CTextLogSavedJob::OnSaveEnded(uint64_t last, int result)
{
    for (ILogParserObject* listener : m_listeners) {
        ZLOG_NOTICE("stop saving!");
        listener->OnParseEnd(last, result);
    }
}

void CTextLogSavedJob::OnMessageLoadingNewLog(CMsgLoadingNewLog*)
{
    // A run still working on the old log is ended before the new one comes in; an export stopped
    // this way discards its output and ends as failed.
    StopThread(true);
}

void CTextLogSavedJob::OnMessageNewLogLoaded(CMsgNewLogLoaded* message)
{
    if (!message)
        return;
    uint64_t first = 0;
    uint64_t last = 0;
    if (::GetLogRange(message->m_logFile, first, last)) {
        SetLog(message->m_logFile, first, last);
    } else {
        // Without a readable range just the path is taken over; a later prepare looks for the
        // range again through FindRange.
        std::lock_guard lock(m_mutex);
        m_logPath = message->m_logFile;
    }
}
