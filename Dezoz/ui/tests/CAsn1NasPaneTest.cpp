/*
 * Checks the pane's look, its text and its context menu, whose Copy entry follows the selection.
 */
#include "database/CDecodedTextRunner.h"
#include "ui/CAsn1NasPane.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QPalette>
#include <QTextEdit>
#include <gtest/gtest.h>

TEST(CAsn1NasPaneTest, CopyOnlyWithASelectionOnTheViewersBackground)
{
    CAsn1NasPane pane(0x695547);
    EXPECT_EQ(pane.windowTitle(), "ASN1/NAS");
    EXPECT_EQ(pane.Edit().palette().color(QPalette::Base), ToQColor(0x695547));
    EXPECT_TRUE(pane.Edit().isReadOnly());
    // The index is above 4294967295, so a cut to 32 bits would show in the text.
    pane.SetText(CDecodedTextRunner::PaneText(12345678901ull, "RRCConnectionRequest"));
    EXPECT_EQ(pane.Text(), "Index:12345678901\nRRCConnectionRequest");
    pane.PrepareContextMenu();
    const QList<QAction*> actions = pane.ContextMenu()->actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0]->text(), "Select &All");
    EXPECT_EQ(actions[1]->text(), "&Copy");
    EXPECT_FALSE(actions[1]->isEnabled());
    // Select All makes the selection; the menu is then prepared again before the state of Copy is
    // checked.
    actions[0]->trigger();
    pane.PrepareContextMenu();
    EXPECT_TRUE(actions[1]->isEnabled());
    actions[1]->trigger();
    // The copied text includes the index line.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "Index:12345678901\nRRCConnectionRequest");
}
