// The log viewer module as the main program loads it: libTraceDeck.so from the program
// folder through the module host, offline over the saved log the log-loader double announces.
#include "CMainFrame.h"
#include "CModuleHost.h"

#include "FakeLogLoaderImc.h"
#include "GeneratedLogSupport.h"
#include "SampleDatabaseSupport.h"
#include "core/CLog.h"
#include "core/CXMLAdapter.h"
#include "platform/CAppPaths.h"
#include "platform/CModuleLibrary.h"
#include "trace/filter/CFilterMgr.h"

#include <QAbstractItemModel>
#include <QDockWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTableView>
#include <QTest>
#include <ZirkTestSupport.h>
#include <gtest/gtest.h>

#include <filesystem>

class TraceDeckModuleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(zirktest::LoadSampleDatabase(ZIRK_PROGRAM_DIR));
        CFilterMgr::Instance().OpenEntireFilter();
        // The module reads its column catalogue from the data folder before the program folder
        // (which, for a test program, is not the one that ships it).
        const std::filesystem::path config = CAppPaths::DataDir() + "/config";
        std::filesystem::create_directories(config);
        std::filesystem::copy_file(std::string(ZIRK_PROGRAM_DIR) + "/config/PredefCols.json", config / "PredefCols.json",
                                   std::filesystem::copy_options::overwrite_existing);
        genlog::WriteLog(m_logPath, genlog::Count(2500, 0));
        m_loader.AnnounceLog(m_logPath, {0}, {1}, true);
        CXMLAdapter::Instance(CXMLAdapter::DefaultFileName()).SetBool("Common\\IsOnline", false);
        m_frame = std::make_unique<CMainFrame>();
        ASSERT_TRUE(m_frame->Create());
        m_frame->show();
        m_frame->Modules().SetModuleFolder(ZIRK_PROGRAM_DIR);
    }
    void TearDown() override { m_frame.reset(); }

    zirktest::TempDir m_dir;
    std::string m_logPath = m_dir / "saved.otr";
    zirktest::FakeLogLoaderImc m_loader; // before the viewer's endpoint
    std::unique_ptr<CMainFrame> m_frame;
};

TEST_F(TraceDeckModuleTest, TheHostOpensTheViewerOnTheSavedLogsFirstPage)
{
    CModuleHost& host = m_frame->Modules();
    // The table's own row: its file name is the one the module builds and names itself by.
    host.SetModuleTable({ModuleRecord::From(*CModuleTable::Find("TraceDeck"))});
    host.LoadAllModuleLibraries();
    ASSERT_EQ(host.Modules().size(), 1u);
    ASSERT_TRUE(host.Modules().front().library) << "libTraceDeck.so loads from the program folder";

    using IconEntry = int (*)(int*);
    auto icon = reinterpret_cast<IconEntry>(host.Modules().front().library->Export("GetIconResourceID"));
    ASSERT_NE(icon, nullptr);
    int id = -7;
    EXPECT_EQ(icon(&id), 1);
    EXPECT_EQ(id, 128);

    ASSERT_EQ(host.LoadingModuleByName("TraceDeck"), 1);
    QMdiArea* area = m_frame->findChild<QMdiArea*>();
    ASSERT_NE(area, nullptr);
    ASSERT_EQ(area->subWindowList().size(), 1);
    QMdiSubWindow* tab = area->subWindowList().front();
    auto* list = tab->findChild<QTableView*>();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->model()->rowCount() == 1000; }, 20000));
    EXPECT_EQ(list->model()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString().isEmpty(), false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return tab->windowTitle() == QStringLiteral("TraceDeck - saved.otr"); }, 5000));
    EXPECT_EQ(tab->findChildren<QDockWidget*>().size(), 3);

    ASSERT_EQ(host.LoadingModuleByName("TraceDeck"), 1);
    EXPECT_EQ(area->subWindowList().size(), 1) << "the host reuses the view";
}
