// The theme's image drawing as a person sees it: pixels of offscreen grabs compared with the
// pixels of the carried image cells drawn at the same place.
#include "CMainFrame.h"
#include "CStyleImageRenderer.h"
#include "CStyleResources.h"
#include "CVisualManagerBlueTheme.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// The pixel at `at` of `entry`'s cell `cell` drawn over a rectangle of `size`.
QColor AuthoredPixel(const CStyleImage& entry, int cell, QSize size, QPoint at)
{
    // The expected colours come from the same renderer and image entry that the theme names, so
    // changed artwork moves both sides of a comparison together.
    const CStyleImageRenderer renderer(entry, CStyleResources::LoadImage(entry.name));
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels; without this fill, parts the cell leaves open would
    // compare as random colours.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.Draw(painter, QRect(QPoint(0, 0), size), cell);
    painter.end();
    return image.pixelColor(at);
}

class ThemeDrawingTest : public ::testing::Test {
protected:
    // A failed ASSERT here makes gtest skip the test body, so no test grabs a frame that was not
    // created or exposed.
    void SetUp() override
    {
        ASSERT_TRUE(m_frame.Create());
        m_frame.resize(900, 600);
        m_frame.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_frame));
    }

    // Grabs the whole frame rather than `w` alone, so where a widget paints nothing, its parent's
    // background shows through. The mapped point is used directly as a pixel index, which holds at
    // a device pixel ratio of 1.
    QColor Shown(const QWidget* w, QPoint at)
    {
        return m_frame.grab().toImage().pixelColor(w->mapTo(&m_frame, at));
    }

    CMainFrame m_frame;
};

TEST_F(ThemeDrawingTest, ButtonCellsByState)
{
    using Theme = CVisualManagerBlueTheme;
    const QStyle::State on = QStyle::State_Enabled;
    EXPECT_EQ(Theme::ToolbarButtonCell(on), -1);
    EXPECT_EQ(Theme::ToolbarButtonCell(on | QStyle::State_On), -1) << "checked at rest";
    EXPECT_EQ(Theme::ToolbarButtonCell(on | QStyle::State_MouseOver), 1);
    // Sunken wins over the mouse: both flags together give 2, not 1.
    EXPECT_EQ(Theme::ToolbarButtonCell(on | QStyle::State_Sunken | QStyle::State_MouseOver), 2);
    EXPECT_EQ(Theme::ToolbarButtonCell(on | QStyle::State_On | QStyle::State_MouseOver), 4);
    EXPECT_EQ(Theme::ToolbarButtonCell(QStyle::State_On), 0) << "disabled and checked";
    EXPECT_EQ(Theme::ToolbarButtonCell(QStyle::State_None), -1) << "disabled";
    EXPECT_EQ(Theme::MenuBarItemCell(on), -1);
    EXPECT_EQ(Theme::MenuBarItemCell(on | QStyle::State_Selected), 0);
    EXPECT_EQ(Theme::MenuBarItemCell(on | QStyle::State_Selected | QStyle::State_Sunken), 1);
}

TEST_F(ThemeDrawingTest, CheckedToolbarButton)
{
    auto* bar = new QToolBar(QStringLiteral("Probe"), &m_frame);
    m_frame.addToolBar(bar);
    QAction* action = bar->addAction(QString()); // no text or icon over the probed pixels
    action->setCheckable(true);
    action->setChecked(true);
    auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(action));
    ASSERT_TRUE(button);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setFixedSize(40, 24);
    // Lets the pending layout place the bar and the button before their positions are mapped into
    // the grab.
    QCoreApplication::processEvents();
    const QPoint middle(20, 12);
    EXPECT_EQ(Shown(button, middle), QColor(59, 68, 83)) << "at rest: no background, the toolbar's own";

    // Qt derives State_MouseOver from this attribute, so hovering needs no real pointer. Enabled,
    // checked and hovered then selects cell 4.
    button->setAttribute(Qt::WA_UnderMouse, true);
    button->repaint();
    const CStyleImage& entry = m_frame.VisualStyle().Style().bars.toolbar.Button;
    EXPECT_EQ(Shown(button, middle), AuthoredPixel(entry, 4, button->size(), middle)) << "under the mouse: cell 4";
    // A second point near the border catches a flat fill that merely matches the middle.
    EXPECT_EQ(Shown(button, {2, 12}), AuthoredPixel(entry, 4, button->size(), {2, 12})) << "its left edge";
}

TEST_F(ThemeDrawingTest, OpenMenuBarItem)
{
    QMenuBar* menuBar = m_frame.menuBar();
    QAction* first = menuBar->actions().first();
    // Activating the action also pops up its menu, which is what puts the item in its open state.
    menuBar->setActiveAction(first);
    QMenu* menu = first->menu();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    const QRect item = menuBar->actionGeometry(first);
    const CStyleImage& entry = m_frame.VisualStyle().Style().bars.menuBar.Button;
    // Relative to the item, so the same point serves the authored cell directly and the menu bar
    // after adding the item's top left.
    const QPoint probe(2, item.height() / 2);
    EXPECT_EQ(Shown(menuBar, item.topLeft() + probe), AuthoredPixel(entry, 1, item.size(), probe))
        << "an open item: cell 1";
    menu->close();
}

} // namespace
