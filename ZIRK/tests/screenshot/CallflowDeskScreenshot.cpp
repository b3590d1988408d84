// The signalling viewer in the main program on a real X server, loaded through the module host:
// offline, a generated saved log of the sample database read to its "END!" row with one
// message decoded by tshark in the "ASN1/NAS" pane; live, messages of the sample database
// arriving through the message dispatcher; dialogs, the saved log again with the find dialog
// over a found row, the NAS/AS dialog and the favourites dialog, each with its rows; live again
// after an offline session that closed with the viewer behind another tab. Each failing step
// says which it was.
#include "CMainFrame.h"
#include "CModuleHost.h"
#include "CZIRKApp.h"
#include "FakeLogLoaderImc.h"
#include "SampleDatabaseSupport.h"
#include "SampleSignallingSupport.h"
#include "ScreenshotSupport.h"

#include "core/CImcBulidIn.h"
#include "core/CXMLAdapter.h"
#include "platform/CProcessRunner.h"
#include "database/CBankWrapper.h"
#include "trace/road/CMessageDispatcher.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDockWidget>
#include <QPushButton>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTableView>
#include <QTextEdit>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

// A small IPv4/UDP packet between two loopback addresses: what tshark decodes into the pane.
const std::vector<uint8_t> kIpPacket = {0x45, 0x00, 0x00, 0x21, 0x12, 0x34, 0x40, 0x00, 0x40, 0x11, 0x00,
                                        0x00, 0x7f, 0x00, 0x00, 0x01, 0x7f, 0x00, 0x00, 0x02, 0x13, 0x88,
                                        0x13, 0x89, 0x00, 0x0d, 0x00, 0x00, 'h',  'e',  'l',  'l',  'o'};

struct Step {
    const char* name;
    std::function<bool()> done; // polled until true or the step's time runs out
    int timeoutMs;
};

// Runs the steps one after the other on the event loop, then closes the window. All state
// lives in main, which outlives the loop.
struct Runner {
    std::vector<Step> steps;
    size_t current = 0;
    QElapsedTimer clock;
    QTimer poll;
    bool failed = false;
};

QString Cell(QAbstractItemView* list, int row, int column)
{
    return list->model()->index(row, column).data().toString();
}

// Runs the enabled command of that text, without its '&' and shortcut, from the window's own
// actions or a menu: the module's menus are top-level widgets until they are shown.
bool Trigger(QWidget* frame, const QString& text)
{
    QList<QAction*> actions = frame->findChildren<QAction*>();
    for (QWidget* widget : QApplication::allWidgets())
        if (auto* menu = qobject_cast<QMenu*>(widget))
            actions += menu->actions();
    for (QAction* action : actions) {
        QString label = action->text().section('\t', 0, 0);
        label.remove('&');
        if (label == text && action->isEnabled()) {
            action->trigger();
            return true;
        }
    }
    return false;
}

// The dialog of that object name once it is shown with at least one row in its list.
QDialog* ShownWithRows(QWidget* frame, const char* dialogName, const char* listName)
{
    auto* dialog = frame->findChild<QDialog*>(QString::fromLatin1(dialogName));
    auto* list = dialog ? dialog->findChild<QTableView*>(QString::fromLatin1(listName)) : nullptr;
    return dialog && dialog->isVisible() && list && list->model()->rowCount() > 0 ? dialog : nullptr;
}

// Saves the picture of the dialog shown with rows, hiding it afterwards when asked.
bool GrabDialog(QWidget* frame, const char* dialogName, const char* listName, const std::string& file, bool hide)
{
    QDialog* dialog = ShownWithRows(frame, dialogName, listName);
    const bool saved = dialog && screenshot::GrabFrame(dialog, file);
    if (dialog && hide)
        dialog->hide();
    return saved;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: callflowdesk_screenshot <folder> offline|live|dialogs|after-offline\n");
        return 2;
    }
    const std::string folder = argv[1];
    // after-offline: an offline session (run as a child, "after-offline session") that leaves the
    // signalling viewer behind the log viewer's tab and closes, then a live one in the same
    // data folder, whose picture shows the columns and toolbars the offline session left.
    const bool afterOffline = std::string(argv[2]) == "after-offline";
    const bool offlineSession = afterOffline && argc > 3 && std::string(argv[3]) == "session";
    const bool live = std::string(argv[2]) == "live" || (afterOffline && !offlineSession);
    const bool dialogs = std::string(argv[2]) == "dialogs";
    const std::string out = folder + (afterOffline ? "/callflowdesk-after-offline.png"
                                      : live       ? "/callflowdesk-live.png"
                                                   : "/callflowdesk-offline.png");
    const std::string data = folder + (afterOffline ? "/callflowdesk-after-offline-data"
                                       : live       ? "/callflowdesk-live-data"
                                       : dialogs    ? "/callflowdesk-dialogs-data"
                                                    : "/callflowdesk-offline-data");
    if (offlineSession) {
        setenv("ZIRK_DATA_DIR", data.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (data + "/userconfig").c_str(), 1);
    } else {
        screenshot::UseFreshDataFolder(data);
        std::filesystem::create_directories(data + "/config");
        std::filesystem::copy_file(ZIRK_PROGRAM_DIR "/config/dbkey", data + "/config/dbkey");
        CXMLAdapter& config = CXMLAdapter::Instance();
        config.SetBool("Common\\IsOnline", live);
        config.SetBool("CallflowDesk\\Pane\\Visible", true);
        config.SetInt("CallflowDesk\\Pane\\W", 330);
        config.SetText("Common\\UIFontName", "DejaVu Sans");
        config.SetInt("Common\\UIFontSize", 12);
        config.Flush();
    }
    if (afterOffline && !offlineSession) {
        ProcessRequest request;
        request.argv = {argv[0], folder, "after-offline", "session"};
        request.timeout = std::chrono::seconds(90);
        const ProcessResult session = CProcessRunner::Run(request);
        if (!session.Succeeded()) {
            std::fprintf(stderr, "step failed: the offline session: %s%s\n", session.error.c_str(), session.err.c_str());
            return 1;
        }
    }

    zirktest::FakeLogLoaderImc loader(live ? zirktest::FakeLogLoaderImc::Mode::online
                                           : zirktest::FakeLogLoaderImc::Mode::offline);
    CZIRKApp app(argc, argv);
    CMainFrame* frame = screenshot::StartMainWindow(
        app, ZIRK_PROGRAM_DIR, {"ZIRK", live ? "-c" : "-b", "-s"});
    if (!frame) {
        std::fprintf(stderr, "step failed: start the main window\n");
        return 1;
    }
    frame->setGeometry(0, 0, 1200, 660);
    if (!zirktest::LoadSampleDatabase(ZIRK_PROGRAM_DIR)) {
        std::fprintf(stderr, "step failed: load the sample database\n");
        return 1;
    }
    std::string error;
    auto catalog = samplesig::Catalog(ZIRK_PROGRAM_DIR, error);
    if (!catalog) {
        std::fprintf(stderr, "step failed: read the sample catalogue: %s\n", error.c_str());
        return 1;
    }
    const std::string log = data + "/sample-signalling.otr";
    if (!live) {
        if (!samplesig::WriteLog(ZIRK_PROGRAM_DIR, log, 600, error)) {
            std::fprintf(stderr, "step failed: write the saved log: %s\n", error.c_str());
            return 1;
        }
        loader.AnnounceLog(log, {0}, {1}, true);
    }

    QAbstractItemView* list = nullptr;
    QTextEdit* pane = nullptr;
    int decodedRow = -1;
    samplesig::LiveMessages messages(catalog);
    bool deviceAnnounced = false;
    Runner runner;
    runner.steps = {
        {"open the module's view",
         [&] {
             if (frame->Modules().LoadingModuleByName("CallflowDesk") != 1)
                 return false;
             list = frame->findChild<QAbstractItemView*>(QStringLiteral("CallflowList"));
             auto* dock = frame->findChild<QDockWidget*>(QStringLiteral("ASN1/NAS"));
             pane = dock ? dock->findChild<QTextEdit*>() : nullptr;
             return list && pane;
         },
         0},
        {live ? "show live messages" : "read the log to its END! row",
         [&] {
             if (live) {
                 // Device 0 connected with trace data, as the device link reports it.
                 if (!deviceAnnounced)
                     CImcBulidIn().PostMsgDeviceChanged(0, 1, 1, 0);
                 deviceAnnounced = true;
                 // Started as a user would, should the main window be paused or stopped.
                 for (QAction* action : frame->findChildren<QAction*>())
                     if (action->text() == "Start Record" && action->isEnabled())
                         action->trigger();
                 for (int i = 0; i < 20; ++i)
                     CMessageDispatcher::Instance()->DispatchMessageW(messages.Next());
                 return list->model()->rowCount() >= 40;
             }
             const int rows = list->model()->rowCount();
             const int message = list->model()->columnCount() - 2;
             return rows > 0 && Cell(list, rows - 1, message) == "END!";
         },
         40000},
        {"decode a message into the pane",
         [&] {
             if (decodedRow < 0) {
                 if (live)
                     return true;
                 // Near the end, so the picture shows the decoded row and the "END!" row.
                 decodedRow = list->model()->rowCount() - 4;
                 const uint64_t number = Cell(list, decodedRow, 0).toULongLong();
                 CBankWrapper::Instance(0)->SetASN1Data(number, "IP_PKG_DUMP", kIpPacket.data(),
                                                        static_cast<int>(kIpPacket.size()), "IP");
                 list->selectionModel()->setCurrentIndex(list->model()->index(decodedRow, 0),
                                                         QItemSelectionModel::ClearAndSelect |
                                                             QItemSelectionModel::Rows);
                 list->scrollToBottom();
             }
             return pane->toPlainText().startsWith("Index:");
         },
         40000},
        {"save the picture", [&] { return dialogs || offlineSession || screenshot::GrabFrame(frame, out); }, 0},
    };
    bool traceDeckOpened = false;
    const std::vector<Step> sessionSteps = {
        {"bring the log viewer's tab in front",
         [&] {
             if (!traceDeckOpened)
                 traceDeckOpened = frame->Modules().LoadingModuleByName("TraceDeck") == 1;
             QMdiSubWindow* active = frame->MdiArea()->activeSubWindow();
             return traceDeckOpened && active && active->windowTitle().startsWith("TraceDeck");
         },
         20000},
    };
    if (offlineSession)
        runner.steps.insert(runner.steps.end(), sessionSteps.begin(), sessionSteps.end());
    QDialog* find = nullptr;
    bool nasAsAsked = false;
    bool favoritesAdded = false;
    bool favoritesAsked = false;
    const std::vector<Step> dialogSteps = {
        {"open the find dialog and find a row",
         [&] {
             if (!find) {
                 // The search starts at the top when no row is chosen.
                 list->clearSelection();
                 if (!Trigger(frame, "Find"))
                     return false;
                 find = frame->findChild<QDialog*>(QStringLiteral("CallflowFindDlg"));
                 if (!find)
                     return false;
                 // A word of a message further down, in lower case: the search folds case.
                 const int message = list->model()->columnCount() - 2;
                 const QString word = Cell(list, 40, message).section(' ', 0, 0, QString::SectionSkipEmpty);
                 find->findChild<QComboBox*>()->setCurrentText(word.toLower());
                 for (QPushButton* button : find->findChildren<QPushButton*>())
                     if (button->text() == "Find Next")
                         button->click();
             }
             return !list->selectionModel()->selectedRows().isEmpty();
         },
         20000},
        {"save the find picture", [&] { return screenshot::GrabFrame(frame, folder + "/callflowdesk-find.png"); }, 0},
        {"show the NAS/AS dialog with rows",
         [&] {
             if (!nasAsAsked) {
                 find->close(); // deletes itself
                 nasAsAsked = Trigger(frame, "Only Show Protocol Signalling");
             }
             return ShownWithRows(frame, "CallflowNasAsDlg", "NasAsList") != nullptr;
         },
         20000},
        {"save the NAS/AS picture",
         [&] { return GrabDialog(frame, "CallflowNasAsDlg", "NasAsList", folder + "/callflowdesk-nas-as.png", true); },
         0},
        {"add three signals to the favourites from the list's menu",
         [&] {
             if (!favoritesAdded) {
                 auto* selection = list->selectionModel();
                 selection->clearSelection();
                 for (int row : {5, 6, 7})
                     selection->select(list->model()->index(row, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
                 emit list->customContextMenuRequested(QPoint(10, 10));
             }
             auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
             if (!menu)
                 return false;
             favoritesAdded = Trigger(menu, "Add to Favorite Signal");
             menu->close();
             return favoritesAdded;
         },
         5000},
        {"show the favourites dialog with rows",
         [&] {
             if (!favoritesAsked)
                 favoritesAsked = Trigger(frame, "Only Show Favorite Signalling");
             return ShownWithRows(frame, "CallflowFavoriteDlg", "FavoriteList") != nullptr;
         },
         20000},
        {"save the favourites picture",
         [&] {
             return GrabDialog(frame, "CallflowFavoriteDlg", "FavoriteList", folder + "/callflowdesk-favorite.png",
                               false);
         },
         0},
    };
    if (dialogs)
        runner.steps.insert(runner.steps.end(), dialogSteps.begin(), dialogSteps.end());
    runner.poll.setInterval(50);
    QObject::connect(&runner.poll, &QTimer::timeout, [&] {
        Step& step = runner.steps[runner.current];
        if (step.done()) {
            runner.clock.restart();
            if (++runner.current == runner.steps.size()) {
                runner.poll.stop();
                frame->close();
            }
            return;
        }
        if (runner.clock.elapsed() > step.timeoutMs) {
            std::fprintf(stderr, "step failed: %s\n", step.name);
            runner.failed = true;
            runner.poll.stop();
            frame->close();
        }
    });
    runner.clock.start();
    runner.poll.start();
    app.Run();
    if (offlineSession) {
        std::printf("%s\n", runner.failed ? "the offline session failed" : "the offline session ended");
        return runner.failed ? 1 : 0;
    }
    std::printf("%s %s\n", runner.failed ? "failed to save" : "saved", dialogs ? "the dialogs" : out.c_str());
    return runner.failed ? 1 : 0;
}
