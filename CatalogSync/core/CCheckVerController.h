#pragma once
#include "ICheckVerControllerMessages.h"
#include "core/CThread.h"
#include "core/INotifier.h"
#include "core/IWorkerEventSink.h"
#include "database/InstallDatabaseText.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CXMLAdapter;

// What the "CheckVersion" dialog shows and does: the device's (UE) and the installed (PC)
// database versions as "0x%08x" texts, the icon for equal or differing versions, the path
// history of the device, and the update of the database text from a chosen file.
//
// Settings (read with "" as default): "CheckVersion\Last_Path_Dev<d>\Path", the last path
// whose update succeeded (written then); "CheckVersion\Dev_<d>_Path\Path<i>", the history,
// newest first, at most ten (written by SaveHistory).
//
// The update runs on the worker "CheckVersion": it installs the file (InstallDatabaseText:
// a file without a version is refused before anything is replaced), writes the last path,
// reads the installed version back and posts WM_CS_UPDATE_DONE; the handler takes the
// outcome on the sink's thread and hands done the boxes to show. The settings are written
// to their file on the same worker.
//
// Threading: construction, the getters, StartUpdate, SaveHistory, OnUpdateDone and
// destruction on the user-interface thread (the sink's); the worker touches only the
// update's own members and the configuration store, which locks itself. The destructor
// waits for a running update; its outcome is then dropped.
class CCheckVerController : public ICheckVerControllerMessages, public CThread {
public:
    enum class Icon { versionsDiffer, versionsEqual };
    struct Box {
        std::string text;
        std::string caption;
        INotifier::Icon icon = INotifier::Information;
        bool operator==(const Box&) const = default;
    };
    // How an update ended: whether it updated, and the boxes to show, in order.
    struct Outcome {
        bool updated = false;
        std::vector<Box> boxes;
    };
    using Done = std::function<void(const Outcome&)>;

    static constexpr size_t kHistorySize = 10;
    static constexpr const char* kCaption = "CatalogSync";

    // Reads the installed text's version from the database folder in use, the last path
    // and the history of the device.
    CCheckVerController(int device, int ueVersion, CXMLAdapter& config, DatabaseFolders folders,
                        const WorkerSinkFactory& sinks);
    ~CCheckVerController() override;

    // "0x%08x": eight lower-case hexadecimal digits; -1 is 0xffffffff.
    static std::string VersionText(int version);
    // Equal only for a device version that is not 0 and matches.
    static Icon IconFor(int ueVersion, int pcVersion);
    // The history with path made entry 0: moved there when listed, else put in front with
    // the oldest dropped beyond ten. Paths compare exactly: file names on Linux have case.
    static void PutFirst(std::vector<std::string>& history, const std::string& path);

    int Device() const { return m_device; }
    int UeVersion() const { return m_ueVersion; }
    int PcVersion() const { return m_pcVersion; }
    std::string UeVersionText() const { return VersionText(m_ueVersion); }
    std::string PcVersionText() const { return VersionText(m_pcVersion); }
    Icon CurrentIcon() const { return IconFor(m_ueVersion, m_pcVersion); }
    const std::string& LastPath() const { return m_lastPath; }
    const std::vector<std::string>& History() const { return m_history; }
    // Set by the first successful update and kept for the controller's life.
    bool Updated() const { return m_updated; }
    bool Busy() const { return m_busy; }

    // Starts the update from path; the box to show instead when it cannot start (no path, no
    // such file, one running), and then nothing is touched. done runs when it ended.
    std::optional<Box> StartUpdate(const std::string& path, Done done);
    // Writes the history into the settings and their file (on the worker; done when the
    // controller is gone). Not while an update runs: then only the settings take it.
    void SaveHistory();

    // ICheckVerControllerMessages: the worker ended the update.
    void OnUpdateDone() override;

protected:
    void Process() override;

private:
    Outcome TakeOutcome();
    std::string LastPathKey() const;
    std::string HistoryKey(size_t slot) const;

    enum class Task { update, saveSettings };

    const int m_device;
    const int m_ueVersion;
    CXMLAdapter& m_config;
    const DatabaseFolders m_folders;
    int m_pcVersion = -1;
    bool m_updated = false;
    bool m_busy = false;
    std::string m_lastPath;
    std::vector<std::string> m_history;
    Done m_done;
    // Set before the worker starts, written by it, read after its event.
    Task m_task = Task::update;
    std::string m_path;
    DatabaseInstall m_install;
    int m_readBack = -1;
    std::unique_ptr<IWorkerEventSink> m_sink; // last made, first gone
};
