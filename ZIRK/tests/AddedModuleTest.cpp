// A module made only in its own folder (the sample module tests/NoteDesk, built as
// docs/adding-a-module.md says) and one more row of the module table: the main window offers
// its View command and the host loads and opens it, as it does the shipped modules.
#include "CMainFrame.h"
#include "CModuleHost.h"

#include "core/CModuleTable.h"
#include "core/CXMLAdapter.h"

#include <QAction>
#include <QCoreApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr int kNotesCommand = 33150;
constexpr ModuleRow kNoteDeskRow{6, "NoteDesk", "libNoteDesk.so", true, true, kNotesCommand, "&Notes"};

QMenu* TopMenu(QMenuBar* bar, const QString& text)
{
    for (QAction* entry : bar->actions()) {
        if (entry->menu() && entry->text() == text)
            return entry->menu();
    }
    return nullptr;
}

std::vector<QString> Texts(const QMenu& menu)
{
    std::vector<QString> texts;
    for (const QAction* item : menu.actions())
        texts.push_back(item->text());
    return texts;
}

} // namespace

TEST(AddedModuleTest, ItsViewCommandOpensItThroughTheHost)
{
    CXMLAdapter::Instance(CXMLAdapter::DefaultFileName()).SetBool("Common\\IsOnline", false);
    std::vector<ModuleRow> table = CModuleTable::Rows();
    table.push_back(kNoteDeskRow);
    auto frame = std::make_unique<CMainFrame>(table);
    frame->Modules().SetModuleFolder(ZIRK_TEST_MODULE_DIR);
    ASSERT_TRUE(frame->Create());
    frame->show();
    frame->SetCmdLine({"ZIRK", "-b", "-s"});
    QCoreApplication::processEvents();
    frame->Modules().LoadAllModuleLibraries();
    EXPECT_TRUE(frame->Modules().IsModuleLoaded("NoteDesk"));

    QMenu* view = TopMenu(frame->menuBar(), QStringLiteral("&View"));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(Texts(*view), (std::vector<QString>{"&Omnitrace", "&Callflow", "&Audio", "&Command", "&Notes", "&Graph"}))
        << "the table's View commands in table order, then the graphs";
    QAction* notes = view->actions().at(4);
    ASSERT_EQ(notes, frame->Action(kNotesCommand));
    EXPECT_TRUE(notes->isEnabled());

    notes->trigger();
    QMdiArea* area = frame->findChild<QMdiArea*>();
    ASSERT_NE(area, nullptr);
    ASSERT_EQ(area->subWindowList().size(), 1);
    QMdiSubWindow* tab = area->subWindowList().front();
    EXPECT_EQ(tab->windowTitle(), QStringLiteral("NoteDesk"));
    EXPECT_NE(tab->findChild<QWidget*>(QStringLiteral("NoteDeskView")), nullptr) << "the module's own view";
    EXPECT_EQ(frame->Modules().ModuleOfFrame(tab), "NoteDesk");

    // Its command is 30000 + its row id; it reuses its document.
    EXPECT_EQ(frame->Modules().LoadingModule(CModuleTable::kFirstCommand + kNoteDeskRow.id), 1);
    EXPECT_EQ(area->subWindowList().size(), 1);
}
