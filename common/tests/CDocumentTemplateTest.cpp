/*
 * Checks how a template builds its shared menu and how it opens, refuses and closes documents. The
 * menu tests work on menus and hosts of their own. The fixture registers a template for a small
 * document, a QMainWindow frame and a label view, and opens them as real tabs in a fake host's
 * area. A recording notifier takes the place of the process-wide one, so a test can tell reported
 * failures from silent ones.
 */
#include "common/CDocument.h"
#include "common/CDocumentTemplate.h"
#include "core/CNotifierHost.h"
#include "ui/CModuleManager.h"

#include <FakeMainWindowHost.h>
#include <QCoreApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMdiSubWindow>
#include <ZirkTestSupport.h>
#include <gtest/gtest.h>

namespace {

// A document whose new-document step may fail and which names itself.
class CTestDoc : public CDocument {
public:
    // Static because the template makes the documents itself with the default constructor, so a
    // test has no instance to set up beforehand.
    static inline bool s_failNew = false;
    bool OnNewDocument() override
    {
        if (s_failNew)
            return false;
        // Replaces a title passed to OpenNewDocument, which was set before this call.
        SetTitle("Own title");
        return true;
    }
};

class CTestView : public QLabel {
public:
    explicit CTestView(CDocument&) : QLabel(QStringLiteral("view")) {}
};

class CRecordingNotifier : public INotifier {
public:
    // Keeps the text alone; caption and icon are not checked.
    void ShowMessage(const std::string& text, const std::string&, Icon) override { texts.push_back(text); }
    std::vector<std::string> texts;
};

class CDocumentTemplateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The flag outlives a test, so one that stopped halfway could leave it set for the next.
        CTestDoc::s_failNew = false;
        CNotifierHost::Instance().Set(m_notifier);
        m_host.SetMainMenu({"&Log", "&View", "&Tools", "&Help"});
        // A Qt child is visible only when its parents are. With the area hidden, the check that an
        // embedded document's tab is not visible would prove nothing.
        m_host.area.show();
        m_tpl = CDocumentTemplate::Create<CTestDoc, QMainWindow, CTestView>(128, "DezozUi.dll", "Tester");
        ASSERT_EQ(m_manager.RegisterDocTpl(m_tpl), 1);
    }
    // The notifier host is shared by the process, so the recorder is taken out again after each
    // test.
    void TearDown() override { CNotifierHost::Instance().Set(nullptr); }

    // Members are destroyed in reverse order, so the manager goes before the host whose area holds
    // the tabs.
    zirktest::FakeMainWindowHost m_host;
    CModuleManager m_manager;
    CDocumentTemplate* m_tpl = nullptr;
    std::shared_ptr<CRecordingNotifier> m_notifier = std::make_shared<CRecordingNotifier>();
};

TEST(CDocumentTemplateMenu, ModuleMenuGoesBeforeTheMainMenusLastThree)
{
    zirktest::FakeMainWindowHost host;
    host.SetMainMenu({"Main 1", "Main 2", "Main 3", "Main 4", "Main 5", "Main 6"});
    // The factories stay empty, since this test opens no document.
    auto* tpl = new CDocumentTemplate(9002, {}, {}, {}, "DezozUi.dll", "Menus");
    // Set before registering, because the menu is built during registration and asks the factory
    // then.
    tpl->SetMenuFactory([] {
        return std::vector<QMenu*>{new QMenu(QStringLiteral("Module 1")), new QMenu(QStringLiteral("Module 2"))};
    });
    CModuleManager manager;
    ASSERT_EQ(manager.RegisterDocTpl(tpl), 1);
    ASSERT_NE(tpl->SharedMenu(), nullptr);
    // Of six main entries, positions 1 and 2 are dropped, which leaves Main 1, 4, 5 and 6; the
    // module's two then go in ahead of Main 4.
    EXPECT_EQ(zirktest::EntryTexts(*tpl->SharedMenu()), "Main 1|Module 1|Module 2|Main 4|Main 5|Main 6");
    EXPECT_EQ(tpl->SharedMenu()->actions()[0], host.mainMenu.actions()[0]) << "the main popups are shared";
    EXPECT_EQ(zirktest::EntryTexts(host.mainMenu), "Main 1|Main 2|Main 3|Main 4|Main 5|Main 6")
        << "the main menu is left as it was";
}

TEST(CDocumentTemplateMenu, TopLevelSeparatorsAndCommandsAreKept)
{
    QMenu popup1(QStringLiteral("P1"));
    QMenu popup2(QStringLiteral("P2"));
    QMenu source;
    source.addAction(popup1.menuAction());
    source.addSeparator();
    source.addAction(popup2.menuAction());
    source.addAction(QStringLiteral("Command"));
    source.addAction(QStringLiteral("Last 1"));
    source.addAction(QStringLiteral("Last 2"));
    QMenu clone;
    // Six entries make positions 1 and 2 the middle. The separator at 1 stays because it opens no
    // popup, while P2 at 2 is dropped.
    CDocumentTemplate::CloneMenu(&source, &clone, true);
    EXPECT_EQ(zirktest::EntryTexts(clone), "P1|-|Command|Last 1|Last 2") << "only the middle popup goes";
    QMenu all;
    CDocumentTemplate::CloneMenu(&source, &all, false);
    EXPECT_EQ(zirktest::EntryTexts(all), "P1|-|P2|Command|Last 1|Last 2");

    QMenu shortMenu;
    shortMenu.addAction(QStringLiteral("Only"));
    QMenu own;
    own.addAction(QStringLiteral("Mine"));
    // One entry gives position 1 - 3 = -2, so the insert mode falls back to appending.
    CDocumentTemplate::AppendMenu(&shortMenu, &own, true);
    EXPECT_EQ(zirktest::EntryTexts(shortMenu), "Only|Mine") << "fewer than three entries: appended";
    // A null source leaves the destination as it was.
    CDocumentTemplate::CloneMenu(nullptr, &shortMenu, true);
    EXPECT_EQ(zirktest::EntryTexts(shortMenu), "Only|Mine");
}

TEST_F(CDocumentTemplateTest, NewDocumentOpensAsAVisibleTab)
{
    CDocument* doc = m_tpl->OpenNewDocument(nullptr, nullptr, 1);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->GetDocTemplate(), m_tpl);
    EXPECT_EQ(doc->GetTitle(), "Own title") << "without a title the document names itself";
    EXPECT_FALSE(doc->IsEmbedded());
    EXPECT_EQ(m_tpl->UntitledCount(), 1);
    QWidget* view = doc->GetFirstView();
    ASSERT_NE(dynamic_cast<CTestView*>(view), nullptr);
    QMdiSubWindow* tab = CDocumentTemplate::ParentFrame(view);
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab->mdiArea(), &m_host.area);
    EXPECT_EQ(tab->windowTitle(), "Own title");
    EXPECT_EQ(m_host.area.activeSubWindow(), tab);
    EXPECT_EQ(qobject_cast<QMainWindow*>(tab->widget())->centralWidget(), view);
    EXPECT_EQ(m_tpl->FindDocument(tab), doc);
    EXPECT_EQ(m_tpl->FindDocument(tab->widget()), doc);

    // Visibility 0 marks the document embedded and leaves its tab hidden, but the tab exists and
    // the document is listed like the first.
    CDocument* titled = m_tpl->OpenNewDocument(nullptr, "Given", 0);
    ASSERT_NE(titled, nullptr);
    EXPECT_TRUE(titled->IsEmbedded()) << "not visible";
    EXPECT_FALSE(CDocumentTemplate::ParentFrame(titled->GetFirstView())->isVisible());
    EXPECT_EQ(m_tpl->GetDocuments(), (std::vector<CDocument*>{doc, titled}));

    // Closing a tab deletes its document.
    tab->close();
    // Closing merely posts the tab's deletion, and no event loop runs here, so it is delivered by
    // hand. The view dies with the tab, and the template then drops the document; doc must not be
    // followed after this.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(m_tpl->GetDocuments(), std::vector<CDocument*>{titled});
    EXPECT_TRUE(m_notifier->texts.empty());
}

TEST_F(CDocumentTemplateTest, FailuresLeaveNoDocumentBehind)
{
    // The failure comes after the tab was made, so this covers the undoing: tab, view and document
    // all have to go.
    CTestDoc::s_failNew = true;
    EXPECT_EQ(m_tpl->OpenNewDocument(nullptr, "x", 1), nullptr);
    EXPECT_TRUE(m_tpl->GetDocuments().empty());
    EXPECT_TRUE(m_host.area.subWindowList().empty());
    // The count rises only once OnNewDocument has succeeded.
    EXPECT_EQ(m_tpl->UntitledCount(), 0);
    CTestDoc::s_failNew = false;

    zirktest::TempDir dir;
    // The test document keeps the base OnOpenDocument, so whether the file can be read decides the
    // result and its content does not matter.
    EXPECT_EQ(m_tpl->OpenNewDocument((dir / "missing.otr").c_str(), nullptr, 1), nullptr);
    EXPECT_TRUE(m_host.area.subWindowList().empty());
    zirktest::WriteFile(dir / "log.otr", "data");
    CDocument* opened = m_tpl->OpenNewDocument((dir / "log.otr").c_str(), nullptr, 1);
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->GetPathName(), dir / "log.otr");
    // A document that refuses to open or start yields null without a message; the template reports
    // only a missing document or frame.
    EXPECT_TRUE(m_notifier->texts.empty());

    // A template that cannot make its document or its frame says so.
    CDocumentTemplate noDocument(1, {}, [] { return new QWidget; }, [](CDocument&) { return new QWidget; },
                                 "DezozUi.dll", "NoDoc");
    EXPECT_EQ(noDocument.OpenNewDocument(nullptr, nullptr, 1), nullptr);
    // The document is made here but the frame factory gives null, so OpenNewDocument deletes the
    // document again before a view is asked for.
    CDocumentTemplate noFrame(1, [] { return new CDocument; }, [] { return nullptr; },
                              [](CDocument&) { return new QWidget; }, "DezozUi.dll", "NoFrame");
    EXPECT_EQ(noFrame.OpenNewDocument(nullptr, nullptr, 1), nullptr);
    EXPECT_EQ(m_notifier->texts,
              (std::vector<std::string>{"Failed to create empty document.", "Failed to create empty document."}));
}

TEST_F(CDocumentTemplateTest, ClosingAllDocumentsClosesTheirTabs)
{
    for (int i = 0; i < 3; ++i)
        ASSERT_NE(m_tpl->OpenNewDocument(nullptr, nullptr, 1), nullptr);
    EXPECT_EQ(m_host.area.subWindowList().size(), 3);
    // Tabs are deleted directly, so unlike after close() no posted event has to be delivered
    // before the checks.
    m_tpl->CloseAllDocuments();
    EXPECT_TRUE(m_tpl->GetDocuments().empty());
    EXPECT_TRUE(m_host.area.subWindowList().empty());
}

} // namespace
