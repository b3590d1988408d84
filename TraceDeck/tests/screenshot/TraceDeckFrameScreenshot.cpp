// The log viewer window as a user sees it in the main window's tab, in the main program's
// theme, drawn by a real X server and saved for review: a saved log's first page with the three panes, the "Go to index"
// dialog over it, the export's column dialog and progress window with a real export, and a
// live window filling from the road at the default font. Each step says when it fails.
#include "CDlgConvertLogProgress.h"
#include "CDlgFindOmnitrace.h"
#include "CDlgFoundResultList.h"
#include "CDlgGotoIndex.h"
#include "CDlgLogSampleColor.h"
#include "CDlgSaveColumns.h"
#include "CDlgAddBookmark.h"
#include "CDlgProgress.h"
#include "CDlgShowBookmark.h"
#include "ui/CGUIWindow.h"
#include "COmnitraceListCtrl.h"
#include "CTraceDeckFrm.h"
#include "DialogTheme.h"
#include "FakeLogLoaderImc.h"
#include "FakeMainWindowHost.h"
#include "FakeMainWindowImc.h"
#include "GeneratedLogSupport.h"
#include "SampleDatabaseSupport.h"
#include "TraceDeckManager.h"
#include "WindowGrab.h"
#include "common/CDocument.h"
#include "core/CBookmarkStore.h"
#include "core/CFindWorkflow.h"
#include "core/CIMCMessageWrapper.h"
#include "core/CListColumn.h"
#include "core/CTraceDeckController.h"
#include "core/CTextLogSavedJob.h"
#include "core/CTraceDeckPaneKeys.h"
#include "core/CXMLAdapter.h"
#include "core/INotifier.h"
#include "Sue/CSueDataManager.h"
#include "database/CBankWrapper.h"
#include "trace/filter/CFilterMgr.h"
#include "trace/road/CMessageDispatcher.h"
#include "ui/CColorButton.h"
#include "ui/CListColor.h"
#include "ui/CModuleManager.h"
#include "ui/CThemedTreeCtrl.h"
#include "core/CImcBulidIn.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMdiSubWindow>
#include <QTest>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Drives one log viewer window after another through its dialogs and saves a picture of each
// state. Run generates a saved log, opens an offline window on it and passes that window through
// the export, search, bookmark and small dialog steps, then closes it and opens a live window fed
// through the dispatcher. The steps share the window, the settings and the data folder, so their
// order matters, and the first one that fails ends the run. Message boxes become lines on stderr,
// so none of them waits for a click.
class PrintingNotifier : public INotifier {
public:
    void ShowMessage(const std::string& text, const std::string&, Icon) override { std::fprintf(stderr, "box: %s\n", text.c_str()); }
};

// Returns false so that a caller can report a step and give up in one statement.
bool Fail(const char* step)
{
    std::fprintf(stderr, "step failed: %s\n", step);
    return false;
}

CTraceDeckFrm* OpenWindow(CDocumentTemplate& tpl)
{
    CDocument* doc = tpl.OpenNewDocument(nullptr, nullptr, 1);
    if (!doc || !doc->GetFirstView())
        return nullptr;
    // A parent of another type gives null here; the loop below then does nothing and the caller
    // gets null, as it does when no document opens.
    auto* frame = dynamic_cast<CTraceDeckFrm*>(doc->GetFirstView()->parentWidget());
    // The frame sits somewhere inside its tab, so the walk goes up through the parents until it
    // meets the sub-window to maximize.
    for (QWidget* w = frame; w; w = w->parentWidget())
        if (auto* tab = qobject_cast<QMdiSubWindow*>(w))
            tab->showMaximized();
    return frame;
}

// Messages from both of the device's log sources, so the rows show both text colours.
CLogGenerator::Options MixedSources(uint64_t count, uint64_t first)
{
    // Count takes the number of messages and then the first index: 2500 from 0 gives 0 to 2499.
    CLogGenerator::Options options = genlog::Count(count, first);
    options.logSources = {0, 0, 1, 0, 2};
    return options;
}

// The column dialog over the window once the export found the log, then a CSV export of the
// whole log with its progress window: shown part way for the picture, then for real.
bool SaveColumnsAndExport(CTraceDeckFrm& window, CListColumn& columns, INotifier& notifier, const std::string& data,
                          const std::string& out)
{
    CTextLogSavedJob* job = window.Controller()->SaveJob();
    // Three states: -1 until the callback has answered, then 1 for found or 0 for not found. The
    // wait below ends on either answer, and only 1 lets the export go on.
    int prepared = -1;
    if (!job || !job->PrepareSavingLog(false, [&](bool found) { prepared = found ? 1 : 0; }) ||
        !QTest::qWaitFor([&] { return prepared >= 0; }, 30000) || prepared != 1)
        return Fail("find the log to export");
    {
        CDlgSaveColumns dialog(job, columns, notifier, &window);
        dialog.show();
        // qWait keeps events running, so the dialog is laid out and painted before the grab; a
        // plain sleep would leave it undrawn.
        QTest::qWait(400);
        if (!screenshot::GrabFrame(&dialog, out + "/tracedeck-save-columns.png"))
            return Fail("save tracedeck-save-columns.png");
        // Everything is cleared first, so that checking the first item alone must leave exactly
        // the "Index" column in the job.
        dialog.CheckAll(false);
        dialog.Tree().topLevelItem(0)->setCheckState(0, Qt::Checked);
        QTest::mouseClick(&dialog.SaveButton(), Qt::LeftButton);
        // The click is handled before mouseClick returns, so the result and the job's columns can
        // be read at once.
        if (dialog.result() != QDialog::Accepted || job->GetColumns() != std::vector<std::string>{"Index"})
            return Fail("take the range and the Index column");
    }
    CDlgConvertLogProgress& progress = *window.ExportProgress();
    const std::string csv = data + "/export.csv";
    // The progress window is driven by hand before the job starts, so the picture does not depend
    // on how fast the export runs: position 1000 in 0 to 2499 is about 40 percent.
    window.ShowExportProgress(csv);
    progress.OnParseStart(0, 2499);
    progress.OnParseProgress(1000);
    QTest::qWait(400);
    if (!screenshot::GrabFrame(&progress, out + "/tracedeck-export-progress.png"))
        return Fail("save tracedeck-export-progress.png");
    // Waits for the job to end and for the progress window to hide itself; a window left open
    // counts as a failure even when the file was written.
    if (!job->StartSavingLog(CTextLogSavedJob::kCsv, csv) ||
        !QTest::qWaitFor([&] { return !job->IsBusy() && !progress.isVisible(); }, 30000))
        return Fail("export the log");
    std::ifstream in(csv);
    size_t lines = 0;
    for (std::string line; std::getline(in, line);)
        ++lines;
    // One header, one empty line and 2,500 rows make 2,502. getline counts a last line without a
    // newline, and a closing newline adds no extra line.
    if (lines != 2502)
        return Fail("find the header, an empty line and 2,500 rows in the export");
    return true;
}

// The search dialog as Ctrl+F shows it over the offline window: a collecting search for
// "cache" in "Message" from the selected row, the found results with their hits.
bool SearchDialogs(CTraceDeckFrm& window, const std::string& out)
{
    // Starts the search at the top of the page, so the hits do not depend on a selection left by
    // an earlier step.
    window.SelectRow(0, 0);
    QTest::keyClick(window.List(), Qt::Key_F, Qt::ControlModifier);
    CDlgFindOmnitrace* dialog = window.FindDialog();
    if (!dialog || !QTest::qWaitFor([&] { return dialog->isVisible(); }, 5000))
        return Fail("show the search dialog with Ctrl+F");
    // findText gives -1 when the column is missing, which would leave the box with nothing
    // selected.
    dialog->ColumnBox().setCurrentIndex(dialog->ColumnBox().findText(QStringLiteral("Message")));
    dialog->KeywordBox().setCurrentText(QStringLiteral("cache"));
    dialog->ListAllBox().setChecked(true);
    QTest::qWait(300);
    QTest::keyClick(dialog, Qt::Key_Return);
    const CFindWorkflow& worker = window.Controller()->FindWorker();
    // The worker can stop before the dialog has unlocked itself, so both are awaited before the
    // results are read.
    const bool ended = QTest::qWaitFor([&] { return !worker.IsRunning() && !dialog->Logic().IsLocked(); }, 60000);
    // Side by side, as a user would place them to read both.
    dialog->move(20, 20);
    dialog->Results().move(20, dialog->frameGeometry().bottom() + 20);
    QTest::qWait(500);
    // ended is tested first, so the results are not counted while a timed-out search may still be
    // adding to them.
    bool ok = ended && dialog->Logic().Results().Size() > 0 && dialog->Results().isVisible();
    if (!ok)
        Fail("list the hits of a collecting search for \"cache\"");
    if (ok && !screenshot::GrabFrame(dialog, out + "/tracedeck-search.png"))
        ok = Fail("save tracedeck-search.png");
    if (ok && !screenshot::GrabFrame(&dialog->Results(), out + "/tracedeck-found-results.png"))
        ok = Fail("save tracedeck-found-results.png");
    // Reached after a failure too: from the search on, failures set ok and skip the pictures
    // instead of returning, so both windows are hidden either way.
    dialog->Results().hide();
    dialog->hide();
    return ok;
}

bool Run(const std::string& out)
{
    const std::string data = out + "/tracedeck-frame-data";
    // Files left by an earlier run go first, so old settings, logs or exports cannot change the
    // pictures.
    std::filesystem::remove_all(data);
    std::filesystem::create_directories(data);
    if (!zirktest::LoadSampleDatabase(ZIRK_PROGRAM_DIR))
        return Fail("load the sample database");
    CFilterMgr::Instance().OpenEntireFilter();
    const std::string log = data + "/sample-2500.otr";
    genlog::WriteLog(log, MixedSources(2500, 0));

    zirktest::FakeLogLoaderImc loader;
    zirktest::FakeMainWindowImc mainWindow;
    // OpenWindow passes no path, so the saved log has to be announced before the window opens.
    loader.AnnounceLog(log, {0}, {1}, true);

    CXMLAdapter config(data + "/zirk.xml");
    CLogColors colors(config);
    CIMCMessageWrapper imc;
    CListColumn columns;
    columns.SetConfigFolders({std::string(ZIRK_PROGRAM_DIR) + "/config"}, data + "/config");
    CMessageDispatcher dispatcher;
    auto notifier = std::make_shared<PrintingNotifier>();
    const TraceDeckServices services{imc, columns, colors, CFilterMgr::Instance(), dispatcher, CGUIWindow::Factory(),
                                     *notifier, *CBankWrapper::Instance(0), CImcBulidIn::Instance(), nullptr};
    // Pane settings are written before a window exists to read them; pane 0 gets different values
    // from the rest.
    for (int pane = 0; pane < CTraceDeckPaneKeys::kPaneCount; ++pane)
        CTraceDeckPaneKeys::Save(config, pane, {pane == 0 ? 420 : 300, pane == 0, pane != 0});
    // Selects the offline window; the same key is set to true before the live one opens.
    config.SetBool("Common\\IsOnline", false);
    config.SetText("Common\\UIFontName", "DejaVu Sans");
    config.SetInt("Common\\UIFontSize", 12);

    // Declared before the manager, so it is destroyed after it.
    zirktest::FakeMainWindowHost host;
    host.area.setWindowTitle(QStringLiteral("ZIRK"));
    host.area.setGeometry(0, 0, 1280, 780);
    host.area.show();
    TraceDeckManager manager(services, config, CSueDataManager::Instance(), notifier);
    CDocumentTemplate* tpl = manager.CreateTemplate();
    if (manager.Manager().RegisterDocTpl(tpl) != 1)
        return Fail("register the template");

    CTraceDeckFrm* offline = OpenWindow(*tpl);
    if (!offline)
        return Fail("open the offline window");
    // The log has 2,500 messages but a page holds 1,000 rows. The rows alone are not enough: the
    // controller must also be idle before the next step gives it work.
    if (!QTest::qWaitFor([&] { return offline->List()->Model().rowCount() == 1000 && !offline->Controller()->IsBusy(); }, 30000))
        return Fail("show the saved log's first page");
    QTest::qWait(500);
    if (!screenshot::GrabFrame(&host.area, out + "/tracedeck-offline.png"))
        return Fail("save tracedeck-offline.png");

    {
        // On the stack: gone before its parent window closes.
        CDlgGotoIndex dialog(*notifier, offline);
        // 1234 lies past the first page's 0 to 999. Only the dialog's own answer is checked below;
        // the window is not moved to that index.
        dialog.Edit().setText(QStringLiteral("1234"));
        dialog.show();
        QTest::qWait(400);
        if (!screenshot::GrabFrame(&dialog, out + "/tracedeck-goto.png"))
            return Fail("save tracedeck-goto.png");
        QTest::mouseClick(&dialog.OkButton(), Qt::LeftButton);
        if (dialog.result() != QDialog::Accepted || dialog.Index() != 1234)
            return Fail("take 1234 in the go-to dialog");
    }
    if (!SaveColumnsAndExport(*offline, columns, *notifier, data, out))
        return false;
    if (!SearchDialogs(*offline, out))
        return false;
    {
        // Three bookmarks on the page, then the list's context menu on one of them.
        CBookmarkStore* store = offline->Controller()->BookmarkStore();
        if (!store)
            return Fail("open the saved log's bookmarks");
        const char* names[] = {"attach", "handover start", "handover end"};
        // Runs parallel to names: row 5 becomes "handover start", and the context menu is opened
        // on that same row. RowNumber turns each list row into its message number, which is what
        // the store takes.
        const int rows[] = {2, 5, 9};
        for (int i = 0; i < 3; ++i)
            store->Add(offline->Controller()->RowNumber(rows[i]), names[i], "", true);
        offline->SelectRow(5, 5);
        QTest::qWait(300);
        const QRect cell = offline->List()->visualRect(offline->List()->Model().index(5, 1));
        // The cell's rectangle is in viewport coordinates, so its centre is mapped to the screen
        // first. The call has to return with the menu still open, because the next lines check and
        // grab it.
        offline->OnContextMenu(offline->List()->viewport()->mapToGlobal(cell.center()), 5);
        QTest::qWait(400);
        if (!offline->ContextMenu()->isVisible())
            return Fail("open the context menu");
        if (!screenshot::GrabFrame(&host.area, out + "/tracedeck-context-menu.png"))
            return Fail("save tracedeck-context-menu.png");
        offline->ContextMenu()->hide();

        offline->RunCommand(CTraceDeckController::CmdViewBookmarks);
        CDlgShowBookmark* bookmarks = offline->BookmarkDialog();
        // The count must reach the three bookmarks added above, so the dialog is not grabbed while
        // its list is still filling.
        if (!QTest::qWaitFor([&] { return bookmarks->isVisible() && bookmarks->List().GetItemCount() == 3; }, 10000))
            return Fail("list the three bookmarks");
        bookmarks->resize(820, 300);
        QTest::qWait(400);
        if (!screenshot::GrabFrame(bookmarks, out + "/tracedeck-bookmarks.png"))
            return Fail("save tracedeck-bookmarks.png");
        bookmarks->hide();
    }
    {
        // Shown for the picture only; it goes out of scope without being accepted.
        CDlgAddBookmark add(offline);
        add.m_strDescription = "handover start";
        add.show();
        QTest::qWait(400);
        if (!screenshot::GrabFrame(&add, out + "/tracedeck-add-bookmark.png"))
            return Fail("save tracedeck-add-bookmark.png");
    }
    {
        CDlgLogSampleColor dialog(colors, offline);
        dialog.show();
        QTest::qWait(400);
        if (!screenshot::GrabFrame(&dialog, out + "/tracedeck-log-color.png"))
            return Fail("save tracedeck-log-color.png");
    }
    {
        CDlgProgress progress(offline);
        // The range comes before the position, so that 1000 is taken out of 2500, or 40 percent.
        progress.SetRange(2500);
        progress.SetPos(1000);
        progress.show();
        QTest::qWait(400);
        if (!screenshot::GrabFrame(&progress, out + "/tracedeck-progress.png"))
            return Fail("save tracedeck-progress.png");
    }
    tpl->CloseAllDocuments();
    // Widgets released with deleteLater live on until this event is delivered. Delivering it now
    // removes the offline window before the settings change and the live one opens; offline must
    // not be used after this.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Live at the default font, as a user without settings sees it, with seven-digit indices.
    config.SetBool("Common\\IsOnline", true);
    // The font keys are removed, not overwritten, so that the reader falls back to its own
    // defaults.
    config.Remove("Common\\UIFontName");
    config.Remove("Common\\UIFontSize");
    // Set before the window opens, so that it starts with a capture already running.
    mainWindow.SetPlayState(CAPTURE_START);
    CTraceDeckFrm* live = OpenWindow(*tpl);
    if (!live)
        return Fail("open the live window");
    // Indices run from 1234500 to 1234899, so every row has seven digits.
    CLogGenerator generator(genlog::Catalog(), MixedSources(400, 1234500));
    for (int i = 0; i < 400; ++i)
        dispatcher.DispatchMessageW(generator.Next());
    // Rows may reach the list only as events are handled, and qWaitFor handles them while it
    // polls.
    if (!QTest::qWaitFor([&] { return live->List()->Model().rowCount() >= 400; }, 30000))
        return Fail("show the live rows");
    QTest::qWait(500);
    if (!screenshot::GrabFrame(&host.area, out + "/tracedeck-live.png"))
        return Fail("save tracedeck-live.png");
    // The window goes while the settings, columns and dispatcher it was given still exist; they
    // are locals that end with this function.
    tpl->CloseAllDocuments();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // Exit codes differ: 2 for a missing folder argument, 1 for a failed step, 0 when every
    // picture was saved.
    if (argc < 2) {
        std::fprintf(stderr, "usage: tracedeck_frame_screenshot <folder>\n");
        return 2;
    }
    // Must exist before any widget is made, and the theme after it stays in place until main ends.
    QApplication app(argc, argv);
    const screenshot::DialogTheme theme;
    const std::string out = argv[1];
    std::filesystem::create_directories(out);
    const bool ok = Run(out);
    std::printf("%s the log viewer window's screenshots in %s\n", ok ? "saved" : "failed to save", out.c_str());
    return ok ? 0 : 1;
}
