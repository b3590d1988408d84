/*
 * Checks how a pane hosts a window that it does not own. The tests wrap a widget in a pane record,
 * hand it over with SetHostedWnd and then resize, close or destroy the pane. While hosted, the
 * window is a child of the scroller's viewport. Once the pane has closed or gone, the window must
 * be alive and without a parent, so the tests delete it themselves.
 */
#include "CUserPane.h"

#include "ui/IMainWindowHost.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QPointer>
#include <QScrollBar>
#include <gtest/gtest.h>

namespace {

class CClosingWindow : public QWidget {
public:
    int closes = 0;

protected:
    void closeEvent(QCloseEvent* event) override
    {
        ++closes;
        QWidget::closeEvent(event);
    }
};

PANE_INFO Record(QWidget* window)
{
    PANE_INFO pane;
    pane.window = window;
    pane.name = "Pane";
    return pane;
}

} // namespace

TEST(CUserPaneTest, ScrollBarsComeAndGoWithThePaneSize)
{
    CUserPane pane(QStringLiteral("Pane"), 30500, nullptr);
    auto* window = new QWidget;
    window->resize(400, 300);
    pane.SetHostedWnd(Record(window));
    EXPECT_EQ(window->parentWidget(), pane.Scroller().Viewport());
    // The content is 18 larger than the 400 by 300 window in both directions, so 418 by 318 is the
    // size the bars are judged by.
    EXPECT_EQ(pane.Scroller().ContentWidth(), 418);
    EXPECT_EQ(pane.Scroller().ContentHeight(), 318);

    pane.resize(220, 170);
    pane.show();
    QCoreApplication::processEvents();
    // Guards the checks below: with a client area as wide as the content, no horizontal bar would
    // be due.
    ASSERT_LT(pane.Client()->width(), 418);
    EXPECT_TRUE(pane.Scroller().ScrollBar(CPaneScroller::SB_HORZ)->isVisible());
    EXPECT_TRUE(pane.Scroller().ScrollBar(CPaneScroller::SB_VERT)->isVisible());
    pane.Scroller().OnVScroll(CPaneScroller::SB_LINEDOWN);
    EXPECT_EQ(window->y(), -60);

    pane.resize(700, 600);
    QCoreApplication::processEvents();
    EXPECT_FALSE(pane.Scroller().ScrollBar(CPaneScroller::SB_HORZ)->isVisible());
    EXPECT_FALSE(pane.Scroller().ScrollBar(CPaneScroller::SB_VERT)->isVisible());
    // Growing the pane past the content also undoes the scroll, from y -60 back to the origin.
    EXPECT_EQ(window->pos(), QPoint(0, 0));
    delete window;
}

TEST(CUserPaneTest, ClosingGivesTheWindowBackAndClosesIt)
{
    CUserPane pane(QStringLiteral("Pane"), 30500, nullptr);
    // QPointer turns null when its widget is destroyed, so the check after Close shows that the
    // pane did not delete the window.
    QPointer<CClosingWindow> window = new CClosingWindow;
    pane.SetHostedWnd(Record(window));
    pane.show();
    pane.Close();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->closes, 1);
    EXPECT_EQ(window->parent(), nullptr);
    EXPECT_EQ(pane.HostedWnd(), nullptr);
    EXPECT_FALSE(pane.isVisible());
    delete window.data();

    // A window that died before its pane: the pane closes without it.
    CUserPane other(QStringLiteral("Other"), 30501, nullptr);
    auto* gone = new CClosingWindow;
    other.SetHostedWnd(Record(gone));
    delete gone;
    other.show();
    other.Close();
    EXPECT_EQ(other.HostedWnd(), nullptr);
    EXPECT_FALSE(other.isVisible());
}

TEST(CUserPaneTest, DestroyingThePaneLeavesTheWindowToItsModule)
{
    QPointer<QWidget> window = new QWidget;
    {
        // The inner scope destroys the pane, still hosting and never closed, before the checks
        // run.
        CUserPane pane(QStringLiteral("Pane"), 30500, nullptr);
        pane.SetHostedWnd(Record(window));
    }
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->parent(), nullptr);
    delete window.data();
}
