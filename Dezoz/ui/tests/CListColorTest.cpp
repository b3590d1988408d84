/*
 * Exercises CListColor through real key events, the clipboard and grabbed pixels: copying the
 * selected rows, text colours kept per row number, deletion, and the list font. The fixture
 * rebuilds a shown three by three list for each test, with cell texts such as r1c2 that name their
 * own place, so a wrong row or column shows up in the compared string. The last test turns to
 * ApplyListFont, which hands a font to the lists and trees directly under a window.
 */
#include "ui/CListColor.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QImage>
#include <QTest>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// Three rows of three columns, shown.
class CListColorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_list.resize(400, 200);
        for (int c = 0; c < 3; ++c)
            m_list.InsertColumn(c, "Col" + std::to_string(c), 100);
        for (int r = 0; r < 3; ++r) {
            m_list.InsertItem(r, "r" + std::to_string(r) + "c0");
            for (int c = 1; c < 3; ++c)
                m_list.SetItemText(r, c, "r" + std::to_string(r) + "c" + std::to_string(c));
        }
        // The list has to be visible: SetListFont leaves a hidden one alone, as a later test
        // shows.
        m_list.show();
        // The clipboard outlives a single test, so it gets a known text here and a copy left by an
        // earlier test cannot satisfy a check.
        QApplication::clipboard()->setText("before");
    }

    void SelectRows(std::initializer_list<int> rows)
    {
        // The select calls below add to the selection, so the old one must go first. With an empty
        // list of rows, this line is all that happens.
        m_list.clearSelection();
        for (int r : rows)
            m_list.selectionModel()->select(m_list.model()->index(r, 0),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    static std::string Clipboard() { return QApplication::clipboard()->text().toStdString(); }

    CListColor m_list;
};

// The text of the row at the given index appears in the image in exactly this colour.
bool RowShowsColor(CListColor& list, int row, const QColor& color)
{
    // Only the viewport is grabbed, so the header is not in the picture and visualRect's
    // coordinates match the image's pixels at a device pixel ratio of 1.
    const QImage image = list.viewport()->grab().toImage();
    const QRect rect = list.visualRect(list.model()->index(row, 0)).united(
        list.visualRect(list.model()->index(row, 2)));
    // One exact pixel is enough. Smoothed glyph edges blend with the background and do not match,
    // so the caller needs a font with solid strokes. QRect's bottom and right are inclusive, hence
    // <=.
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (image.pixelColor(x, y).rgb() == color.rgb())
                return true;
    return false;
}

TEST_F(CListColorTest, CtrlCCopiesSelectedRowsInRowOrder)
{
    SelectRows({2, 0});
    QTest::keyClick(&m_list, Qt::Key_C, Qt::ControlModifier);
    // Rows come out by row number although 2 was selected before 0. A tab follows each cell, the
    // last one included, and a newline ends each row.
    EXPECT_EQ(Clipboard(), "r0c0\tr0c1\tr0c2\t\nr2c0\tr2c1\tr2c2\t\n");

    SelectRows({});
    QTest::keyClick(&m_list, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(Clipboard(), "") << "nothing selected copies an empty text";

    SelectRows({1});
    QTest::keyClick(&m_list, Qt::Key_C);
    EXPECT_EQ(Clipboard(), "") << "C without Control copies nothing";
    QTest::keyClick(&m_list, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(Clipboard(), "r1c0\tr1c1\tr1c2\t\n");
}

TEST_F(CListColorTest, CtrlCWinsOverAWindowShortcut)
{
    QWidget window;
    CListColor* list = new CListColor(&window);
    list->InsertColumn(0, "Col", 100);
    list->InsertItem(0, "only row");
    int triggered = 0;
    auto* copy = new QAction(&window);
    // This action claims the same key for the whole window. Qt offers the key to the focused
    // widget before it fires a shortcut, and the list has to take it there for triggered to stay
    // at 0.
    copy->setShortcut(QKeySequence::Copy);
    window.addAction(copy);
    QObject::connect(copy, &QAction::triggered, [&] { ++triggered; });
    window.show();
    window.activateWindow();
    // Key focus and window shortcuts depend on the window being active, so the test stops here if
    // that does not happen.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    list->setFocus();
    list->selectionModel()->select(list->model()->index(0, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(triggered, 0);
    EXPECT_EQ(Clipboard(), "only row\t\n");
}

TEST_F(CListColorTest, RowTextColours)
{
    m_list.SetRowTextColor(0, RGB(255, 0, 0));
    m_list.SetRowTextColor(1, 0);
    EXPECT_EQ(m_list.OnGetCellTextColor(0, 2), RGB(255, 0, 0)) << "the column does not matter";
    EXPECT_EQ(m_list.OnGetCellTextColor(1, 0), 0xFFFFFFu) << "an entry of 0 is white";
    EXPECT_EQ(m_list.OnGetCellTextColor(2, 0), 0xFFFFFFu) << "no entry is white";

    QFont big = m_list.font();
    // Large bold glyphs have pixels of the pure text colour inside their strokes, which
    // RowShowsColor needs. The dark base below keeps white text distinct from the background.
    big.setPixelSize(20);
    big.setBold(true);
    m_list.setFont(big);
    m_list.verticalHeader()->setDefaultSectionSize(30);
    QPalette dark = m_list.palette();
    dark.setColor(QPalette::Base, QColor(59, 68, 83));
    m_list.setPalette(dark);
    EXPECT_TRUE(RowShowsColor(m_list, 0, Qt::red));
    EXPECT_FALSE(RowShowsColor(m_list, 1, Qt::red));
    EXPECT_TRUE(RowShowsColor(m_list, 1, Qt::white));
    EXPECT_TRUE(RowShowsColor(m_list, 2, Qt::white));
}

TEST_F(CListColorTest, DeletingRowsAndColours)
{
    m_list.SetRowTextColor(1, RGB(1, 2, 3));
    m_list.SetRowTextColor(2, RGB(4, 5, 6));
    // Colours are keyed by row number and do not move with the texts: r1c0 moves up to row 0,
    // while RGB(1, 2, 3) stays at row 1, where r2c0 now stands.
    ASSERT_TRUE(m_list.DeleteItem(0));
    EXPECT_EQ(m_list.GetItemCount(), 2);
    EXPECT_EQ(m_list.GetItemText(0, 0), "r1c0");
    EXPECT_EQ(m_list.RowColors().size(), 2u) << "colours stay on their row numbers";
    EXPECT_EQ(m_list.OnGetCellTextColor(1, 0), RGB(1, 2, 3));

    ASSERT_TRUE(m_list.DeleteAllItems());
    EXPECT_EQ(m_list.GetItemCount(), 0);
    EXPECT_TRUE(m_list.RowColors().empty());
}

TEST_F(CListColorTest, ListFontReachesRowsButNotTheHeader)
{
    QFont display("DejaVu Sans");
    display.setPixelSize(22);
    m_list.SetListFont(&display);
    EXPECT_EQ(m_list.font().pixelSize(), 22);
    // The header keeps its own 16-pixel font and does not inherit the 22 pixels set on the list.
    EXPECT_EQ(m_list.horizontalHeader()->font().family(), "Microsoft YaHei UI");
    EXPECT_EQ(m_list.horizontalHeader()->font().pixelSize(), 16);

    CListColor hidden;
    const QFont before = hidden.font();
    hidden.SetListFont(&display);
    EXPECT_EQ(hidden.font(), before) << "a hidden list is left alone";
    EXPECT_EQ(hidden.horizontalHeader()->font(), before);
}

TEST(ApplyListFontTest, ListsAndTreesAmongTheDirectChildren)
{
    QWidget window;
    auto* list = new CListColor(&window);
    auto* tree = new QTreeWidget(&window);
    auto* other = new QWidget(&window);
    auto* nested = new QTreeWidget(other);
    window.show();
    const QFont original = tree->font();

    // A null font changes nothing in either kind of control.
    ApplyListFont(&window, nullptr);
    EXPECT_EQ(tree->font(), original);
    EXPECT_EQ(list->font(), original);

    QFont display("DejaVu Sans");
    display.setPixelSize(21);
    ApplyListFont(&window, &display);
    EXPECT_EQ(list->font().pixelSize(), 21);
    EXPECT_EQ(tree->font().pixelSize(), 21);
    EXPECT_EQ(list->horizontalHeader()->font().pixelSize(), 16);
    EXPECT_NE(other->font().pixelSize(), 21);
    EXPECT_NE(nested->font().pixelSize(), 21) << "only direct children";
}

} // namespace
