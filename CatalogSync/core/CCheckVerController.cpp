/*
 * Holds the versions and the path history of one device and runs the update on its worker thread.
 * StartUpdate fills the task members and starts the thread, Process installs the text and posts
 * its end, and OnUpdateDone waits for the thread and turns the result into boxes for the callback.
 * The task members need no lock, because the user-interface thread touches them only before
 * Create() or after StopAndWait(). Keep that order when adding a task.
 */
#include "CCheckVerController.h"

#include "ReadDbVersion.h"
#include "core/CLog.h"
#include "core/CXMLAdapter.h"
#include "core/FileUtils.h"
#include "database/CBankWrapper.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr const char* kBadFile = "Update database failed! the file is incorrect or corrupted!\nPlease check it again.";

// The first call writes nothing and returns the length: "%s does not exist!" with "/a.txt" gives
// 22. The second call fills the 22 characters and puts its terminator where the string already
// keeps one, hence the size plus 1.
std::string Format(const char* format, const std::string& a)
{
    const int size = std::snprintf(nullptr, 0, format, a.c_str());
    std::string text(static_cast<size_t>(size), '\0');
    std::snprintf(text.data(), text.size() + 1, format, a.c_str());
    return text;
}

} // namespace

CCheckVerController::CCheckVerController(int device, int ueVersion, CXMLAdapter& config, DatabaseFolders folders,
                                         const WorkerSinkFactory& sinks)
    : CThread("CheckVersion"), m_device(device), m_ueVersion(ueVersion), m_config(config),
      m_folders(std::move(folders)), m_pcVersion(ReadDbVersion(CBankWrapper::GetDBFilePath())),
      m_lastPath(config.GetText(LastPathKey(), "")), m_sink(sinks(*this))
{
    // The first empty slot ends the list: with Path0 and Path2 set and Path1 empty, only Path0 is
    // read.
    for (size_t slot = 0; slot < kHistorySize; ++slot) {
        std::string path = config.GetText(HistoryKey(slot), "");
        if (path.empty())
            break;
        m_history.push_back(std::move(path));
    }
}

CCheckVerController::~CCheckVerController()
{
    // The worker runs this class's Process and posts to the sink, so it has to end before the sink
    // and the other members go.
    StopAndWait();
    m_sink.reset();
}

std::string CCheckVerController::VersionText(int version)
{
    char text[16];
    // The cast makes -1 print as 0xffffffff. Two characters of prefix, eight digits and the
    // terminator take 11 of the 16 bytes.
    std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(version));
    return text;
}

CCheckVerController::Icon CCheckVerController::IconFor(int ueVersion, int pcVersion)
{
    return ueVersion != 0 && ueVersion == pcVersion ? Icon::versionsEqual : Icon::versionsDiffer;
}

void CCheckVerController::PutFirst(std::vector<std::string>& history, const std::string& path)
{
    // Erasing first keeps a path from being listed twice. A new path on a full list makes eleven
    // entries for a moment, and the resize drops the last. path must not refer to an entry of
    // history itself, since the erase moves the entries.
    const auto listed = std::find(history.begin(), history.end(), path);
    if (listed != history.end())
        history.erase(listed);
    history.insert(history.begin(), path);
    if (history.size() > kHistorySize)
        history.resize(kHistorySize);
}

std::optional<CCheckVerController::Box> CCheckVerController::StartUpdate(const std::string& path, Done done)
{
    // The refusals come before any member is changed, so a second click cannot disturb the path or
    // the callback of a running update.
    if (m_busy)
        return Box{"An update is running; wait for its end.", kCaption, INotifier::Warning};
    if (path.empty())
        return Box{"Choose the new database text first: type its path or pick it with \"...\".", kCaption,
                   INotifier::Warning};
    if (!FileUtils::FileExist(path))
        return Box{Format("%s does not exist!", path), kCaption, INotifier::Warning};
    StopAndWait(); // the last run has posted its end and is leaving
    // The members are set before Create(), because the worker reads the task and the path as soon
    // as it runs.
    m_busy = true;
    m_task = Task::update;
    m_path = path;
    m_done = std::move(done);
    Create();
    return std::nullopt;
}

void CCheckVerController::Process()
{
    // Saving settings posts no event: nobody waits for it but the next StopAndWait().
    if (m_task == Task::saveSettings) {
        m_config.Flush();
        return;
    }
    m_install = InstallDatabaseText(m_path, m_folders);
    // Reset for each run, so that a version read by an earlier update cannot pass for this one's.
    m_readBack = -1;
    if (m_install.Installed()) {
        m_config.SetText(LastPathKey(), m_path);
        m_config.Flush();
        // The path is asked for anew, because an install can change the database folder in use.
        m_readBack = ReadDbVersion(CBankWrapper::GetDBFilePath());
    }
    // Posted last, when the results that the handler reads are complete.
    PostUpdateDone(m_sink.get());
}

void CCheckVerController::OnUpdateDone()
{
    // The worker may still be on its way out of Process after posting.
    StopAndWait();
    // Cleared before the callback, which may close the dialog or start another update.
    m_busy = false;
    const Outcome outcome = TakeOutcome();
    if (m_done) {
        // Moved to a local first, so a callback that starts a new update can set m_done without
        // replacing the function that is running. A moved-from function has no defined content,
        // hence the explicit null.
        const Done done = std::move(m_done);
        m_done = nullptr;
        done(outcome);
    }
}

CCheckVerController::Outcome CCheckVerController::TakeOutcome()
{
    Outcome outcome;
    // The failed cases return from the switch, before the history, the last path or the version is
    // changed.
    switch (m_install.outcome) {
    case DatabaseInstall::Outcome::notFound:
        outcome.boxes.push_back({Format("%s does not exist!", m_path), kCaption, INotifier::Warning});
        return outcome;
    case DatabaseInstall::Outcome::noVersion:
        outcome.boxes.push_back({kBadFile, "Warning", INotifier::Error});
        return outcome;
    case DatabaseInstall::Outcome::copyFailed:
        outcome.boxes.push_back({"Copying file " + m_path + " to " + m_install.target +
                                     " failed, code:" + std::to_string(m_install.error) + "\n" + m_install.reason,
                                 kCaption, INotifier::Error});
        // The first box gives the details of the failed copy, this second one the verdict.
        outcome.boxes.push_back({"Update database failed!", kCaption, INotifier::Error});
        return outcome;
    case DatabaseInstall::Outcome::installed:
        break;
    }
    // The file has been installed from here on, so its path is remembered even when the version
    // cannot be read back below.
    PutFirst(m_history, m_path);
    m_lastPath = m_path;
    if (m_readBack == -1) {
        ZLOG_ERROR("the installed database text %s has no version", m_install.target.c_str());
        outcome.boxes.push_back({kBadFile, "Warning", INotifier::Error});
        return outcome;
    }
    m_pcVersion = m_readBack;
    m_updated = true;
    outcome.updated = true;
    outcome.boxes.push_back({"Databases updated!", "Information", INotifier::Information});
    return outcome;
}

void CCheckVerController::SaveHistory()
{
    for (size_t slot = 0; slot < m_history.size(); ++slot)
        m_config.SetText(HistoryKey(slot), m_history[slot]);
    // The single worker is taken and m_task belongs to it now, so no save can be started here.
    if (m_busy) {
        ZLOG_ERROR("the history is saved while an update runs; its file is written later");
        return;
    }
    StopAndWait();
    m_task = Task::saveSettings;
    Create();
}

std::string CCheckVerController::LastPathKey() const
{
    return "CheckVersion\\Last_Path_Dev" + std::to_string(m_device) + "\\Path";
}

std::string CCheckVerController::HistoryKey(size_t slot) const
{
    return "CheckVersion\\Dev_" + std::to_string(m_device) + "_Path\\Path" + std::to_string(slot);
}
