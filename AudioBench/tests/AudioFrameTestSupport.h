#pragma once
// The audio frame as the main window opens it, over test services: a settings file of its
// own, the audio database of the capture tests and a tab area (FakeMainWindowHost).
#include "AudioCaptureTestSupport.h"
#include "CAudioBenchDoc.h"
#include "CAudioBenchFrm.h"
#include "CAudioBenchManager.h"
#include "CAudioBenchView.h"
#include "FakeMainWindowHost.h"
#include "common/CDocument.h"
#include "common/CDocumentTemplate.h"
#include "core/CPCMTarget.h"
#include "core/CXMLAdapter.h"
#include "ui/CGUIWindow.h"
#include "Sue/CSueDataManager.h"

#include <QCoreApplication>

#include <memory>

namespace audiotest {

class FrameFixture : public ::testing::Test {
protected:
    FrameFixture()
    {
        AudioBenchServices services = m_services.Get();
        services.config = &m_config;
        services.structs = &CSueDataManager::Instance();
        services.pcmTarget = &m_target;
        services.sinks = CGUIWindow::Factory();
        m_manager = std::make_unique<CAudioBenchManager>(services);
    }
    void TearDown() override
    {
        if (m_template)
            m_template->CloseAllDocuments();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The filter set was built over this test's database: the tests after it go without one.
        CFilterMgr::Instance().DeleteOldFilter(0);
    }

    // Opens the module's document; the frame is created and shown in its tab.
    CAudioBenchFrm* Open()
    {
        if (!m_template) {
            m_template = m_manager->CreateTemplate();
            if (m_manager->ModuleManager().RegisterDocTpl(m_template) != 1)
                return nullptr;
            m_host.area.resize(1200, 700);
            m_host.area.show();
        }
        CDocument* doc = m_template->OpenNewDocument(nullptr, nullptr, 1);
        if (!doc)
            return nullptr;
        auto* frame = dynamic_cast<CAudioBenchFrm*>(doc->GetFirstView()->parentWidget());
        if (frame)
            frame->EnsureCreated();
        return frame;
    }

    AudioDb m_db;
    Services m_services;
    zirktest::TempDir m_dir;
    CXMLAdapter m_config{m_dir / "config/zirk.xml"};
    CPCMTarget m_target;
    zirktest::FakeMainWindowHost m_host;
    std::unique_ptr<CAudioBenchManager> m_manager;
    CDocumentTemplate* m_template = nullptr;
};

} // namespace audiotest
