// How late the user-interface thread runs while it hands files, child programs, ports and the
// settings' flush to a worker, beside the same step run on it directly (as the windows did
// before). Each benchmark runs with the argument 0 (the step on the user-interface thread)
// and 1 (the window's path now: the step on its core's worker, the result posted back) and
// reports stall_ms, the worst lateness of that thread over the step (aim 65 ms),
// stall_waiting_ms (of it, the time the thread waited for a processor: the machine is shared)
// and load, the one-minute load average.
// BM_NvmImage: lfsutil lists a 30 MiB image and extracts its 30 MiB file (NVM file pane).
// BM_ConfigFlush: a configuration of 2,000 lines written and synced (the six settings windows).
// BM_SavePage: a page of 1,000 rows saved as text (the log viewer's Save Page As Text).
// BM_StructSave: 200,000 lines of a structure saved as text (the structure pane).
// BM_DeviceDialog: the port scan, and OK with a device whose port opens and waits for the
//   device's answer (the connection dialog).
// BM_LogOpen: a log of ZIRK_BENCH_LOG_MIB MiB (default 1024) with 100,000 bookmarks: its
//   range from the index and its bookmark file read (the log viewer opening a log).
// BM_ExpandAll: a tree of 30,000 items expanded at once (the filter dialog's Expand All).
#include "BenchApp.h"
#include "CActiveDevDlg.h"
#include "CCommManager.h"
#include "CDeviceChoices.h"
#include "CNvmFilePane.h"
#include "COmnitraceListCtrl.h"
#include "CSuePane.h"
#include "IFileDialogs.h"
#include "GeneratedLogBench.h"
#include "LogBench.h"
#include "Sue/CSueDataManager.h"
#include "core/CBookmarkStore.h"
#include "core/CNvmImageBrowser.h"
#include "core/COmnitraceListRules.h"
#include "core/CTaskThread.h"
#include "core/CXMLAdapter.h"
#include "core/GetLogRange.h"
#include "core/INotifier.h"
#include "platform/CProcessRunner.h"
#include "trace/road/CCommProfile.h"
#include "ui/CQueuedPoster.h"
#include "ui/CTreeCtrlEx.h"
#include "ui/CUiStallProbe.h"

#include "ui/CGUIWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QTreeWidgetItem>
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace {

constexpr uint64_t kImageBytes = 30ull << 20;
constexpr int kConfigLines = 2000;
constexpr uint64_t kBookmarks = 100000;

class QuietNotifier : public INotifier {
public:
    void ShowMessage(const std::string&, const std::string&, Icon) override {}
};

// The step started on the user-interface thread of a running event loop, until done() holds,
// with the probe watching that thread; the counters of the run.
void Measure(benchmark::State& state, const std::function<void()>& start, const std::function<bool()>& done)
{
    CUiStallProbe probe;
    double seconds = 0;
    for (auto _ : state) {
        probe.Reset();
        probe.Start();
        seconds = benchmain::RunUntil(start, done, 120000);
        probe.Stop();
        state.SetIterationTime(seconds);
    }
    state.counters["stall_ms"] = probe.WorstLatenessMs();
    state.counters["stall_waiting_ms"] = probe.WorstWaitingMs();
    state.counters["stall_aim_ms"] = CUiStallProbe::kAimMs;
    state.counters["load"] = genbench::LoadAverage();
}

bool OnWorker(benchmark::State& state)
{
    return state.range(0) != 0;
}

// The image: the sample's files beside one of 30 MiB, made with the sample's own tool.
std::string BigImage(benchmark::State& state)
{
    const std::string image = logbench::Dir() / "big.fs";
    if (std::filesystem::exists(image))
        return image;
    const std::filesystem::path root = logbench::Dir() / "root";
    std::filesystem::create_directories(root);
    std::filesystem::copy(std::string(ZIRK_SOURCE_DIR) + "/samples/lfs/root", root,
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    std::ofstream(root / "big.bin", std::ios::binary) << std::string(kImageBytes, '\x5a');
    if (!logbench::RunOrFail(state, {"python3", std::string(ZIRK_SOURCE_DIR) + "/samples/lfs/make_image.py",
                                     root.string(), image}))
        return {};
    return image;
}

void BM_NvmImage(benchmark::State& state)
{
    const std::string image = BigImage(state);
    if (image.empty())
        return;
    QuietNotifier notifier;
    struct OneImage : IFileDialogs {
        std::string path;
        std::string OpenFileName(QWidget*, const std::string&, const std::string&, const std::string&) override
        {
            return path;
        }
        std::string SaveFileName(QWidget*, const std::string&, const std::string&, const std::string&) override
        {
            return {};
        }
    } dialogs;
    dialogs.path = image;
    const std::string temp = logbench::Dir() / "nvm";
    CNvmImageBrowser browser(ZIRK_PROGRAM_DIR "/lfsutil", temp, nullptr);
    CNvmFilePane pane(browser, dialogs, notifier);
    if (OnWorker(state)) {
        Measure(state, [&] {
            pane.OpenFs();
            pane.OpenFile("big.bin");
        }, [&] { return browser.WaitIdle({}) && pane.Tree().topLevelItemCount() == 1; });
    } else {
        Measure(state, [&] {
            browser.OpenImage(image);
            browser.Click("big.bin");
        }, [] { return true; });
    }
}

void BM_ConfigFlush(benchmark::State& state)
{
    const std::string file = logbench::Dir() / "config/zirk.xml";
    std::filesystem::create_directories(logbench::Dir() / "config");
    std::filesystem::remove(file);
    CXMLAdapter config(file);
    for (int i = 0; i < kConfigLines; ++i)
        config.SetInt("Bench\\Section" + std::to_string(i / 50) + "\\Key" + std::to_string(i), i);
    if (OnWorker(state))
        Measure(state, [&] { config.FlushLater(); }, [&] { return config.WaitFlushed({}); });
    else
        Measure(state, [&] { config.Flush(); }, [] { return true; });
}

void BM_SavePage(benchmark::State& state)
{
    COmnitraceListCtrl list;
    list.SetColumnMenu({{"Index", true, 0}, {"Message", true, 1}, {"UE Time", true, 2}});
    list.SetHeader({{"Index", 0, 80}, {"Message", 1, 200}, {"UE Time", 2, 120}});
    for (int i = 0; i < 1000; ++i)
        list.Model().AddRow(static_cast<uint64_t>(i), {std::to_string(i), std::string(200, 'm'), "12:00:00.000"}, 0);
    CTaskThread tasks("BenchPageFile", CQueuedPoster::For(&list));
    list.SetFileTasks(&tasks);
    const std::string path = logbench::Dir() / "page.txt";
    if (OnWorker(state)) {
        Measure(state, [&] { list.SavePageAsText(path); }, [&] { return tasks.WaitIdle({}); });
    } else {
        Measure(state, [&] {
            const std::string text = COmnitraceListRules::PageText(
                list.Model().Columns(), list.Model().rowCount(), [&](int row, int column) { return list.Model().Text(row, column); });
            COmnitraceListRules::SavePageText(path, text);
        }, [] { return true; });
    }
}

void BM_StructSave(benchmark::State& state)
{
    std::vector<std::string> lines;
    for (int i = 0; i < 200000; ++i)
        lines.push_back("\t\tfield" + std::to_string(i) + ", unsigned int, " + std::to_string(i) + ", ");
    QuietNotifier notifier;
    CSuePane pane(CSueDataManager::Instance(), notifier);
    CSueDocument& document = pane.Document();
    const std::string path = logbench::Dir() / "struct.txt";
    std::string error;
    if (OnWorker(state))
        Measure(state, [&] { document.SaveLinesLater(path, lines, [](bool, int, const std::string&) {}); }, [&] { return document.WaitIdle({}); });
    else
        Measure(state, [&] { CSueDocument::SaveLines(path, lines, error); }, [] { return true; });
}

// A pseudo-terminal that nobody answers: the device's port opens and the link waits for its
// handshake.
struct SilentPort {
    int master = -1;
    std::string path;
    SilentPort()
    {
        int slave = -1;
        char name[256] = {};
        if (openpty(&master, &slave, name, nullptr, nullptr) == 0) {
            close(slave);
            path = name;
        }
    }
    ~SilentPort()
    {
        if (master >= 0)
            close(master);
    }
};

void BM_DeviceDialog(benchmark::State& state)
{
    SilentPort port;
    if (port.path.empty()) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    CCommManager& manager = CCommManager::Instance();
    CActiveDevDlg dialog(manager);
    manager.DialogTasks().WaitIdle(std::chrono::seconds(30));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    const auto choose = [&](bool enable) {
        std::vector<CDeviceChoices::Choice> choices(3);
        choices[0] = {CCommProfile::PROTOCOL_RAW, 115200, port.path, enable};
        return choices;
    };
    bool enabled = false;
    if (OnWorker(state)) {
        Measure(state, [&] {
            dialog.Refresh();
            dialog.RowOf(0).enabled->setChecked(!enabled);
            dialog.RowOf(0).port->setEditText(QString::fromStdString(port.path));
            enabled = !enabled;
            dialog.Apply(nullptr);
        }, [&] { return manager.DialogTasks().WaitIdle({}); });
    } else {
        Measure(state, [&] {
            // The dialog scanned the ports once for each of its rows.
            for (int row = 0; row < CDeviceChoices::kDevices; ++row)
                CDeviceChoices::Scan(manager, {}, false);
            enabled = !enabled;
            CDeviceChoices::Apply(manager, choose(enabled));
        }, [] { return true; });
    }
    CDeviceChoices::Apply(manager, choose(false));
}

// A generated log with 100,000 bookmarks in its bookmark file.
std::string BookmarkedLog(benchmark::State& state)
{
    static std::string log;
    if (!log.empty())
        return log;
    const std::string path = logbench::Dir() / "open.otr";
    if (!genbench::GenerateLog(state, path, logbench::RecordCount() * logbench::kRecordBytes))
        return {};
    CBookmarkStore store(CGUIWindow::Factory());
    store.Cache(path);
    std::vector<BookmarkRequest> requests;
    for (uint64_t n = 0; n < kBookmarks; ++n)
        requests.push_back({n * 10, "", ""});
    store.Add(requests);
    benchmain::RunUntil([] {}, [&] { return store.GetBookmarks().size() == kBookmarks && store.WaitIdle({}); });
    if (store.GetBookmarks().size() != kBookmarks) {
        state.SkipWithError("the bookmarks were not added");
        return {};
    }
    log = path;
    return log;
}

void BM_LogOpen(benchmark::State& state)
{
    const std::string log = BookmarkedLog(state);
    if (log.empty())
        return;
    std::unique_ptr<CBookmarkStore> store;
    if (OnWorker(state)) {
        Measure(state, [&] {
            store = std::make_unique<CBookmarkStore>(CGUIWindow::Factory());
            store->CacheLater(log);
        }, [&] { return store->WaitIdle({}) && store->GetBookmarks().size() == kBookmarks; });
    } else {
        Measure(state, [&] {
            store = std::make_unique<CBookmarkStore>(CGUIWindow::Factory());
            store->Cache(log);
            uint64_t first = 0;
            uint64_t last = 0;
            GetLogRange(log, first, last);
        }, [] { return true; });
    }
    state.counters["bookmarks"] = static_cast<double>(store ? store->GetBookmarks().size() : 0);
}

void BM_ExpandAll(benchmark::State& state)
{
    CTreeCtrlEx tree;
    auto* root = new QTreeWidgetItem(&tree, {QStringLiteral("All")});
    for (int group = 0; group < 300; ++group) {
        auto* node = new QTreeWidgetItem(root, {QStringLiteral("Module %1").arg(group)});
        for (int leaf = 0; leaf < 100; ++leaf)
            new QTreeWidgetItem(node, {QStringLiteral("MESSAGE_%1_%2").arg(group).arg(leaf)});
    }
    tree.resize(400, 600);
    tree.show();
    bool expand = true;
    Measure(state, [&] {
        tree.ExpandAndCollapseAll(expand ? 1 : 0);
        expand = !expand;
    }, [] { return true; });
}

BENCHMARK(BM_NvmImage)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ConfigFlush)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SavePage)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_StructSave)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DeviceDialog)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_LogOpen)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ExpandAll)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(4);

} // namespace

int main(int argc, char** argv)
{
    const int status = benchmain::RunWithApplication(argc, argv, logbench::Dir() / "data");
    logbench::RemoveDir();
    return status;
}
