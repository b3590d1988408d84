// The signalling list's column widths as the user handles them: a dragged or double-clicked
// divider keeps its share through resizes, and the header's menu fits the columns again. Its
// rows as the user reaches them: placed by their number for clicks, keys and scrolling.
#include "CCallflowList.h"
#include "CCallflowListModel.h"
#include "core/CCallflowCache.h"
#include "core/CCallflowDeskConfig.h"
#include "core/CCallflowPacket.h"

#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class CallflowListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_model.SetColumns({"Index", "UETime", "Message", "PCTime"});
        m_list.SetModel(&m_model);
        m_list.resize(1000, 300);
        m_list.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_list));
        m_list.SetColumnPercents({10, 15, 51, 15, 0});
    }
    int Width() const { return m_list.ListWidth(); }
    // The right edge of every column but the last lies inside the list.
    bool AllColumnsShown() const
    {
        int right = 0;
        for (int i = 0; i + 1 < m_model.columnCount(); ++i)
            right += m_list.columnWidth(i);
        return right < Width();
    }

    CCallflowCache m_cache;
    CCallflowListModel m_model{m_cache};
    CCallflowList m_list;
};

TEST_F(CallflowListTest, AResizedColumnKeepsItsShareThroughResizes)
{
    m_list.horizontalHeader()->resizeSection(1, Width() / 4);
    EXPECT_EQ(m_list.ColumnPercents()[1], 25);
    m_list.resize(700, 300);
    QTest::qWait(20);
    EXPECT_NEAR(m_list.columnWidth(1), Width() / 4, 2);
    EXPECT_NEAR(m_list.columnWidth(0), Width() / 10, 2) << "the others keep theirs";
}

TEST_F(CallflowListTest, TheHeaderMenuFitsOneColumnToItsTextOrAllIntoTheList)
{
    m_list.horizontalHeader()->resizeSection(2, 4 * Width());
    EXPECT_FALSE(AllColumnsShown());
    QMenu* menu = m_list.HeaderMenu(2);
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->text(), "Fit Columns to the List");
    EXPECT_EQ(menu->actions()[1]->text(), "Fit \"Message\" to Its Text");
    menu->actions()[0]->trigger();
    EXPECT_TRUE(AllColumnsShown());
    EXPECT_EQ(m_list.ColumnPercents(), (std::vector<int>{10, 15, 51, 15, 0}));

    // Without rows its text is the header's: much narrower than half the list.
    m_list.HeaderMenu(2)->actions()[1]->trigger();
    EXPECT_LT(m_list.columnWidth(2), Width() / 4);
    EXPECT_EQ(m_list.ColumnPercents()[2], CCallflowDeskConfig::MeasuredPercent(m_list.columnWidth(2), Width()));
    // Away from any column only the fit of all is offered.
    EXPECT_EQ(m_list.HeaderMenu(-1)->actions().size(), 1);
}

TEST_F(CallflowListTest, AnInsertedColumnTakesItsRoomFromTheWidestAndARemovedOneTakesItsShare)
{
    m_model.InsertColumn(2, "Type");
    m_list.InsertColumnPercent(2, 12);
    EXPECT_EQ(m_list.ColumnPercents(), (std::vector<int>{10, 15, 12, 48, 15}));
    EXPECT_NEAR(m_list.columnWidth(3), Width() * 48 / 100, 1);
    EXPECT_TRUE(AllColumnsShown());
    m_model.RemoveColumn(2);
    m_list.RemoveColumnPercent(2);
    EXPECT_EQ(m_list.ColumnPercents(), (std::vector<int>{10, 15, 48, 15, 0}));
}

TEST_F(CallflowListTest, RowsArePlacedByTheirNumberForClicksKeysAndScrolling)
{
    constexpr int kRows = 1000;
    for (int i = 0; i < kRows; ++i) {
        const std::string n = std::to_string(i);
        m_cache.Add(std::make_shared<const CCallflowPacket>(7, n, "ue", "msg " + n, 0, "pc", ""), false);
    }
    m_model.SetRowCount(kRows, false);
    const int height = m_list.RowHeight();
    QWidget& view = *m_list.viewport();
    const auto rowAt = [&](int y) { return m_list.indexAt(QPoint(5, y)).row(); };
    EXPECT_EQ(rowAt(0), 0);
    EXPECT_EQ(rowAt(3 * height + 1), 3);
    EXPECT_EQ(m_list.verticalScrollBar()->maximum(), kRows - view.height() / height);

    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(5, 3 * height + 2));
    QTest::mouseClick(&view, Qt::LeftButton, Qt::ShiftModifier, QPoint(5, 6 * height + 2));
    EXPECT_EQ(m_list.SelectedRows(), (std::vector<size_t>{3, 4, 5, 6}));
    QTest::keyClick(&m_list, Qt::Key_Down);
    EXPECT_EQ(m_list.SelectedRows(), std::vector<size_t>{7});

    // At the end the last row sits on the bottom edge, and clicks still find their rows.
    QTest::keyClick(&m_list, Qt::Key_End, Qt::ControlModifier); // moves the current row only
    EXPECT_EQ(m_list.currentIndex().row(), kRows - 1);
    const QRect last = m_list.visualRect(m_model.index(kRows - 1, 0));
    EXPECT_EQ(last.bottom(), view.height() - 1);
    EXPECT_EQ(rowAt(view.height() - 1), kRows - 1);
    EXPECT_EQ(rowAt(last.top() - 1), kRows - 2);
    QTest::keyClick(&m_list, Qt::Key_PageUp);
    EXPECT_EQ(m_list.SelectedRows(), std::vector<size_t>{static_cast<size_t>(kRows - 1 - view.height() / height)});
    EXPECT_TRUE(view.rect().contains(m_list.visualRect(m_list.currentIndex())));

    // Rows announced below keep the shown ones where they are and grow the scroll range.
    m_list.scrollToTop();
    m_cache.Add(std::make_shared<const CCallflowPacket>(7, "new", "ue", "new", 0, "pc", ""), false);
    m_model.SetRowCount(kRows + 1, false);
    EXPECT_EQ(rowAt(0), 0);
    EXPECT_EQ(m_list.verticalScrollBar()->maximum(), kRows + 1 - view.height() / height);
    m_list.SelectOnly(kRows);
    EXPECT_EQ(rowAt(view.height() - 1), kRows);
}

} // namespace
