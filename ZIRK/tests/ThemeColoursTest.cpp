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
#include <QCheckBox>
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
#include <QStyleFactory>
#include <QStyleOption>
#include <QTabBar>
#include <QTableWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <TraceLogCapture.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>

namespace {

QColor ThemePixelAt(const QImage& image, QPoint p)
{
    return image.pixelColor(p);
}

// The point `p` of `w` in the window's picture.
QPoint PointInThemeWindow(const QWidget* w, const QWidget* window, QPoint p)
{
    // QWidget::mapTo needs `window` to be an ancestor of `w`.
    return w->mapTo(window, p);
}

// The brightest pixel of `rect`.
QColor BrightestThemePixel(const QImage& image, QRect rect)
{
    // Pixels are ranked by the sum of their channels. White is the only colour that reaches 765,
    // so a result of white means that at least one pixel is fully white. An empty rectangle gives
    // the starting black.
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

// The darkest pixel of `rect`.
QColor DarkestThemePixel(const QImage& image, QRect rect)
{
    // Starts from white, the highest sum, so an empty rectangle gives white. Only pure black has
    // the sum 0, so a result of black needs at least one fully black pixel.
    QColor best(255, 255, 255);
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() + c.green() + c.blue() < best.red() + best.green() + best.blue())
                best = c;
        }
    }
    return best;
}

// The match is exact, with no tolerance for antialiasing, so text is found by its colour only
// where a stroke covers a whole pixel.
bool HasThemePixel(const QImage& image, QRect rect, QColor colour)
{
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            if (image.pixelColor(x, y) == colour)
                return true;
        }
    }
    return false;
}

// The pixel at `at` of `entry`'s cell `cell` drawn over a rectangle of `size`.
QColor AuthoredPixel(const CStyleImage& entry, int cell, QSize size, QPoint at)
{
    // Gives the expected value without going through the window's style: the renderer draws the
    // cell directly. `size` must be the size of the element on screen, since the stretching
    // depends on it, and `at` counts from the element's top left corner.
    const CStyleImageRenderer renderer(entry, CStyleResources::LoadImage(entry.name));
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // If the cell does not cover the pixel, or nothing is drawn, the result keeps alpha 0 and
    // cannot equal an opaque pixel of the window.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.Draw(painter, QRect(QPoint(0, 0), size), cell);
    painter.end();
    return image.pixelColor(at);
}

// Gives each test a main window of its own, created and shown, with helpers to add a list and read
// pixels. The application's palette, style sheet and style are shared by the whole process, so a
// test that changes them must put them back.
class ThemeColoursTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_frame.Create());
        // A fixed size keeps the probe points, such as 10 pixels from a bar's right end, on empty
        // background.
        m_frame.resize(900, 600);
        m_frame.show();
        // A fatal failure in SetUp keeps the test body from running, so no test grabs a window
        // that was never shown.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_frame));
    }

    // A docked list with a column header.
    QTableWidget* AddDockedList()
    {
        auto* list = new QTableWidget(5, 3);
        list->setHorizontalHeaderLabels({QStringLiteral("Time"), QStringLiteral("Layer"), QStringLiteral("Message")});
        auto* pane = new QDockWidget(QStringLiteral("Messages"), &m_frame);
        // setWidget makes the pane the list's parent. PaneTitleFollowsTheFocus depends on this to
        // get from the list back to its pane.
        pane->setWidget(list);
        m_frame.addDockWidget(Qt::RightDockWidgetArea, pane);
        // Lets the dock layout settle, so that callers grab the list at its final place.
        QCoreApplication::processEvents();
        return list;
    }

    // The pixel at `at` of `w` as the window shows it now.
    QColor ShownAt(const QWidget* w, QPoint at)
    {
        // Grabs the window anew on each call, so a change of state between two calls shows. `at`
        // is in the coordinates of `w`, which must be inside the window.
        return m_frame.grab().toImage().pixelColor(w->mapTo(&m_frame, at));
    }

    // Declared before the window, so it is constructed first and destroyed last, and covers what
    // is logged while the window is built.
    TraceLogCapture m_log;
    CMainFrame m_frame;
};

TEST_F(ThemeColoursTest, CarriedTableAndImagesAreRead)
{
    const CVisualStyle& s = m_frame.VisualStyle().Style();
    EXPECT_TRUE(s.loaded);
    EXPECT_TRUE(m_frame.VisualStyle().StyleImagesUsable(32));
    // Five cells make 4 the highest valid index, the one ButtonCellsByState expects for a checked
    // button under the mouse.
    EXPECT_EQ(s.bars.toolbar.Button.cells, 5);
    EXPECT_EQ(s.bars.statusBar.Back.cells, 2);
    EXPECT_EQ(s.tabs.ButtonFlat.cells, 3);
    // A table or image that fails with only a logged warning is caught here, and the log text is
    // printed with the failure.
    EXPECT_EQ(m_log.Text().find("WARNING"), std::string::npos) << m_log.Text();
}

TEST_F(ThemeColoursTest, BarsAndDocumentArea)
{
    const QImage shot = m_frame.grab().toImage();
    const QMenuBar* menuBar = m_frame.menuBar();
    const QToolBar* toolBar = m_frame.StandardToolBar();
    const QMdiArea* area = m_frame.MdiArea();

    auto at = [&](const QWidget* w, QPoint p) { return ThemePixelAt(shot, PointInThemeWindow(w, &m_frame, p)); };
    // Both bars are probed near their right end at half height, where no item covers their own
    // background.
    EXPECT_EQ(at(menuBar, {menuBar->width() - 10, menuBar->height() / 2}), QColor(34, 41, 51));
    EXPECT_EQ(at(toolBar, {toolBar->width() - 10, toolBar->height() / 2}), QColor(59, 68, 83));
    EXPECT_EQ(at(area, area->rect().center()), QColor(70, 70, 70));

    const QLabel* ready = m_frame.statusBar()->findChild<QLabel*>(QStringLiteral("Pane0"));
    ASSERT_TRUE(ready);
    const QRect pane(PointInThemeWindow(ready, &m_frame, {0, 0}), ready->size());
    // The label's background is in this rectangle too, so the text is judged by its brightest
    // pixel, which must be pure white.
    EXPECT_EQ(BrightestThemePixel(shot, pane), QColor(255, 255, 255));
}

TEST_F(ThemeColoursTest, PopupMenu)
{
    QMenu* file = m_frame.menuBar()->actions().first()->menu();
    // popup() returns at once, unlike exec(), so the test can go on to grab the open menu.
    file->popup(m_frame.mapToGlobal(QPoint(20, 40)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(file));
    const QImage shot = file->grab().toImage();
    // Right of "Options", which has neither icon nor shortcut.
    QAction* options = nullptr;
    for (QAction* a : file->actions()) {
        if (a->text() == QStringLiteral("Options"))
            options = a;
    }
    // The text is compared exactly, so renaming the entry or giving it a "&" mnemonic stops the
    // test here.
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
    // The probe column has to stay clear of the title and of the line between sections, or at()
    // would read those instead of the gradient.
    const int x = header->sectionViewportPosition(2) + 3;
    // The gradient is sampled at pixel centres: its end rows come within a step of its ends.
    auto near = [](QColor c, int grey) {
        // Allows two steps either way, so 247 accepts 245 to 249, but the three channels must be
        // equal: a tinted colour fails even when its red is in range.
        return std::abs(c.red() - grey) <= 2 && c.red() == c.green() && c.green() == c.blue();
    };
    auto at = [&](int y) { return ThemePixelAt(shot, PointInThemeWindow(header->viewport(), &m_frame, {x, y})); };
    const QColor top = at(0);
    // The last row, height - 1, is the border line, so the gradient ends one row above it.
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
        // Grabbed inside the lambda, so the second call sees the title as it is after the focus
        // has moved.
        const QImage shot = m_frame.grab().toImage();
        return ThemePixelAt(shot, PointInThemeWindow(pane, &m_frame, {pane->width() - 40, 6}));
    };
    EXPECT_EQ(title(), QColor(158, 160, 160)) << "inactive";

    // A widget has the keyboard focus only while its window is the active one, so without this the
    // hasFocus() check below could fail.
    QApplication::setActiveWindow(&m_frame);
    list->setFocus();
    QCoreApplication::processEvents();
    ASSERT_TRUE(list->hasFocus());
    EXPECT_EQ(title(), QColor(233, 235, 237)) << "active";
}

TEST_F(ThemeColoursTest, PaletteAndBarFace)
{
    // The bar face, the palette's Window colour and the toolbar pixel in BarsAndDocumentArea are
    // the same colour, so a change to one of them has to be made in all three.
    EXPECT_EQ(CThemeColors::BarFace(), RGB(59, 68, 83));
    const QPalette palette = QApplication::palette();
    EXPECT_EQ(palette.color(QPalette::Active, QPalette::Window), QColor(59, 68, 83));
    EXPECT_EQ(palette.color(QPalette::Active, QPalette::WindowText), QColor(245, 245, 245));
    EXPECT_EQ(palette.color(QPalette::Active, QPalette::Highlight), QColor(180, 201, 233));
    EXPECT_EQ(palette.color(QPalette::Active, QPalette::HighlightedText), QColor(0, 0, 0));
}

TEST_F(ThemeColoursTest, WithoutATableTheFixedPaletteStays)
{
    // A default-constructed style takes the place of a table that was not read. Install changes
    // the whole application, not just this window.
    CBlueThemePalette::Install(CVisualStyle{}, true);
    const QPalette fixed = CBlueThemePalette::Fallback();
    // Compares with what Fallback() returns rather than with fixed numbers, so these lines hold if
    // the fallback colours change. The BarFace check below does name its colour.
    for (auto role : {QPalette::Window, QPalette::WindowText, QPalette::Base, QPalette::Highlight})
        EXPECT_EQ(QApplication::palette().color(QPalette::Active, role), fixed.color(QPalette::Active, role)) << role;
    EXPECT_TRUE(qApp->styleSheet().isEmpty());
    EXPECT_EQ(QApplication::style()->name(), QStringLiteral("fusion"));
    EXPECT_EQ(CThemeColors::BarFace(), RGB(59, 68, 83));

    // Puts the table's look back for whatever runs next in this process. The checks above are all
    // EXPECTs, so a failure among them does not skip this step.
    CBlueThemePalette::Install(m_frame.VisualStyle().Style(), true);
    EXPECT_FALSE(qApp->styleSheet().isEmpty());
}

TEST_F(ThemeColoursTest, ButtonCellsByState)
{
    using Theme = CVisualManagerBlueTheme;
    const QStyle::State on = QStyle::State_Enabled;
    // -1 means that no cell is drawn. CheckedToolbarButton shows the effect on screen: the
    // toolbar's own colour comes through.
    EXPECT_EQ(Theme::ToolbarButtonCell(on), -1);
    EXPECT_EQ(Theme::ToolbarButtonCell(on | QStyle::State_On), -1) << "checked at rest";
    EXPECT_EQ(Theme::ToolbarButtonCell(on | QStyle::State_MouseOver), 1);
    // Pressed wins over hovered: both flags are set and the result is 2, not 1.
    EXPECT_EQ(Theme::ToolbarButtonCell(on | QStyle::State_Sunken | QStyle::State_MouseOver), 2);
    EXPECT_EQ(Theme::ToolbarButtonCell(on | QStyle::State_On | QStyle::State_MouseOver), 4);
    // Disabled is the absence of State_Enabled. A checked button then gets cell 0, although the
    // same button enabled and at rest gets none.
    EXPECT_EQ(Theme::ToolbarButtonCell(QStyle::State_On), 0) << "disabled and checked";
    EXPECT_EQ(Theme::ToolbarButtonCell(QStyle::State_None), -1) << "disabled";
    EXPECT_EQ(Theme::MenuBarItemCell(on), -1);
    // For menu bar items the hot state is State_Selected, not State_MouseOver, and an open item
    // adds State_Sunken.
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
    // A known size puts the middle at (20, 12) and gives AuthoredPixel the same rectangle to
    // stretch the cell over.
    button->setFixedSize(40, 24);
    QCoreApplication::processEvents();
    const QPoint middle(20, 12);
    EXPECT_EQ(ShownAt(button, middle), QColor(59, 68, 83)) << "at rest: no background, the toolbar's own";

    // Stands in for a real pointer: QStyleOption::initFrom sets State_MouseOver from this
    // attribute. Together with the checked state it selects cell 4.
    button->setAttribute(Qt::WA_UnderMouse, true);
    button->repaint();
    const CStyleImage& entry = m_frame.VisualStyle().Style().bars.toolbar.Button;
    EXPECT_EQ(ShownAt(button, middle), AuthoredPixel(entry, 4, button->size(), middle)) << "under the mouse: cell 4";
    // The middle alone could match with the wrong stretching. A point two pixels from the left
    // edge checks the end of the cell as well.
    EXPECT_EQ(ShownAt(button, {2, 12}), AuthoredPixel(entry, 4, button->size(), {2, 12})) << "its left edge";
}

TEST_F(ThemeColoursTest, OpenMenuBarItem)
{
    QMenuBar* menuBar = m_frame.menuBar();
    QAction* first = menuBar->actions().first();
    // Making the item active also opens its menu, so the menu is awaited below without a popup()
    // call.
    menuBar->setActiveAction(first);
    QMenu* menu = first->menu();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    const QRect item = menuBar->actionGeometry(first);
    const CStyleImage& entry = m_frame.VisualStyle().Style().bars.menuBar.Button;
    // Two pixels from the item's left edge, to stay off its title.
    const QPoint probe(2, item.height() / 2);
    // An item with an open menu is both selected and sunken, which MenuBarItemCell turns into 1.
    EXPECT_EQ(ShownAt(menuBar, item.topLeft() + probe), AuthoredPixel(entry, 1, item.size(), probe))
        << "an open item: cell 1";
    menu->close();
}

TEST_F(ThemeColoursTest, MenuBorderByWhereTheMenuDrops)
{
    const CVisualStyle& style = m_frame.VisualStyle().Style();
    // This menu hangs from the menu bar, while `context` below has only the window as parent. Each
    // gets a submenu, to check that a submenu takes its border from the menu it belongs to.
    QMenu* dropped = m_frame.menuBar()->addMenu(QStringLiteral("Probe"));
    dropped->addAction(QStringLiteral("One"));
    QMenu* droppedSub = dropped->addMenu(QStringLiteral("Sub"));
    droppedSub->addAction(QStringLiteral("Two"));
    QMenu context(&m_frame);
    context.addAction(QStringLiteral("Three"));
    QMenu* contextSub = context.addMenu(QStringLiteral("More"));
    contextSub->addAction(QStringLiteral("Four"));
    const struct {
        const char* what;
        QMenu* menu;
        bool imageBorder;
    } cases[] = {
        {"dropped from the menu bar", dropped, false},
        {"its submenu", droppedSub, false},
        {"a context menu", &context, true},
        {"its submenu", contextSub, true},
    };
    for (const auto& c : cases) {
        // All four are opened by the same call at the same point, so the difference in border can
        // come only from what a menu is attached to, not from how or where it was opened.
        c.menu->popup(m_frame.mapToGlobal(QPoint(60, 80)));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(c.menu)) << c.what;
        const QImage shot = c.menu->grab().toImage();
        const QSize size = c.menu->size();
        // Both rows of the left side and the top's middle.
        for (QPoint p : {QPoint(0, size.height() / 2), QPoint(1, size.height() / 2), QPoint(size.width() / 2, 0)}) {
            // The expected border image is stretched over the whole menu, so `size` must be that
            // of the grabbed menu. Menus from the bar have one plain colour, which also has to
            // fill the second column, x = 1.
            const QColor expected = c.imageBorder ? AuthoredPixel(style.bars.popupBar.Border, 0, size, p)
                                                  : QColor(145, 153, 164);
            EXPECT_EQ(shot.pixelColor(p), expected) << c.what << " at " << p.x() << "," << p.y();
        }
        // Closed before the next one opens, so that two of these popups are never up together.
        c.menu->close();
    }
}

TEST_F(ThemeColoursTest, HotPopupItems)
{
    const CVisualStyle& style = m_frame.VisualStyle().Style();
    QMenu menu(&m_frame);
    QAction* enabled = menu.addAction(QStringLiteral("Enabled"));
    QAction* disabled = menu.addAction(QStringLiteral("Disabled"));
    disabled->setEnabled(false);
    menu.popup(m_frame.mapToGlobal(QPoint(60, 80)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    const struct {
        QAction* action;
        // A reference into the style held by m_frame, which outlives the loop.
        const CStyleImage& entry;
    } cases[] = {{enabled, style.menu.Highlighted}, {disabled, style.menu.HighlightedDisabled}};
    for (const auto& c : cases) {
        // The disabled action is made active too. It must get its own highlight image, not the
        // enabled one and not none.
        menu.setActiveAction(c.action);
        const QImage shot = menu.grab().toImage();
        const QRect row = menu.actionGeometry(c.action);
        // One point near the right end, past the text, and one by the top left corner. A row 120
        // wide and 24 high is probed at (116, 12) and (1, 1).
        for (QPoint p : {QPoint(row.width() - 4, row.height() / 2), QPoint(1, 1)})
            EXPECT_EQ(shot.pixelColor(row.topLeft() + p), AuthoredPixel(c.entry, 0, row.size(), p))
                << c.action->text().toStdString() << " at " << p.x() << "," << p.y();
    }
    menu.close();
}

TEST_F(ThemeColoursTest, DisabledStatusPaneText)
{
    const QList<QLabel*> panes = m_frame.statusBar()->findChildren<QLabel*>();
    ASSERT_FALSE(panes.isEmpty());
    QLabel* pane = panes.last();
    // Broad letters give strokes that cover whole pixels, which the exact colour match needs.
    pane->setText(QStringLiteral("WWWW"));
    auto shown = [&] {
        // The new text or state has to be laid out and painted before the grab. The rectangle is
        // taken after that too, since the pane may have changed its size.
        QCoreApplication::processEvents();
        const QImage shot = m_frame.grab().toImage();
        return std::pair{shot, QRect(pane->mapTo(&m_frame, QPoint(0, 0)), pane->size())};
    };
    pane->setEnabled(false);
    const auto [off, offRect] = shown();
    EXPECT_TRUE(HasThemePixel(off, offRect, QColor(141, 141, 141)));
    // The search is confined to the pane, so the white text of its neighbours cannot fail this
    // check.
    EXPECT_FALSE(HasThemePixel(off, offRect, QColor(255, 255, 255)));
    pane->setEnabled(true);
    const auto [on, onRect] = shown();
    EXPECT_TRUE(HasThemePixel(on, onRect, QColor(255, 255, 255)));
}

TEST_F(ThemeColoursTest, DocumentTabs)
{
    QMdiArea* area = m_frame.MdiArea();
    for (const char* title : {"Alpha", "Bravo", "Charlie"}) {
        auto* document = new QWidget;
        document->setWindowTitle(QString::fromUtf8(title));
        // The area takes ownership of the document through the subwindow it wraps around it.
        area->addSubWindow(document)->show();
    }
    // The middle document is made active, so the loop meets an active tab with an inactive one on
    // either side. Without this the document added last could be the active one.
    area->setActiveSubWindow(area->subWindowList().at(1));
    QCoreApplication::processEvents();
    // QMdiArea has a tab bar only in its tabbed view, so a change of view mode stops the test at
    // the next line.
    auto* tabs = area->findChild<QTabBar*>();
    ASSERT_TRUE(tabs);
    ASSERT_EQ(tabs->count(), 3);
    const QImage shot = m_frame.grab().toImage();
    const CStyleImage& entry = m_frame.VisualStyle().Style().tabs.Button3DTop;
    for (int i = 0; i < tabs->count(); ++i) {
        const bool active = i == tabs->currentIndex();
        const QRect tab = tabs->tabRect(i);
        const QPoint origin = tabs->mapTo(&m_frame, tab.topLeft());
        // Row 1 at half width and x = 2 at half height both miss the label, so only the tab's
        // image is compared: cell 3 for the active tab, cell 0 for the others.
        for (QPoint p : {QPoint(tab.width() / 2, 1), QPoint(2, tab.height() / 2)})
            EXPECT_EQ(shot.pixelColor(origin + p), AuthoredPixel(entry, active ? 3 : 0, tab.size(), p))
                << "tab " << i << " at " << p.x() << "," << p.y();
        // The label, left of the close button.
        const QRect label(origin + QPoint(4, 4), QSize(tab.width() * 6 / 10, tab.height() - 8));
        // The label rectangle starts at (4, 4) in the tab and covers six tenths of its width: a
        // tab 100 wide and 24 high gives 60 by 16. Active text is dark and the other text light,
        // so each is sought from its own end of the scale.
        if (active)
            EXPECT_EQ(DarkestThemePixel(shot, label), QColor(0, 0, 0)) << "the active tab's text";
        else
            EXPECT_EQ(BrightestThemePixel(shot, label), QColor(255, 255, 255)) << "tab " << i << "'s text";
    }
}

TEST_F(ThemeColoursTest, TextOnlyToolbarButtonReadsOnTheBar)
{
    auto* bar = new QToolBar(QStringLiteral("Probe"), &m_frame);
    m_frame.addToolBar(bar);
    auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(bar->addAction(QStringLiteral("Find"))));
    ASSERT_TRUE(button);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    QCoreApplication::processEvents();
    // Leaves out two pixels on each side, so that the button's edge cannot supply the brightest or
    // darkest pixel. shown() crops its picture to the button, so this rectangle needs no mapping.
    const QRect inside(QPoint(2, 2), button->size() - QSize(4, 4));
    auto shown = [&] {
        button->repaint();
        return m_frame.grab().toImage().copy(QRect(button->mapTo(&m_frame, QPoint(0, 0)), button->size()));
    };
    EXPECT_EQ(BrightestThemePixel(shown(), inside), QColor(245, 245, 245)) << "at rest: the bars' text colour";
    // The same button is now drawn as hot. The text has to change from light to black with the
    // image behind it, or it would be hard to read there.
    button->setAttribute(Qt::WA_UnderMouse, true);
    EXPECT_EQ(DarkestThemePixel(shown(), inside), QColor(0, 0, 0)) << "on the hot image: the table's black";
}

TEST_F(ThemeColoursTest, CheckedCheckBoxIsVisible)
{
    auto* box = new QCheckBox(QStringLiteral("Filter"), m_frame.statusBar());
    box->adjustSize();
    box->show();
    QStyleOptionButton option;
    option.initFrom(box);
    // The style says where the box itself is. Only that part is compared, and because the checkbox
    // is grabbed on its own, the rectangle applies to the picture as it is.
    const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    const QImage unchecked = box->grab().toImage();
    box->setChecked(true);
    const QImage checked = box->grab().toImage();
    int changed = 0;
    for (int y = indicator.top(); y <= indicator.bottom(); ++y) {
        for (int x = indicator.left(); x <= indicator.right(); ++x) {
            const QColor a = unchecked.pixelColor(x, y);
            const QColor b = checked.pixelColor(x, y);
            // Adds 1 for each pixel whose three channel differences sum to more than 90. Grey 100
            // turning into 131 gives 93 and counts; turning into 130 gives exactly 90 and does
            // not.
            changed += std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) > 90;
        }
    }
    EXPECT_GE(changed, 8) << "the check mark stands out of its box";
}

// Each element drawn by the theme's style and by plain Fusion into a picture of its own.
class ThemeFallbackTest : public ThemeColoursTest {
protected:
    using Paint = std::function<void(const QStyle&, QPainter&)>;
    // Every style paints on the same blank picture, so two results can be compared as whole images
    // and differ only by what the styles drew.
    static QImage Painted(const QStyle& style, const Paint& paint)
    {
        QImage image(120, 24, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        paint(style, painter);
        return image;
    }
};

TEST_F(ThemeFallbackTest, UnusableOrMissingImagesLeaveTheDrawingToFusion)
{
    auto* bar = new QToolBar(&m_frame);
    QWidget* button = bar->widgetForAction(bar->addAction(QStringLiteral("Probe")));
    QMenu menu(&m_frame);
    // Must match the size of the picture that Painted makes, so that the element fills it.
    const QRect rect(0, 0, 120, 24);
    const Paint hotToolButton = [&](const QStyle& style, QPainter& p) {
        QStyleOptionToolButton o;
        o.initFrom(button);
        o.rect = rect;
        // Enabled and under the mouse without being pressed or checked, which ToolbarButtonCell
        // turns into cell 1. A button at rest would draw no cell and show no difference.
        o.state = QStyle::State_Enabled | QStyle::State_MouseOver | QStyle::State_AutoRaise;
        style.drawPrimitive(QStyle::PE_PanelButtonTool, &o, &p, button);
    };
    const Paint hotMenuItem = [&](const QStyle& style, QPainter& p) {
        QStyleOptionMenuItem o;
        o.initFrom(&menu);
        o.rect = rect;
        o.text = QStringLiteral("Item");
        o.menuItemType = QStyleOptionMenuItem::Normal;
        // Enabled and selected calls for the Highlighted image, one of the three renamed below.
        o.state = QStyle::State_Enabled | QStyle::State_Selected;
        style.drawControl(QStyle::CE_MenuItem, &o, &p, &menu);
    };
    const Paint statusBar = [&](const QStyle& style, QPainter& p) {
        QStyleOption o;
        o.initFrom(m_frame.statusBar());
        o.rect = rect;
        style.drawPrimitive(QStyle::PE_PanelStatusBar, &o, &p, m_frame.statusBar());
    };

    const CVisualStyle& shipped = m_frame.VisualStyle().Style();
    // A copy, so that renaming the entries leaves the window's own style as it is. Sizes and cell
    // counts are kept, so the missing image is the only difference from `shipped`.
    CVisualStyle missing = shipped;
    // These are the images behind the three elements painted above. An element added to the list
    // below needs its entry renamed here too, or its last check would compare a drawn image with
    // plain Fusion.
    for (CStyleImage* entry : {&missing.bars.toolbar.Button, &missing.menu.Highlighted, &missing.bars.statusBar.Back})
        entry->name = "DARK_BLUE_NO_SUCH_IMAGE.png";
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    CVisualManagerBlueTheme drawn(shipped, true);
    CVisualManagerBlueTheme unusable(shipped, false);
    CVisualManagerBlueTheme withoutImages(missing, true);
    const struct {
        const char* what;
        const Paint& paint;
    } elements[] = {{"a hot toolbar button", hotToolButton}, {"a hot menu item", hotMenuItem}, {"the status bar", statusBar}};
    for (const auto& e : elements) {
        const QImage base = Painted(*fusion, e.paint);
        // This check gives the next two their meaning: if the theme drew the same as Fusion even
        // with its images, equality below would prove nothing about the fallback.
        EXPECT_NE(Painted(drawn, e.paint), base) << e.what << ": drawn from the images";
        EXPECT_EQ(Painted(unusable, e.paint), base) << e.what << ": images not usable";
        // Here images are usable in general and a single entry cannot be loaded, so the fallback
        // has to be decided for each image, not just once for the whole style.
        EXPECT_EQ(Painted(withoutImages, e.paint), base) << e.what << ": its image missing";
    }
}

} // namespace
