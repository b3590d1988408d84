// The log viewer's small dialogs, offscreen: what their buttons and window messages do.
#include "CDlgProgress.h"
#include "core/TraceDeckMessages.h"
#include "ui/CColorButton.h"
#include "ui/CWindowMessageEvent.h"

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

TEST(CDlgProgressTest, MessagesMoveAndCloseItAndAbortOnlyCallsTheOwner)
{
    QWidget owner;
    QPointer<CDlgProgress> dialog = new CDlgProgress(&owner);
    int aborts = 0;
    dialog->SetAbortHandler([&aborts] { ++aborts; });
    dialog->SetRange(2500);
    dialog->show();

    ASSERT_TRUE(PostWindowMessage(dialog, WM_TD_PROGRESS_POS, 1000));
    QCoreApplication::sendPostedEvents(dialog);
    EXPECT_EQ(dialog->Pos(), 1000);
    dialog->SetPos(9999); // past the bound: the bar ends full
    EXPECT_EQ(dialog->Pos(), 2500);

    QTest::mouseClick(&dialog->AbortButton(), Qt::LeftButton);
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_EQ(aborts, 2);
    EXPECT_TRUE(dialog->isVisible()); // the owner decides what ends

    ASSERT_TRUE(PostWindowMessage(dialog, WM_TD_PROGRESS_CLOSE));
    QCoreApplication::sendPostedEvents(dialog);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialog.isNull());
}

TEST(CDlgProgressTest, AnEmptyRangeShowsAnEmptyBarNotABusyOne)
{
    CDlgProgress dialog;
    dialog.SetRange(0);
    EXPECT_GT(dialog.Range(), 0);
    EXPECT_EQ(dialog.Pos(), 0);
}
