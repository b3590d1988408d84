// The item model over the rows of a decoded structure stays consistent, as Qt's model tester
// checks it, through fills, expanding and collapsing, union switches, display changes and
// clearing; and it shows the rows' texts.
#include "CSueTreeModel.h"

#include <SueTreeTestSupport.h>

#include <QAbstractItemModelTester>
#include <QStringList>
#include <gtest/gtest.h>

using namespace suetest;

namespace {

const Definitions kDefs = {
    {R"({"Pair":{"p":{"d":"UINT16","t":"unsigned short"},"q":{"d":"UINT8","t":"unsigned char"}}})",
     R"({"In":{"v":{"d":"UINT8","t":"unsigned char"},"w":{"d":"CHAR","t":"char","b":[3]}}})",
     R"({"Top":{"a":{"d":"UINT8","t":"unsigned char"},"u":{"d":"U","t":"union"},"in":{"d":"In","t":"struct","b":[2]},)"
     R"("m":{"d":"Mode_e","t":"enum"}}})"},
    {R"({"U":{"x":{"d":"unsigned char","t":"basic"},"s":{"d":"Pair","t":"struct"},"y":{"d":"unsigned int","t":"basic"}}})"},
    {R"({"Mode_e":{"MODE_OFF":0,"MODE_ON":1}})"}};

// a @0, u @4..7, in [2] @8..15, m @16; 20 bytes.
const Bytes kBytes = {1, 0, 0, 0, 0x44, 0x33, 0x22, 0x11, 5, 'a', 'b', 'c', 6, 'x', 'y', 0, 1, 0, 0, 0};

// Qt's message handler is a plain function with no room for a fixture pointer, so this global
// leads to the running test's list; it is null between tests.
QStringList* g_warnings = nullptr;

void Collect(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    // Debug and info messages are dropped. Nothing is passed on to the handler that was installed
    // before.
    if (g_warnings && type != QtDebugMsg && type != QtInfoMsg)
        g_warnings->append(message);
}

class SueTreeModelTest : public TreeRowsTest {
protected:
    void SetUp() override
    {
        LoadDefinitions(kDefs);
        g_warnings = &m_warnings;
        // The pointer is set before the handler goes in, so the first message already finds its
        // list.
        m_previous = qInstallMessageHandler(Collect);
    }
    void TearDown() override
    {
        // Undone in reverse: the handler goes first, then the pointer to a list that dies with the
        // fixture.
        qInstallMessageHandler(m_previous);
        g_warnings = nullptr;
        TreeRowsTest::TearDown();
    }
    QString Cell(int row, int column) const { return m_model.index(row, column).data().toString(); }
    void ExpectModelShowsRows()
    {
        // The counts are compared first, because a mismatch would make the cell comparison below
        // meaningless; the assert leaves only this helper, not the calling test.
        ASSERT_EQ(m_model.rowCount(), m_rows.Count());
        for (int r = 0; r < m_rows.Count(); ++r)
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(Cell(r, c).toStdString(), m_rows.GetCellText(r, c)) << r << "," << c;
    }

    QStringList m_warnings;
    QtMessageHandler m_previous = nullptr;
    CSueTreeModel m_model{m_rows};
    // Declared after m_model, whose address it takes, so it is also destroyed first. In Warning
    // mode a broken model rule becomes a Qt warning, which Collect adds to m_warnings.
    QAbstractItemModelTester m_tester{&m_model, QAbstractItemModelTester::FailureReportingMode::Warning};
};

TEST_F(SueTreeModelTest, FollowsTheRowsThroughEveryChange)
{
    EXPECT_EQ(m_model.rowCount(), 0);
    EXPECT_EQ(m_model.columnCount(), 4);
    EXPECT_EQ(m_model.headerData(3, Qt::Horizontal).toString(), "Desc.");
    Open("Top", kBytes);
    ExpectModelShowsRows();
    EXPECT_EQ(Cell(0, 0), "Top");
    EXPECT_EQ(m_model.index(0, 0).data(CSueTreeModel::ExpandedRole).toBool(), true);
    EXPECT_EQ(m_model.index(1, 0).data(CSueTreeModel::LevelRole).toInt(), 2);

    const int in = m_rows.FindItemIndex(Row("in [2]"));
    EXPECT_TRUE(m_model.index(in, 0).data(CSueTreeModel::HasChildrenRole).toBool());
    m_rows.ToggleItem(Row("in [2]"), in, 0);
    // With the array open, its first element is the row right below it; opening that too puts v at
    // in + 2 and w at in + 3. The "abc" of w comes from bytes 9 to 11, after v's 5 at byte 8.
    m_rows.ToggleItem(Row("in [0]"), in + 1, 0);
    ExpectModelShowsRows();
    EXPECT_EQ(Cell(in + 3, 0), "w [3]");
    EXPECT_EQ(Cell(in + 3, 2), "abc");

    const int u = m_rows.FindItemIndex(Row("U"));
    EXPECT_EQ(m_model.index(u, 1).data(CSueTreeModel::ChoicesRole).toStringList(), (QStringList{"x", "s", "y"}));
    EXPECT_EQ(m_model.index(u, 1).data(CSueTreeModel::EditorKindRole).toInt(), 1);
    m_rows.EndLabelEdit(u, 1, "s");
    ExpectModelShowsRows();
    EXPECT_EQ(Cell(u + 1, 0), "s");
    // The union's bytes 44 33 22 11 read as a little-endian unsigned int give 0x11223344, which is
    // 287454020 in decimal.
    m_rows.EndLabelEdit(u, 1, "y");
    ExpectModelShowsRows();
    EXPECT_EQ(Cell(u + 1, 2), "287454020");

    m_rows.SetHexDisplay(true);
    ExpectModelShowsRows();
    EXPECT_EQ(Cell(u + 1, 2), "0x11223344");

    // The row index is looked up again, since switching the union member can change how many rows
    // stand above the array.
    m_rows.ToggleItem(Row("in [2]"), m_rows.FindItemIndex(Row("in [2]")), 0);
    m_rows.ToggleItem(m_rows.Root(), 0, 0);
    ExpectModelShowsRows();
    EXPECT_EQ(m_model.rowCount(), 1);

    Open("Top", kBytes, true);
    ExpectModelShowsRows();
    m_rows.EndEdit();
    EXPECT_EQ(m_model.rowCount(), 0);
    // The model tester's complaints from all the steps above surface here.
    EXPECT_TRUE(m_warnings.isEmpty()) << m_warnings.join("\n").toStdString();
}

TEST_F(SueTreeModelTest, TipsOnlyWhereThereAreSome)
{
    Open("Top", kBytes);
    m_manager.SetTips({{"a", "0..9"}});
    EXPECT_EQ(m_model.index(1, 2).data(Qt::ToolTipRole).toString(), "Value Range: 0..9");
    // A row without a tip must give an invalid variant, not an empty string. The tips are set
    // after Open, so they have to be found without reopening the structure.
    EXPECT_FALSE(m_model.index(2, 2).data(Qt::ToolTipRole).isValid());
    m_manager.SetTips({});
}

} // namespace
