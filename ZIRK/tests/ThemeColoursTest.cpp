// The theme as a person sees it: pixels of the main window drawn offscreen, compared with the
// table's colours and with the pixels of the carried image cells drawn at the same place.
#include "CBlueThemePalette.h"
#include "CMainFrame.h"
#include "CStyleImageRenderer.h"
#include "CStyleResources.h"
#include "CVisualManagerBlueTheme.h"

#include "ui/CThemeColors.h"

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QStatusBar>
#include <QStyle>
#include <QTableWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <TraceLogCapture.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

QColor ThemePixelAt(const QImage& image, QPoint p)
{
    return image.pixelColor(p);
}

// The point `p` of `w` in the window's picture.
QPoint PointInThemeWindow(const QWidget* w, const QWidget* window, QPoint p)
{
    return w->mapTo(window, p);
}

// The brightest pixel of `rect`.
QColor BrightestThemePixel(const QImage& image, QRect rect)
{
    QColor best(0, 0, 0);
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() + c.green() + c.blue() > best.red() + best.green() + best.blue())
                best = c;
        }
    }
    return best;
}

// The pixel at `at` of `entry`'s cell `cell` drawn over a rectangle of `size`.
QColor AuthoredPixel(const CStyleImage& entry, int cell, QSize size, QPoint at)
{
    const CStyleImageRenderer renderer(entry, CStyleResources::LoadImage(entry.name));
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.Draw(painter, QRect(QPoint(0, 0), size), cell);
    painter.end();
    return image.pixelColor(at);
}

class ThemeColoursTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_frame.Create());
        m_frame.resize(900, 600);
        m_frame.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_frame));
    }

    // A docked list with a column header.
    QTableWidget* AddDockedList()
    {
        auto* list = new QTableWidget(5, 3);
        list->setHorizontalHeaderLabels({QStringLiteral("Time"), QStringLiteral("Layer"), QStringLiteral("Message")});
        auto* pane = new QDockWidget(QStringLiteral("Messages"), &m_frame);
        pane->setWidget(list);
        m_frame.addDockWidget(Qt::RightDockWidgetArea, pane);
        QCoreApplication::processEvents();
        return list;
    }

    // The pixel at `at` of `w` as the window shows it now.
    QColor ShownAt(const QWidget* w, QPoint at)
    {
        return m_frame.grab().toImage().pixelColor(w->mapTo(&m_frame, at));
    }

    TraceLogCapture m_log;
    CMainFrame m_frame;
};

TEST_F(ThemeColoursTest, CarriedTableAndImagesAreRead)
{
    const CVisualStyle& s = m_frame.VisualStyle().Style();
    EXPECT_TRUE(s.loaded);
    EXPECT_TRUE(m_frame.VisualStyle().StyleImagesUsable(32));
    EXPECT_EQ(s.bars.toolbar.Button.cells, 5);
    EXPECT_EQ(s.bars.statusBar.Back.cells, 2);
    EXPECT_EQ(s.tabs.ButtonFlat.cells, 3);
    EXPECT_EQ(m_log.Text().find("WARNING"), std::string::npos) << m_log.Text();
}

TEST_F(ThemeColoursTest, BarsAndDocumentArea)
{
    const QImage shot = m_frame.grab().toImage();
    const QMenuBar* menuBar = m_frame.menuBar();
    const QToolBar* toolBar = m_frame.StandardToolBar();
    const QMdiArea* area = m_frame.MdiArea();

    auto at = [&](const QWidget* w, QPoint p) { return ThemePixelAt(shot, PointInThemeWindow(w, &m_frame, p)); };
    EXPECT_EQ(at(menuBar, {menuBar->width() - 10, menuBar->height() / 2}), QColor(34, 41, 51));
    EXPECT_EQ(at(toolBar, {toolBar->width() - 10, toolBar->height() / 2}), QColor(59, 68, 83));
    EXPECT_EQ(at(area, area->rect().center()), QColor(70, 70, 70));

    const QLabel* ready = m_frame.statusBar()->findChild<QLabel*>(QStringLiteral("Pane0"));
    ASSERT_TRUE(ready);
    const QRect pane(PointInThemeWindow(ready, &m_frame, {0, 0}), ready->size());
    EXPECT_EQ(BrightestThemePixel(shot, pane), QColor(255, 255, 255));
}

TEST_F(ThemeColoursTest, PopupMenu)
{
    QMenu* file = m_frame.menuBar()->actions().first()->menu();
    file->popup(m_frame.mapToGlobal(QPoint(20, 40)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(file));
    const QImage shot = file->grab().toImage();
    // Right of "Options", which has neither icon nor shortcut.
    QAction* options = nullptr;
    for (QAction* a : file->actions()) {
        if (a->text() == QStringLiteral("Options"))
            options = a;
    }
    ASSERT_TRUE(options);
    const QRect row = file->actionGeometry(options);
    EXPECT_EQ(ThemePixelAt(shot, {row.right() - 8, row.center().y()}), QColor(69, 79, 97));
    EXPECT_EQ(ThemePixelAt(shot, {0, 0}), QColor(145, 153, 164)) << "the menu border";
    file->close();
}

TEST_F(ThemeColoursTest, ListHeaderGradient)
{
    QTableWidget* list = AddDockedList();
    const QHeaderView* header = list->horizontalHeader();
    const QImage shot = m_frame.grab().toImage();
    const int x = header->sectionViewportPosition(2) + 3;
    // The gradient is sampled at pixel centres: its end rows come within a step of its ends.
    auto near = [](QColor c, int grey) {
        return std::abs(c.red() - grey) <= 2 && c.red() == c.green() && c.green() == c.blue();
    };
    auto at = [&](int y) { return ThemePixelAt(shot, PointInThemeWindow(header->viewport(), &m_frame, {x, y})); };
    const QColor top = at(0);
    const QColor bottom = at(header->height() - 2);
    EXPECT_TRUE(near(top, 247)) << top.name().toStdString();
    EXPECT_TRUE(near(bottom, 222)) << bottom.name().toStdString();
    EXPECT_EQ(at(header->height() - 1), QColor(182, 182, 182))
        << "the border line under the header";
}

TEST_F(ThemeColoursTest, PaneTitleFollowsTheFocus)
{
    QTableWidget* list = AddDockedList();
    auto* pane = qobject_cast<QDockWidget*>(list->parentWidget());
    ASSERT_TRUE(pane);
    auto title = [&] {
        const QImage shot = m_frame.grab().toImage();
        return ThemePixelAt(shot, PointInThemeWindow(pane, &m_frame, {pane->width() - 40, 6}));
    };
    EXPECT_EQ(title(), QColor(158, 160, 160)) << "inactive";

    QApplication::setActiveWindow(&m_frame);
    list->setFocus();
    QCoreApplication::processEvents();
    ASSERT_TRUE(list->hasFocus());
    EXPECT_EQ(title(), QColor(233, 235, 237)) << "active";
}

TEST_F(ThemeColoursTest, PaletteAndBarFace)
{
    EXPECT_EQ(CThemeColors::BarFace(), RGB(59, 68, 83));
    const QPalette palette = QApplication::palette();
    EXPECT_EQ(palette.color(QPalette::Active, QPalette::Window), QColor(59, 68, 83));
    EXPECT_EQ(palette.color(QPalette::Active, QPalette::WindowText), QColor(245, 245, 245));
    EXPECT_EQ(palette.color(QPalette::Active, QPalette::Highlight), QColor(180, 201, 233));
    EXPECT_EQ(palette.color(QPalette::Active, QPalette::HighlightedText), QColor(0, 0, 0));
}

TEST_F(ThemeColoursTest, WithoutATableTheFixedPaletteStays)
{
    CBlueThemePalette::Install(CVisualStyle{}, true);
    const QPalette fixed = CBlueThemePalette::Fallback();
    for (auto role : {QPalette::Window, QPalette::WindowText, QPalette::Base, QPalette::Highlight})
        EXPECT_EQ(QApplication::palette().color(QPalette::Active, role), fixed.color(QPalette::Active, role)) << role;
    EXPECT_TRUE(qApp->styleSheet().isEmpty());
    EXPECT_EQ(QApplication::style()->name(), QStringLiteral("fusion"));
    EXPECT_EQ(CThemeColors::BarFace(), RGB(59, 68, 83));

    CBlueThemePalette::Install(m_frame.VisualStyle().Style(), true);
    EXPECT_FALSE(qApp->styleSheet().isEmpty());
}

TEST_F(ThemeColoursTest, ButtonCellsByState)
{
    using Theme = CVisualManagerBlueTheme;
    const QStyle::State on = QStyle::State_Enabled;
    EXPECT_EQ(Theme::ToolbarButtonCell(on), -1);
    EXPECT_EQ(Theme::ToolbarButtonCell(on | QStyle::State_On), -1) << "checked at rest";
    EXPECT_EQ(Theme::ToolbarButtonCell(on | QStyle::State_MouseOver), 1);
    EXPECT_EQ(Theme::ToolbarButtonCell(on | QStyle::State_Sunken | QStyle::State_MouseOver), 2);
    EXPECT_EQ(Theme::ToolbarButtonCell(on | QStyle::State_On | QStyle::State_MouseOver), 4);
    EXPECT_EQ(Theme::ToolbarButtonCell(QStyle::State_On), 0) << "disabled and checked";
    EXPECT_EQ(Theme::ToolbarButtonCell(QStyle::State_None), -1) << "disabled";
    EXPECT_EQ(Theme::MenuBarItemCell(on), -1);
    EXPECT_EQ(Theme::MenuBarItemCell(on | QStyle::State_Selected), 0);
    EXPECT_EQ(Theme::MenuBarItemCell(on | QStyle::State_Selected | QStyle::State_Sunken), 1);
}

TEST_F(ThemeColoursTest, CheckedToolbarButton)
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
    QCoreApplication::processEvents();
    const QPoint middle(20, 12);
    EXPECT_EQ(ShownAt(button, middle), QColor(59, 68, 83)) << "at rest: no background, the toolbar's own";

    button->setAttribute(Qt::WA_UnderMouse, true);
    button->repaint();
    const CStyleImage& entry = m_frame.VisualStyle().Style().bars.toolbar.Button;
    EXPECT_EQ(ShownAt(button, middle), AuthoredPixel(entry, 4, button->size(), middle)) << "under the mouse: cell 4";
    EXPECT_EQ(ShownAt(button, {2, 12}), AuthoredPixel(entry, 4, button->size(), {2, 12})) << "its left edge";
}

TEST_F(ThemeColoursTest, OpenMenuBarItem)
{
    QMenuBar* menuBar = m_frame.menuBar();
    QAction* first = menuBar->actions().first();
    menuBar->setActiveAction(first);
    QMenu* menu = first->menu();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    const QRect item = menuBar->actionGeometry(first);
    const CStyleImage& entry = m_frame.VisualStyle().Style().bars.menuBar.Button;
    const QPoint probe(2, item.height() / 2);
    EXPECT_EQ(ShownAt(menuBar, item.topLeft() + probe), AuthoredPixel(entry, 1, item.size(), probe))
        << "an open item: cell 1";
    menu->close();
}

} // namespace
