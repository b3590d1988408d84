// The log-control, options and multi-file dialogs over the main window on a real X server,
// each saved for review: log-control.png, options-save.png, options-delete.png,
// options-socket.png, options-font.png, multi-file.png and the box of a merge that failed,
// multi-file-failed.png.
#include "CLoadMultiFileDlg.h"
#include "CLogControlDlg.h"
#include "CLogControlRun.h"
#include "CMainFrame.h"
#include "CMultiFileMerge.h"
#include "COptionsDlg.h"
#include "COptionsSettings.h"
#include "CSystemSession.h"
#include "CZIRKApp.h"
#include "ILogControlSwitch.h"
#include "ScreenshotSupport.h"

#include "core/CXMLAdapter.h"
#include "platform/CSteadyClock.h"
#include "ui/CColorButton.h"
#include "ui/CListColor.h"
#include "ui/CTreeCtrlEx.h"

#include <DbTestSupport.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// The device side is not part of these pictures: the run's controller only counts.
class CountingSwitch : public ILogControlSwitch {
public:
    void StartLogControl(int, int) override { ++starts; }
    void StopLogControl() override { ++stops; }
    // main reads both counts after driving the dialog: exactly one start is expected, and at least
    // one stop.
    int starts = 0;
    int stops = 0;
};

// Returns false if the window is not exposed within 10 seconds or the grab fails. It may be called
// again on a dialog already open, as the options pages do: show() then changes nothing and the
// pause below gives the new page time to paint.
bool Shoot(QWidget* dialog, const std::string& file)
{
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    if (!QTest::qWaitForWindowExposed(dialog, 10000))
        return false;
    // Exposed does not yet mean painted. qWait keeps the event loop turning, so pending paint
    // events are handled before the grab; a plain sleep would hold them up.
    QTest::qWait(400);
    return screenshot::GrabFrame(dialog, file);
}

// Searches all levels of the tree for the exact text and takes the first match, or null if there
// is none. The tree keeps ownership of the item.
QTreeWidgetItem* Leaf(COptionsDlg& dialog, const QString& text)
{
    const auto found = dialog.Tree()->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.front();
}

} // namespace

using screenshot::Fail;

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: tool_dialogs_screenshot <screenshot folder>\n");
        return 2;
    }
    const std::string shots = argv[1];
    const std::string data = shots + "/tool-dialogs-data";
    screenshot::UseFreshDataFolder(data);
    CZIRKApp app(argc, argv);
    // The application's own Run() is not called here: events are handled inside the QTest waits,
    // so each step that needs the loop must wait through one of them.
    CMainFrame* frame = screenshot::StartMainWindow(app, data.c_str());
    if (!frame)
        return Fail("starting the main window");
    frame->show();
    if (!QTest::qWaitForWindowExposed(frame, 10000))
        return Fail("showing the main window");
    // Shared by all three dialogs, so boxes from an earlier block could still be held when a later
    // one counts them.
    dbtest::RecordingNotifier notifier;

    {
        // The order matters: the run refers to the controller and the dialog to the run, so they
        // are destroyed in reverse, the dialog first.
        CountingSwitch controller;
        CLogControlRun run(controller, CSteadyClock::Instance());
        CLogControlDlg dialog(run, notifier, frame);
        dialog.TimeoutEdit()->setText(QStringLiteral("30"));
        dialog.show();
        QTest::mouseClick(dialog.StartButton(), Qt::LeftButton);
        if (controller.starts != 1 || dialog.StartButton()->isEnabled())
            return Fail("starting the log control");
        if (!Shoot(&dialog, shots + "/log-control.png"))
            return Fail("log-control.png");
        dialog.reject();
        if (controller.stops < 1)
            return Fail("closing the log control");
    }

    {
        // Written before the settings are obtained and the dialog is built, so that both start
        // from these values.
        CXMLAdapter& config = CXMLAdapter::Instance();
        config.SetBool("Common\\AutoSave", true);
        config.SetText("Common\\AutoSaveFolder", data + "/autosave");
        COptionsSettings settings = frame->Session()->OptionsSettings();
        COptionsDlg dialog(settings, notifier, frame);
        if (!Shoot(&dialog, shots + "/options-save.png"))
            return Fail("options-save.png");
        // The page the dialog opens on is already saved above; these three are reached by clicking
        // their leaves.
        const struct {
            const char* leaf;
            const char* file;
        } pages[] = {{"Delete", "options-delete.png"}, {"Communication", "options-socket.png"},
                     {"Appearance", "options-font.png"}};
        for (const auto& page : pages) {
            QTreeWidgetItem* item = Leaf(dialog, QString::fromLatin1(page.leaf));
            if (!item)
                return Fail(std::string("the tree item ") + page.leaf);
            // visualItemRect answers in viewport coordinates, hence the click on the viewport and
            // not on the tree. A leaf under a collapsed parent has no valid rectangle, so the
            // click would miss it.
            const QRect place = dialog.Tree()->visualItemRect(item);
            QTest::mouseClick(dialog.Tree()->viewport(), Qt::LeftButton, {}, place.center());
            if (!Shoot(&dialog, shots + "/" + page.file))
                return Fail(page.file);
        }
        // The opening page plus the three clicked ones make 4.
        if (dialog.ShownPages().size() != 4)
            return Fail("showing every page through the tree");
        dialog.reject();
    }

    {
        const std::string logs = data + "/logs";
        fs::create_directories(logs);
        std::vector<std::string> chosen;
        for (const char* name : {"UE0_capture_0915.bin", "UE0_capture_0930.bin", "UE0_capture_1002.bin"}) {
            // The temporary stream closes at the end of the statement, so the 4096 bytes are on
            // disk before the dialog is given the path.
            std::ofstream(logs + "/" + name) << std::string(4096, 'x');
            chosen.push_back(logs + "/" + name);
        }
        const auto merge = frame->Session()->NewMultiFileMerge();
        CLoadMultiFileDlg dialog(*merge, notifier, false, {}, frame);
        // Stands in for the file dialog, which would wait for a user. The lambda holds its own
        // copy of the paths.
        dialog.SetFileChooser([chosen](QWidget*) { return chosen; });
        dialog.show();
        QTest::mouseClick(dialog.AddButton(), Qt::LeftButton);
        if (dialog.List()->GetItemCount() != 3)
            return Fail("adding three files");
        dialog.List()->selectRow(1);
        dialog.SaveAsBox()->setChecked(true);
        dialog.SaveAsEdit()->setText(QString::fromStdString(data + "/merged/capture.bin"));
        if (!Shoot(&dialog, shots + "/multi-file.png"))
            return Fail("multi-file.png");

        // One of the files is gone by the time of the merge: the box says which and why, as
        // the main program's notifier shows it.
        fs::remove(chosen[2]);
        // The result is dropped on purpose: the check for exactly one box below is about this
        // merge alone.
        notifier.Take();
        QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
        // The merge may outlast the click, so the event loop is kept turning until it ends, for at
        // most 10 seconds.
        if (!QTest::qWaitFor([&] { return !dialog.IsMerging(); }, 10000))
            return Fail("ending the failed merge");
        const std::vector<std::string> boxes = notifier.Take();
        if (boxes.size() != 1 || boxes.front().find(chosen[2]) == std::string::npos)
            return Fail("the failed merge's box naming the file");
        // Built by hand from the recorded text and shown without exec(), which would block before
        // the grab. Being declared after its parent dialog, it is destroyed first, so the parent
        // never deletes this stack object.
        QMessageBox box(QMessageBox::Warning, dialog.windowTitle(), QString::fromStdString(boxes.front()),
                        QMessageBox::Ok, &dialog);
        if (!Shoot(&box, shots + "/multi-file-failed.png"))
            return Fail("multi-file-failed.png");
        box.close();
        dialog.reject();
    }
    frame->close();
    return 0;
}
