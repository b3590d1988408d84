// Every command of the signalling viewer window, run as a user runs it over a saved log of the
// sample database: the list's context menu, the module's menu and its toolbar. Each row says
// what its command does; an entry without a row, an entry that is off where its row expects
// an effect, and a command that does nothing all fail.
#include "CCallflowDeskDoc.h"
#include "CCallflowDeskFrm.h"
#include "CCallflowDeskView.h"
#include "CallflowDeskManager.h"
#include "CallflowTestSupport.h"
#include "CommandSweep.h"
#include "FakeLogLoaderImc.h"
#include "FakeMainWindowHost.h"
#include "FakeMainWindowImc.h"
#include "SampleDatabaseSupport.h"
#include "SampleSignallingSupport.h"
#include "common/CDocument.h"
#include "common/CDocumentTemplate.h"
#include "ui/CAsn1NasPane.h"
#include "core/CCallflowExporter.h"
#include "core/CCallflowPacket.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QToolBar>

#include <chrono>
#include <memory>

namespace {

using Frm = CCallflowDeskFrm;

constexpr int kSelectedRow = 5;

} // namespace

// The window starts each command with the saved log's rows shown, row 5 selected, the
// ASN1/NAS pane hidden and row 5's kind not a favourite. A command that empties the list gets
// a new window afterwards.
class CallflowCommandSweepTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(zirktest::LoadSampleDatabase(ZIRK_PROGRAM_DIR));
        CFilterMgr::Instance().OpenEntireFilter();
        m_services.Config().SetBool("Common\\IsOnline", false);
        std::string error;
        ASSERT_TRUE(samplesig::WriteLog(ZIRK_PROGRAM_DIR, m_dir / "saved.otr", 300, error)) << error;
        m_loader.AnnounceLog(m_dir / "saved.otr", {0}, {1}, true);
        m_manager = std::make_unique<CallflowDeskManager>(m_services.Get());
        CallflowDeskManager& manager = *m_manager;
        m_template = new CDocumentTemplate(
            CallflowDeskManager::kTemplateId, [] { return static_cast<CDocument*>(new CCallflowDeskDoc); },
            [&manager] { return static_cast<QWidget*>(new CCallflowDeskFrm(manager)); },
            [](CDocument& doc) { return static_cast<QWidget*>(new CCallflowDeskView(doc)); },
            CallflowDeskManager::kModuleFile, CallflowDeskManager::kName);
        m_template->SetMenuFactory([&manager] { return manager.MakeMenu(); });
        ASSERT_EQ(manager.ModuleManager().RegisterDocTpl(m_template), 1);
        ASSERT_TRUE(manager.LoadToolBar(CallflowDeskManager::kToolbarId, m_toolbar));
        manager.SetToolBar(&m_toolbar);
        m_host.area.resize(1200, 700);
        m_host.area.show();
    }
    void TearDown() override
    {
        if (m_template)
            m_template->CloseAllDocuments();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void Prepare()
    {
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        // An export's file is complete a moment before its result is posted: a frame closed
        // in between would take the result's message with it.
        if (m_frame) {
            ASSERT_TRUE(m_frame->Exporter().WaitIdle(std::chrono::seconds(20)));
            QCoreApplication::sendPostedEvents();
        }
        if (m_renew || !m_frame || Rows() == 0) {
            m_template->CloseAllDocuments();
            m_frame = nullptr;
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            CDocument* doc = m_template->OpenNewDocument(nullptr, nullptr, 1);
            ASSERT_NE(doc, nullptr);
            m_frame = dynamic_cast<Frm*>(doc->GetFirstView()->parentWidget());
            ASSERT_NE(m_frame, nullptr);
            m_renew = false;
            ASSERT_TRUE(QTest::qWaitFor([&] { return LastMessage() == "END!"; }, 20000)) << Rows();
        }
        m_frame->Pane()->hide();
        m_frame->List()->SelectOnly(kSelectedRow);
        m_kind = m_frame->Cache().Row(kSelectedRow)->MsgId();
        m_services.Favorites().DelSignal(static_cast<uint32_t>(m_kind));
    }

    // The selected row's index text and the tab after it, as a copy begins.
    QString SelectedIndex() const
    {
        const std::string_view text = m_frame->Cache().Row(kSelectedRow)->Index();
        return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())) + QLatin1Char('\t');
    }
    int Rows() const { return m_frame && m_frame->List() ? m_frame->List()->model()->rowCount() : 0; }
    // The sample log ends with "END!": the whole log is shown.
    std::string LastMessage() const
    {
        const QAbstractItemModel* model = m_frame->List()->model();
        const int rows = model->rowCount();
        return rows > 0 ? model->index(rows - 1, model->columnCount() - 2).data().toString().toStdString() : "";
    }

    std::vector<zirktest::CommandRow> Table()
    {
        using zirktest::Becomes;
        using zirktest::Off;
        using zirktest::PickFile;
        using zirktest::Writes;
        const std::string dir = m_dir.Path();
        return {
            {Frm::ExportPcap, Writes(dir + "/list.pcap", [](const std::string& bytes) { return bytes.size() > 24; },
                                     {PickFile("Save As", dir + "/list.pcap")})},
            {Frm::Find, zirktest::Shows("Find")},
            {Frm::StartRecord, Off("recording is online only")},
            {Frm::PauseRecord, Off("recording is online only")},
            {Frm::StopRecord, Off("recording is online only")},
            {Frm::ClearViewer, zirktest::Changes("empties the list",
                                                 [this] {
                                                     m_renew = true;
                                                     return std::function<bool()>([this] { return Rows() == 0; });
                                                 })},
            {Frm::SaveAsText,
             Writes(dir + "/list.txt", [](const std::string& text) { return text.ends_with("END!\r\n"); },
                    {PickFile("Save As", dir + "/list.txt")})},
            {Frm::ShowNasAs, zirktest::Shows("NAS/AS")},
            {Frm::ShowFavorite, zirktest::Shows("Favorite")},
            {Frm::ShowAsn1Pane, Becomes("shows the ASN1/NAS pane", [this] { return m_frame->Pane()->isVisible(); })},
            {Frm::CopyRows, zirktest::Changes("copies the selected row",
                                              [this] {
                                                  QGuiApplication::clipboard()->clear();
                                                  const QString index = SelectedIndex();
                                                  return std::function<bool()>([index] {
                                                      return QGuiApplication::clipboard()->text().startsWith(index);
                                                  });
                                              })},
            {Frm::AddToFavorite, Becomes("makes the row's kind a favourite", [this] {
                 return m_services.Favorites().Find(static_cast<uint32_t>(m_kind)) == 1;
             })},
        };
    }

    std::vector<zirktest::CommandSurface> Surfaces()
    {
        return {
            {"the list's context menu",
             [this] {
                 CCallflowList* list = m_frame->List();
                 const QPoint at = list->visualRect(list->model()->index(kSelectedRow, 0)).center();
                 QContextMenuEvent click(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
                 QApplication::sendEvent(list->viewport(), &click);
                 auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                 return menu ? zirktest::MenuEntries(*menu) : std::vector<QAction*>{};
             }},
            {"the module's menu", [this] { return zirktest::MenuBarEntries(*m_template->SharedMenu()); }},
            {"the toolbar", [this] { return zirktest::ToolBarEntries(m_toolbar); }},
        };
    }

    zirktest::TempDir m_dir;
    cftest::Services m_services;
    zirktest::FakeLogLoaderImc m_loader;
    zirktest::FakeMainWindowImc m_mainWindow;
    zirktest::FakeMainWindowHost m_host;
    QToolBar m_toolbar;
    std::unique_ptr<CallflowDeskManager> m_manager;
    CDocumentTemplate* m_template = nullptr; // the host's
    Frm* m_frame = nullptr;
    bool m_renew = false;
    int m_kind = 0;
};

TEST_F(CallflowCommandSweepTest, EveryCommandOfTheWindowHasItsEffectOnASavedLog)
{
    zirktest::RunCommandSweep(Surfaces(), Table(), [this] { Prepare(); });
    // The two exports say they are done; no command failed with a message.
    EXPECT_EQ(m_services.Notifier().Take(), (std::vector<std::string>{"Export SN Trace to pcap file succeeded!",
                                                                       "Save Text File Completed!"}));
}
