/*
 * Loads the signal database, compares the bank's version before and after, and announces the
 * result to the window and the viewers. The Start calls wrap LoadDatabase in threads that Launch
 * keeps in m_threads until Stop joins them. A text update takes another path: it installs the
 * file, reloads on a worker while the caller waits, and rolls the file back if the reload fails.
 * CheckChipType touches just the text file and does not load it.
 */
#include "CDatabaseLoader.h"

#include "CFramePostsLink.h"

#include "core/CImcBulidIn.h"
#include "core/CLog.h"
#include "core/CXMLAdapter.h"
#include "core/ImcMessages.h"
#include "database/CBankWrapper.h"
#include "platform/CReplacingFile.h"
#include "platform/CThreadName.h"

#include <exception>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>

namespace {

constexpr const char* kLoadThreadName = "LoadingDb";

// An empty file counts as read: bytes becomes empty and the result is true.
bool ReadWhole(const std::string& path, std::string& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

void PostLoadDoneUnchanged(int device, EChipType chip)
{
    auto* message = new CMsgLoadDbDoneVerUnchanged;
    message->m_device = device;
    message->m_chipType = static_cast<int>(chip);
    message->Post();
    // Gives up the reference held since new; the message must not be used after this.
    message->DecRef();
}

} // namespace

CDatabaseLoader::CDatabaseLoader(CBankWrapper& bank, CFramePostsLink& window, CImcBulidIn& requests,
                                 DatabaseFolders folders)
    : m_bank(bank), m_window(window), m_requests(requests), m_folders(std::move(folders))
{
}

CDatabaseLoader::~CDatabaseLoader()
{
    // The thread bodies use this object, so they must end before its members go. Destroying a
    // std::thread that is still joinable would also terminate the program.
    Stop();
}

void CDatabaseLoader::LoadDatabase(int device)
{
    m_window.With([](IMainFramePosts& w) { w.PostLoadingDatabase(1); });
    // Taken before the load, since the load may change it; the comparison below decides which
    // announcement goes out. Equal values mean the viewers' data still holds, so they get the
    // message for an unchanged version.
    const auto before = static_cast<uint32_t>(m_bank.GetVersion());
    struct LoadEnd {
        CFramePostsLink& window;
        ~LoadEnd() { window.With([](IMainFramePosts& w) { w.PostLoadingDatabase(-1); }); }
    };
    {
        LoadEnd end{m_window}; // the count drops also when the load throws
        m_bank.LoadDatabase();
    }
    const auto after = static_cast<uint32_t>(m_bank.GetVersion());
    const EChipType chip = m_bank.CheckDataFormat();
    ZLOG_AS(LL_INFO, "CMainFrame::LoadDatabase", "Loaded database devid: %d, old ver:0x%8x, new ver:0x%8x", device,
            before, after);
    if (before != after)
        m_requests.PostMsgDatabaseChanged(device, before, after, chip);
    else
        PostLoadDoneUnchanged(device, chip);
}

void CDatabaseLoader::StartLoad(int device)
{
    Launch("CMainFrame::LoadingDbThread", device, [this, device] {
        constexpr const char* kFunction = "CMainFrame::FuncLoadingDb";
        const unsigned id = CThreadName::CurrentId();
        ZLOG_AS(LL_NOTICE, kFunction, "Enter Thread ThreadID:%u  Device %d", id, device);
        LoadDatabase(device);
        ZLOG_AS(LL_NOTICE, kFunction, "Thread ID:%u exited. Device %d", id, device);
    });
}

void CDatabaseLoader::StartLoadForNewDevice(int device, int status, int protocol, bool serialConsole)
{
    // The arguments are captured by value because this call returns while the thread still needs
    // them.
    Launch("CMainFrame::LoadingDbByNewDeviceThread", device, [=, this] {
        constexpr const char* kFunction = "CMainFrame::FuncLoadingByNewDevice";
        const unsigned id = CThreadName::CurrentId();
        ZLOG_AS(LL_NOTICE, kFunction, "Enter Thread(ThreadID:%u) DeviceID%d", id, device);
        // Any other combination loads nothing and announces nothing; the thread just logs its
        // start and end. For example, status 1 with protocol 1 on a serial console stops here.
        if (status == 1 && !serialConsole && protocol == 1) {
            LoadDatabase(device);
            // The viewers learn of the device only once its database is there.
            m_requests.PostMsgDeviceChanged(device, 1, 1, 0);
        }
        ZLOG_AS(LL_NOTICE, kFunction, "Thread(ID:%u) exited. DeviceID%d", id, device);
    });
}

// Runs body on a new thread and catches whatever it throws, because an exception leaving a thread
// function terminates the program. The function name is used only as the log's origin, and has to
// be a string that outlives the thread, since just the pointer is copied.
void CDatabaseLoader::Launch(const char* function, int device, std::function<void()> body)
{
    std::lock_guard lock(m_mutex);
    m_threads.emplace_back([function, device, body = std::move(body)] {
        CThreadName::SetCurrent(kLoadThreadName);
        try {
            body();
        } catch (const std::exception& e) {
            ZLOG_AS(LL_ERROR, function, "Exception throw from FuncLoadingDb.");
            ZLOG_AS(LL_ERROR, function, "device %d: %s", device, e.what());
        } catch (...) {
            ZLOG_AS(LL_ERROR, function, "Exception throw from FuncLoadingDb.");
        }
    });
}

void CDatabaseLoader::Stop()
{
    // The list is swapped out under the lock and joined outside it, so a caller of Launch is not
    // blocked for the length of a load. A second Stop finds an empty list and returns at once.
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(m_mutex);
        threads.swap(m_threads);
    }
    for (std::thread& thread : threads)
        thread.join();
}

// Returns false before announcing anything when the bank refuses the text, which lets
// UpdateDatabaseFile roll back without the viewers having heard of the new one.
bool CDatabaseLoader::UpdateDatabaseTask()
{
    const auto before = static_cast<uint32_t>(m_bank.GetVersion());
    if (!m_bank.LoadDatabase())
        return false;
    const auto after = static_cast<uint32_t>(m_bank.GetVersion());
    // Announced even with equal versions: the requester asked for this text.
    m_requests.PostMsgDatabaseChanged(0, before, after, m_bank.CheckDataFormat());
    m_requests.PostMsgRefreshDBVersion(0, 1);
    return true;
}

std::string CDatabaseLoader::UpdateDatabaseFile(const std::string& path)
{
    const DatabaseInstall install = InstallDatabaseText(path, m_folders);
    // Every outcome but installed returns here, before the worker starts, so there is nothing to
    // roll back on those paths.
    switch (install.outcome) {
    case DatabaseInstall::Outcome::installed:
        break;
    case DatabaseInstall::Outcome::notFound:
        return "can't find file(" + path + ").";
    case DatabaseInstall::Outcome::noVersion:
        return "Update database failed";
    case DatabaseInstall::Outcome::copyFailed:
        return "copy database file " + path + " failed. reason:" + std::to_string(install.error);
    }
    // The reload runs on a worker of its own, as the load threads do; this thread waits.
    std::promise<bool> loaded;
    // The worker may hold a reference to the local promise because this function joins it before
    // returning. The promise is set on both paths, by the result or by the catch, so the wait
    // below ends even when the reload throws.
    std::thread worker([this, &loaded] {
        CThreadName::SetCurrent("UpdateDatabase");
        try {
            loaded.set_value(UpdateDatabaseTask());
        } catch (...) {
            loaded.set_value(false);
        }
    });
    const bool ok = loaded.get_future().get();
    worker.join();
    if (ok)
        return {};
    ZLOG_ERROR("the new database text %s did not load; the previous one is put back", path.c_str());
    // The file has to be back before the bank loads again, or it would read the refused text a
    // second time. This second load goes straight to the bank and posts no change.
    RollBack(install);
    m_bank.LoadDatabase();
    return "Update database failed";
}

// Undoes an install in one of two ways. If the text went into another folder, or there was none
// before, the new file is deleted and the old folder, if any, is selected again. Otherwise the
// target was overwritten in place and gets the backup's bytes.
void CDatabaseLoader::RollBack(const DatabaseInstall& install)
{
    if (!install.previousFolder.empty() || install.backup.empty()) {
        // No previous text there (the install moved the folder, or found none): the new one goes.
        std::error_code error;
        // The error_code form does not throw for a file system error, so the folder is still
        // switched back when the removal fails.
        std::filesystem::remove(install.target, error);
        if (error)
            ZLOG_ERROR("cannot remove %s (%s)", install.target.c_str(), error.message().c_str());
        if (!install.previousFolder.empty())
            CBankWrapper::SetDBPath(install.previousFolder);
        return;
    }
    std::string old, reason;
    // The backup is read whole before the target is touched; if it cannot be read, the replacement
    // is not tried.
    if (!ReadWhole(install.backup, old) ||
        !CReplacingFile::ReplaceWith(install.target, old, CReplacingFile::ModeRule::keepOld, &reason))
        ZLOG_ERROR("cannot put the previous database text back (%s); it is in %s", reason.c_str(),
                   install.backup.c_str());
}

void CDatabaseLoader::CheckChipType(CXMLAdapter& config, const std::string& replacementFolder)
{
    constexpr const char* kFunction = "CMainFrame::CheckChipType";
    // Starts at zero, so the comparisons below have a defined value even if the call does not set
    // it.
    EChipType installed{};
    m_bank.GetVersionFromFile(installed);
    const int remembered = config.GetInt("Common\\IsC1Chip", CHIP_MV220);
    std::string replacement;
    // CHIP_MV220 and CHIP_MV400 count as one family: with CHIP_MV400 remembered and CHIP_MV220
    // installed, the text stays. With no setting stored, CHIP_MV220 is assumed.
    if (remembered == CHIP_MV220 || remembered == CHIP_MV400) {
        if (installed != CHIP_MV220 && installed != CHIP_MV400)
            replacement = replacementFolder + "/reports-c1.txt";
    } else if (installed == CHIP_MV220) {
        replacement = replacementFolder + "/reports-n.txt";
    }
    if (replacement.empty())
        return;
    std::string bytes;
    // Read completely first, so that a missing replacement leaves the installed text alone.
    if (!ReadWhole(replacement, bytes)) {
        ZLOG_AS(LL_ERROR, kFunction, "can't find file %s", replacement.c_str());
        return;
    }
    std::string reason;
    const std::string target = CBankWrapper::GetDBFilePath();
    if (!CReplacingFile::ReplaceWith(target, bytes, CReplacingFile::ModeRule::keepOld, &reason))
        ZLOG_AS(LL_ERROR, kFunction, "copy %s to %s failed: %s", replacement.c_str(), target.c_str(), reason.c_str());
    else
        ZLOG_AS(LL_NOTICE, kFunction, "%s replaces %s for chip type %d", replacement.c_str(), target.c_str(),
                remembered);
}
