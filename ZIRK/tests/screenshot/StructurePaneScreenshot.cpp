// The main program's structure pane, docked in the main window and drawn by a real X server,
// on the sample database: NVM records in hexadecimal with the pane's context menu open, a
// union's drop-down open in edit mode, a PHY configuration dump as the simulated device sends
// it, and a decode the element budget refused. Saved for review.
#include "ScreenshotSupport.h"
#include "Sue/CSueDataManager.h"
#include "CSLTreeComboBox.h"
#include "CSuePane.h"
#include "CSueTreeCtrl.h"
#include "SampleDatabaseSupport.h"

#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

void Put(std::vector<uint8_t>& bytes, uint64_t value, int width)
{
    for (int i = 0; i < width; ++i)
        bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Two NVM records: the RRC timers and the IMS switch.
std::vector<uint8_t> NvmRecords()
{
    std::vector<uint8_t> bytes;
    Put(bytes, 0x8003, 2);
    Put(bytes, 14, 2);
    for (uint64_t timer : {1000, 400, 200})
        Put(bytes, timer, 2);
    Put(bytes, 5, 1);
    Put(bytes, 1, 1);
    for (uint64_t cell : {1, 2, 3, 4, 5, 6})
        Put(bytes, cell, 1);
    Put(bytes, 0x8004, 2);
    Put(bytes, 4, 2);
    Put(bytes, 1, 4);
    return bytes;
}

int RowOf(CSuePane& pane, const std::string& name)
{
    for (int i = 0; i < pane.Document().Rows().Count(); ++i)
        if (pane.Document().Rows().ItemAt(i)->texts[0] == name)
            return i;
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: structure_pane_screenshot <pane.png> <edit.png> [<phy.png> <refused.png>]\n");
        return 2;
    }
    const std::string paneShot = argv[1];
    const std::string editShot = argv[2];
    screenshot::UseFreshDataFolder(std::filesystem::path(paneShot).parent_path().string() + "/data-structure");

    CZIRKApp app(argc, argv);
    if (!app.InitInstance({"ZIRK", "-b", "-s"}) || !zirktest::LoadSampleDatabase(ZIRK_PROGRAM_DIR))
        return 1;
    // Boxes about the fresh data folder are logged: one left open would hold the program.
    CNotifierHost::Instance().Set(nullptr);
    CMainFrame* frame = app.MainFrame();
    frame->setGeometry(0, 0, 1180, 640);
    // The pane is made by the start-up that runs once the window shows.
    for (int i = 0; i < 200 && !frame->StructurePane(); ++i)
        QTest::qWait(50);
    CSuePane* pane = frame->StructurePane();
    if (!pane)
        return 1;
    pane->show();
    // Wide enough for the tree's four columns.
    frame->resizeDocks({pane}, {600}, Qt::Horizontal);
    const std::vector<uint8_t> records = NvmRecords();
    pane->OpenAlterNvmStruct("NVM records", records.data(), static_cast<int>(records.size()));
    CSueTreeCtrl& tree = pane->Tree();
    // Open both records and the first one's value.
    for (const char* name : {"OsaCfgParam", "RrcTimers_t"}) {
        for (int row = tree.model()->rowCount() - 1; row >= 0; --row)
            if (pane->Document().Rows().ItemAt(row)->texts[0] == name)
                pane->Document().Rows().ToggleItem(pane->Document().Rows().ItemAt(row), row, 2);
    }

    int result = 1;
    bool savedPane = false;
    QTimer::singleShot(600, [&] {
        const QRect cell = tree.visualRect(tree.model()->index(3, 0));
        pane->ContextMenu()->popup(tree.viewport()->mapToGlobal(QPoint(cell.left() + 120, cell.center().y())));
        QTimer::singleShot(500, [&] {
            savedPane = screenshot::GrabFrame(frame, paneShot);
            pane->ContextMenu()->close();
            // A structure with a union, in edit mode, the union's drop-down open.
            pane->SetHexDisplay(false);
            std::vector<uint8_t> request(40, 0);
            request[0] = 2;
            request[4] = 0x21;
            request[5] = 0x43;
            pane->OpenStructName("RrcConnSetupReq_t", request.data(), static_cast<int>(request.size()));
            tree.SetEditMode(true);
            CSueTreeRows& rows = pane->Document().Rows();
            if (const int timers = RowOf(*pane, "timers"); timers >= 0)
                rows.ToggleItem(rows.ItemAt(timers), timers, 2);
            if (const int identity = RowOf(*pane, "UeIdentity_u"); identity >= 0)
                rows.ToggleItem(rows.ItemAt(identity), identity, 2);
            const int row = RowOf(*pane, "UeIdentity_u");
            if (row >= 0) {
                const QPoint typeCell = tree.visualRect(tree.model()->index(row, 1)).center();
                QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, typeCell);
            }
            QTimer::singleShot(600, [&] {
                result = savedPane && qobject_cast<CSLTreeComboBox*>(tree.Editor()) && screenshot::GrabFrame(frame, editShot) ? 0 : 1;
                tree.EndEdit();
                tree.SetEditMode(false);
                if (argc < 5) {
                    frame->close();
                    return;
                }
                // A PHY configuration dump as the simulated device sends it: the whole structure.
                const std::vector<uint8_t> phy = {20, 50, 0, 0, 0x27, 0x06, 0, 0, 0x09, 0, 2, 0};
                pane->OpenStructName("PhyCfgParam_t", phy.data(), static_cast<int>(phy.size()));
                QTimer::singleShot(500, [&] {
                    const bool phySaved = screenshot::GrabFrame(frame, argv[3]);
                    // A structure whose definitions need more elements than a decode may make.
                    CSueDataManager::Instance().SetElementBudget(2, 0);
                    const std::vector<uint8_t> bands(20, 1);
                    pane->OpenStructName("BandList_t", bands.data(), static_cast<int>(bands.size()));
                    CSueDataManager::Instance().SetElementBudget(CSueDataManager::kElementBudget);
                    QTimer::singleShot(500, [&, phySaved] {
                        const bool refusedSaved = pane->NoticeLabel().isVisible() && screenshot::GrabFrame(frame, argv[4]);
                        if (!phySaved || !refusedSaved)
                            result = 1;
                        frame->close();
                    });
                });
            });
        });
    });
    app.Run();
    std::printf("%s %s and %s\n", result == 0 ? "saved" : "failed to save", paneShot.c_str(), editShot.c_str());
    return result;
}
