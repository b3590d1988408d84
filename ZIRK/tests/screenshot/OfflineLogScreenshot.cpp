// A log the simulator's generator wrote from the online database (what `./zirk run` records),
// reopened offline on a real X server as a person does: View > Omnitrace, then Log > Open Log
// File, whose dialog starts in the data folder's omni_data where the log lies, and the log
// viewer shows it decoded with the offline database the program ships (DB/0). Its first rows
// must read as `zirk-tool log list --db DB/0/reports.txt` lists them; the window is saved.
//
// usage: offline_log_screenshot <picture>
#include "CMainFrame.h"
#include "CZIRKApp.h"
#include "CommandIds.h"
#include "SampleSignallingSupport.h"
#include "ScreenshotSupport.h"

#include "platform/CProcessRunner.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTableView>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kComparedRows = 40;
const char* const kColumns[] = {"Index", "ModuleName", "Message"};

const char* g_step = "starting";

void Fail(const std::string& step)
{
    std::fprintf(stderr, "failed at: %s\n", step.c_str());
    QCoreApplication::exit(1);
}

// The listing's rows with the program folder's database, by their Index: the compared columns' texts.
std::map<std::string, std::vector<std::string>> ToolRows(const std::string& log, const std::string& database)
{
    ProcessRequest request;
    request.argv = {ZIRK_PROGRAM_DIR "/zirk-tool", "log", "list", "--db", ZIRK_PROGRAM_DIR "/" + database, log};
    const ProcessResult result = CProcessRunner::Run(request);
    std::map<std::string, std::vector<std::string>> rows;
    std::istringstream lines(result.out);
    std::vector<std::string> titles;
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> cells;
        std::istringstream fields(line);
        for (std::string cell; std::getline(fields, cell, '\t');)
            cells.push_back(cell);
        if (titles.empty()) {
            titles = cells;
            continue;
        }
        std::vector<std::string> kept;
        for (const char* column : kColumns) {
            const auto at = std::find(titles.begin(), titles.end(), column);
            const size_t i = static_cast<size_t>(at - titles.begin());
            kept.push_back(at != titles.end() && i < cells.size() ? cells[i] : std::string());
        }
        rows[kept[0]] = kept;
    }
    return rows;
}

int ColumnOf(QAbstractItemModel* model, const char* title)
{
    for (int c = 0; c < model->columnCount(); ++c)
        if (model->headerData(c, Qt::Horizontal).toString() == QLatin1String(title))
            return c;
    return -1;
}

// The first rows of the viewer's list read as the listing has them; the first difference.
std::string Compare(QTableView* list, const std::map<std::string, std::vector<std::string>>& expected)
{
    QAbstractItemModel* model = list->model();
    if (model->rowCount() < kComparedRows)
        return "only " + std::to_string(model->rowCount()) + " rows";
    for (int row = 0; row < kComparedRows; ++row) {
        std::vector<std::string> shown;
        for (const char* column : kColumns) {
            const int c = ColumnOf(model, column);
            if (c < 0)
                return std::string("no column ") + column;
            shown.push_back(model->index(row, c).data().toString().toStdString());
        }
        const auto it = expected.find(shown[0]);
        if (it == expected.end())
            return "row " + std::to_string(row) + ": index " + shown[0] + " is not listed";
        if (it->second != shown)
            return "row " + std::to_string(row) + ": shows \"" + shown[1] + "\" \"" + shown[2] + "\", listed \"" +
                   it->second[1] + "\" \"" + it->second[2] + "\"";
    }
    return {};
}

QTableView* ViewerList(CMainFrame* frame)
{
    for (QMdiSubWindow* tab : frame->MdiArea()->subWindowList())
        if (tab->windowTitle().startsWith(QStringLiteral("TraceDeck")))
            return tab->findChild<QTableView*>();
    return nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: offline_log_screenshot <picture>\n");
        return 2;
    }
    const std::string picture = argv[1];
    const std::string data = picture + "-data";
    screenshot::UseFreshDataFolder(data);
    // The shipped offline database and the viewer's columns, where the data folder is looked at
    // first (this program's own folder is not a program folder).
    fs::create_directories(data + "/DB/0");
    fs::create_directories(data + "/config");
    fs::copy_file(ZIRK_PROGRAM_DIR "/DB/0/reports.txt", data + "/DB/0/reports.txt");
    fs::copy_file(ZIRK_PROGRAM_DIR "/config/dbkey", data + "/config/dbkey");
    fs::copy_file(ZIRK_PROGRAM_DIR "/config/PredefCols.json", data + "/config/PredefCols.json");

    const std::string name = "20260101_120000_000.otr";
    const std::string log = data + "/omni_data/" + name;
    {
        fs::create_directories(data + "/omni_data");
        std::string error;
        if (!samplesig::WriteLog(ZIRK_PROGRAM_DIR, log, 3000, error))
            return screenshot::Fail("write the log: " + error);
    }
    // Offline the log reads as online: the shipped offline database is of the simulator's family.
    const auto listed = ToolRows(log, "DB/0/reports.txt");
    if (listed.size() < static_cast<size_t>(kComparedRows))
        return screenshot::Fail("zirk-tool log list --db DB/0/reports.txt");
    if (listed != ToolRows(log, "DB/reports.txt"))
        return screenshot::Fail("the listings with DB/0/reports.txt and DB/reports.txt differ");

    CZIRKApp app(argc, argv);
    CMainFrame* frame = screenshot::StartMainWindow(app, ZIRK_PROGRAM_DIR);
    if (!frame)
        return screenshot::Fail("start the main window");
    frame->setGeometry(0, 0, 1200, 700);
    frame->show();

    int result = 1;
    std::string lastDifference;
    QTimer::singleShot(90000, [&] { Fail(std::string(g_step) + " (" + lastDifference + ")"); });
    QTimer poll;
    QTimer::singleShot(800, [&] {
        g_step = "View > Omnitrace";
        frame->SendCommand(ID_VIEW_OMNITRACE);
        g_step = "the Open Log File dialog";
        // The dialog is modal: a timer answers it with the log's name alone.
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            answer.stop();
            const QString folder = QDir(dialog->directory()).canonicalPath();
            if (folder.toStdString() != fs::canonical(data + "/omni_data").string()) {
                dialog->reject();
                return Fail("the dialog starts in " + folder.toStdString() + ", not in omni_data");
            }
            auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (!field) {
                dialog->reject();
                return Fail("the dialog's name field");
            }
            field->setText(QString::fromStdString(name));
            static_cast<QDialog*>(dialog)->accept(); // as the Open button does
        });
        answer.start(50);
        frame->SendCommand(ID_FILE_OPENLOGFILE); // returns when the dialog is answered
        g_step = "the decoded rows";
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QTableView* list = ViewerList(frame);
            if (!list)
                return;
            lastDifference = Compare(list, listed);
            if (!lastDifference.empty())
                return;
            poll.stop();
            QTimer::singleShot(500, [&] {
                if (!screenshot::GrabFrame(frame, picture))
                    return Fail("saving the picture");
                result = 0;
                frame->close();
            });
        });
        poll.start(200);
    });
    app.Run();
    std::printf("%s %s\n", result == 0 ? "saved" : "failed to save", picture.c_str());
    if (result == 0)
        fs::remove_all(data);
    return result;
}
