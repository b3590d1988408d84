/*
 * Each test gets a manager over fixture-owned services, registers the manager's document template
 * and then works through real frames. A test calls AnnounceLog first and Open afterwards, because
 * Open waits for rows to arrive. Close shuts one window, while TearDown closes whatever documents
 * are still open. Both then run Qt's deferred deletions by hand, so no widget outlives the test
 * that made it.
 */
#pragma once
// The log viewer window as the module builds it, for the window's widget tests: documents
// opened through the module's template in a main window double, over a saved log the
// log-loader double announces, with a favourite signal list of the test's own.
#include "COmnitraceListCtrl.h"
#include "ui/CGUIWindow.h"
#include "CTraceDeckFrm.h"
#include "FakeLogLoaderImc.h"
#include "FakeMainWindowHost.h"
#include "SampleDatabaseSupport.h"
#include "TraceDeckManager.h"
#include "TraceDeckTestSupport.h"
#include "common/CDocument.h"
#include "core/CTraceDeckController.h"
#include "core/CXMLAdapter.h"
#include "database/CBankWrapper.h"
#include "database/CCustomizedFavorite.h"
#include "Sue/CSueDataManager.h"
#include "ui/CModuleManager.h"

#include <QApplication>
#include <QMdiSubWindow>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <string>

class TraceDeckFrameTest : public ::testing::Test {
protected:
    // Takes the services by value, so only the copy handed to the manager gets the window sinks
    // and the pointer to the fixture's favourites.
    TraceDeckServices WithWindows(TraceDeckServices services)
    {
        services.sinks = CGUIWindow::Factory();
        services.favorites = &m_favorites;
        return services;
    }
    void SetUp() override
    {
        ASSERT_TRUE(zirktest::LoadSampleDatabase(ZIRK_PROGRAM_DIR));
        CFilterMgr::Instance().OpenEntireFilter();
        m_config.SetBool("Common\\IsOnline", false);
        // The shared pointer to the notifier has a deleter that does nothing, since m_services
        // owns that object and a real delete would free it twice.
        m_manager = std::make_unique<TraceDeckManager>(
            WithWindows(m_services.Get()), m_config, CSueDataManager::Instance(),
            std::shared_ptr<INotifier>(&m_services.Notifier(), [](INotifier*) {}));
        m_template = m_manager->CreateTemplate();
        ASSERT_EQ(m_manager->Manager().RegisterDocTpl(m_template), 1);
    }
    void TearDown() override
    {
        m_template->CloseAllDocuments();
        // Objects given to deleteLater() die only when their DeferredDelete event is delivered,
        // and no event loop runs between tests.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void AnnounceLog(uint64_t count)
    {
        const std::string path = m_dir / "saved.otr";
        genlog::WriteLog(path, genlog::Count(count, 0));
        m_loader.AnnounceLog(path, {0}, {1}, true);
    }
    // A new window, once its first page is shown.
    CTraceDeckFrm* Open()
    {
        CDocument* doc = m_template->OpenNewDocument(nullptr, nullptr, 1);
        EXPECT_NE(doc, nullptr);
        if (!doc)
            return nullptr;
        auto* frame = dynamic_cast<CTraceDeckFrm*>(doc->GetFirstView()->parentWidget());
        EXPECT_NE(frame, nullptr);
        // Rows alone are not enough: the controller must be idle too, or a test would act while
        // the page is still loading. The wait gives up after 20 seconds.
        EXPECT_TRUE(QTest::qWaitFor([&] { return frame->List()->Model().rowCount() > 0 && !frame->Controller()->IsBusy(); },
                                    20000));
        return frame;
    }
    void Close(CTraceDeckFrm* frame)
    {
        // The frame sits somewhere inside its MDI tab, so the walk goes up the parents to the
        // first QMdiSubWindow and closes that.
        for (QWidget* w = frame; w; w = w->parentWidget())
            if (auto* tab = qobject_cast<QMdiSubWindow*>(w)) {
                tab->close();
                break;
            }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    zirktest::TempDir m_dir;
    CCustomizedFavorite m_favorites{{m_dir.Path()}, *CBankWrapper::Instance(0)};
    zirktest::FakeLogLoaderImc m_loader; // before the viewer's endpoint
    zirktest::FakeMainWindowHost m_host;
    tdtest::Services m_services;
    CXMLAdapter m_config{m_dir / "zirk.xml"};
    std::unique_ptr<TraceDeckManager> m_manager;
    CDocumentTemplate* m_template = nullptr; // the host's
};

