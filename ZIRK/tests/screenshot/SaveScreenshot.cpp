// Saves a log as a person does on a real X server: the save dialog, the save-wait dialog while
// the archiver works, and the completion box; a picture of each is saved for review. The
// archiver is 7-Zip behind a gate that this program opens once the save-wait dialog is taken.
// A second save meets a throughput file that its writer still holds: its box names the file
// and the reason (save-incomplete.png).
#include "CExportJob.h"
#include "CMainFrame.h"
#include "CSaveWaitDlg.h"
#include "CZIRKApp.h"
#include "ScreenshotSupport.h"

#include "core/CNotifierHost.h"
#include "core/CXMLAdapter.h"
#include "core/ImcMessages.h"
#include "storage/COmnitraceFile.h"
#include "storage/CThroughputFile.h"
#include "ui/CMessageBoxNotifier.h"

#include <ImcTestSupport.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;

// Where the run is; the watchdog names it when the run does not end.
const char* g_step = "starting";

void Fail(const char* step)
{
    std::fprintf(stderr, "failed at: %s\n", step);
    QCoreApplication::exit(1);
}

// Calls action with the first modal widget of type T that passes the check, polling every
// 50 ms; other boxes (the start-up's, of this program folder without a database) are closed.
template <class T, class Check, class Action>
void WhenModal(Check check, Action action)
{
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [timer, check, action] {
        QWidget* active = QApplication::activeModalWidget();
        auto* modal = qobject_cast<T*>(active);
        if (!modal || !check(modal)) {
            if (auto* other = qobject_cast<QMessageBox*>(active)) {
                std::fprintf(stderr, "closed a box: %s\n", other->text().toUtf8().constData());
                other->accept();
            }
            return;
        }
        {
            timer->stop();
            timer->deleteLater();
            action(modal);
        }
    });
    timer->start(50);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: save_screenshot <screenshot folder>\n");
        return 2;
    }
    const std::string shots = argv[1];
    const std::string data = shots + "/save-data";
    screenshot::UseFreshDataFolder(data);
    const std::string log = data + "/omni_data/capture.otr";
    const std::string gate = data + "/gate";
    const std::string archiver = data + "/archiver.sh";
    fs::create_directories(data + "/omni_data");
    {
        COmnitraceFile file;
        if (file.Open(log, 1, 1, 0) != 1) {
            std::fprintf(stderr, "failed at: writing the log %s\n", log.c_str());
            return 1;
        }
        file.Close();
        std::ofstream script(archiver);
        script << "#!/bin/sh\nwhile [ ! -e '" << gate << "' ]; do sleep 0.1; done\nexec '"
               << CExportJob::DefaultArchiver() << "' \"$@\"\n";
    }
    fs::permissions(archiver, fs::perms::owner_all);

    // The loaded log, as the Logger names it offline.
    zirktest::ImcProbe logger({IMC_GET_LOADEDLOGINF}, [log](CMessage* m) {
        if (auto* loaded = dynamic_cast<CMsgGetLoadedLogInf*>(m)) {
            loaded->m_logFile = log;
            loaded->m_result = 0;
            loaded->m_answered = true;
        }
    });

    CZIRKApp app(argc, argv);
    CMainFrame* frame = screenshot::StartMainWindow(app, data.c_str());
    if (!frame)
        return 1;
    frame->show();
    CXMLAdapter::Instance().SetText("Common\\SevenZipPath", archiver);
    const std::string archive = data + "/saved/my capture.zip";
    fs::create_directories(fs::path(archive).parent_path());

    int result = 1;
    // The log's two raw dumps; the second's throughput file is held as its writer holds it.
    CFile held;
    const std::function<void()> SaveWithAHeldThroughputFile = [&] {
        g_step = "the second save";
        const std::string dumps = data + "/RecvDump/";
        fs::create_directories(dumps);
        for (const char* title : {"capture", "capture_1"}) {
            std::ofstream(dumps + title + ".bin") << "raw";
            CThroughputFile tdf;
            tdf.Open(dumps + title + ".tdf", CFile::modeCreate | CFile::modeWrite);
            tdf.Close();
        }
        if (!held.Open(dumps + "capture_1.tdf", CFile::modeWrite | CFile::shareDenyWrite))
            return Fail("holding capture_1.tdf");
        WhenModal<QFileDialog>([](QFileDialog*) { return true; }, [&](QFileDialog* dialog) {
            dialog->setDirectory(QString::fromStdString(data + "/saved"));
            if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                name->setText(QStringLiteral("second.zip"));
            static_cast<QDialog*>(dialog)->accept();
        });
        auto incomplete = [](QMessageBox* box) { return box->windowTitle() == "Info"; };
        // The box comes after this function returned: what it checks is captured by value.
        WhenModal<QMessageBox>(incomplete, [&, dumps](QMessageBox* box) {
            QTimer::singleShot(300, box, [&, dumps, box] {
                const QString text = box->text();
                if (!text.startsWith(QStringLiteral("Save Log completed, but")) ||
                    !text.contains(QString::fromStdString(dumps + "capture_1.tdf: not merged: ")) ||
                    box->icon() != QMessageBox::Warning) {
                    std::fprintf(stderr, "the box says \"%s\"\n", text.toUtf8().constData());
                    return Fail("the incomplete save's box");
                }
                if (!screenshot::GrabFrame(box, shots + "/save-incomplete.png"))
                    return Fail("saving save-incomplete.png");
                box->accept();
                result = 0;
                frame->close();
            });
        });
        if (frame->SaveLogAs(true) != 1)
            return Fail("queueing the second save");
    };
    QTimer::singleShot(90000, [] { Fail(g_step); });
    QTimer::singleShot(500, [&] {
        g_step = "the save dialog";
        WhenModal<QFileDialog>([](QFileDialog*) { return true; }, [&](QFileDialog* dialog) {
            QTimer::singleShot(500, dialog, [&, dialog] {
                if (!screenshot::GrabFrame(dialog, shots + "/save-dialog.png"))
                    return Fail("saving save-dialog.png");
                // A name typed with blanks before its extension.
                dialog->setDirectory(QString::fromStdString(data + "/saved"));
                auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                if (!name)
                    return Fail("the save dialog's name field");
                name->setText(QStringLiteral("my capture  .zip"));
                static_cast<QDialog*>(dialog)->accept(); // as the Save button does
            });
        });
        if (frame->SaveLogAs(true) != 1)
            return Fail("queueing the save");
        g_step = "the save-wait dialog";
        QTimer::singleShot(1200, frame, [&] {
            CSaveWaitDlg* wait = frame->SaveWaitDialog();
            if (!wait || !wait->isVisible())
                return Fail("the save-wait dialog is not shown");
            if (!screenshot::GrabFrame(frame, shots + "/save-wait.png"))
                return Fail("saving save-wait.png");
            g_step = "the completion box";
            // Boxes are shown from here on (the start-up's about the missing database are past).
            CNotifierHost::Instance().Set(std::make_shared<CMessageBoxNotifier>());
            auto info = [](QMessageBox* box) { return box->windowTitle() == "Info"; };
            WhenModal<QMessageBox>(info, [&](QMessageBox* box) {
                QTimer::singleShot(300, box, [&, box] {
                    if (box->text() != "Save Log completed!" || box->windowTitle() != "Info") {
                        std::fprintf(stderr, "the box says \"%s\"\n", box->text().toUtf8().constData());
                        return Fail("the completion box's text");
                    }
                    if (!screenshot::GrabFrame(box, shots + "/save-completed.png"))
                        return Fail("saving save-completed.png");
                    box->accept();
                    if (frame->SaveWaitDialog())
                        return Fail("the save-wait dialog stays after the save");
                    if (!fs::is_regular_file(archive))
                        return Fail("the archive is missing");
                    QTimer::singleShot(300, frame, [&] { SaveWithAHeldThroughputFile(); });
                });
            });
            std::ofstream(gate).put('\n');
        });
    });
    app.Run();
    std::printf("%s %s/save-dialog.png, save-wait.png, save-completed.png and save-incomplete.png\n",
                result == 0 ? "saved" : "failed to save", shots.c_str());
    // A failed run keeps its data folder (the trace log is below it) for a look.
    if (result == 0)
        fs::remove_all(data);
    return result;
}
