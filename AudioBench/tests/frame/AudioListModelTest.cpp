// The audio list's model over the captured rows: what it shows between and at its syncs while
// older rows leave for newer ones, and the note the frame shows then.
#include "CAudioListModel.h"
#include "core/CAudioBenchController.h"
#include "core/CAudioRows.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// Sets a list model over a row store and moves the two apart on purpose. Add changes only the
// store; the model takes over the new bounds in Sync, and until then its rows keep their places,
// with an empty text for a row the store has dropped. The model tester listens all the while and
// aborts the test when an announced change does not fit the model's answers.
class AudioListModelTest : public ::testing::Test {
protected:
    void Add(std::initializer_list<uint64_t> numbers)
    {
        for (uint64_t number : numbers) {
            auto row = std::make_shared<CMediaPacket>();
            row->number = number;
            row->index = std::to_string(number);
            m_rows.Add(std::move(row));
        }
    }
    QString Text(int row) const { return m_model.data(m_model.index(row, 0), Qt::DisplayRole).toString(); }
    QStringList Shown() const
    {
        QStringList shown;
        for (int row = 0; row < m_model.rowCount(); ++row)
            shown << Text(row);
        return shown;
    }
    void Sync() { m_model.Sync(m_rows.Bounds()); }

    // Holds three rows at most, so a fourth pushes out the oldest. It is declared before the
    // model, and the model before its tester, because each is built over the one above and must be
    // destroyed first.
    CAudioRows m_rows{3};
    CAudioListModel m_model{m_rows};
    // Checks every change the model announces against what it then answers.
    QAbstractItemModelTester m_tester{&m_model, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

TEST_F(AudioListModelTest, RowsThatLeftGoFromTheTopAndAShownRowStaysPut)
{
    Add({1, 2});
    Sync();
    EXPECT_EQ(Shown(), (QStringList{"1", "2"}));

    Add({3, 4}); // 1 leaves
    EXPECT_EQ(Text(0), "") << "a row that left shows empty until the next sync";
    EXPECT_EQ(Text(1), "2") << "between syncs a shown row stays the same row";
    // Created after the first sync, so the counts below cover only later changes.
    QSignalSpy removed(&m_model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(&m_model, &QAbstractItemModel::modelReset);
    Sync();
    EXPECT_EQ(Shown(), (QStringList{"2", "3", "4"}));
    ASSERT_EQ(removed.size(), 1);
    // Arguments 1 and 2 of rowsRemoved are the first and last row removed; 0 and 0 mean one row.
    EXPECT_EQ(removed[0][1].toInt(), 0);
    EXPECT_EQ(removed[0][2].toInt(), 0) << "only the row that left goes, from the top";
    EXPECT_EQ(reset.size(), 0);
    uint64_t number = 0;
    ASSERT_TRUE(m_model.NumberAt(2, number));
    EXPECT_EQ(number, 4u);
    EXPECT_EQ(m_model.RowOf(3), 1);

    // With 2, 3 and 4 all gone there is no shown row to keep in place, so the model resets instead
    // of removing rows.
    Add({5, 6, 7}); // every shown row leaves
    Sync();
    EXPECT_EQ(Shown(), (QStringList{"5", "6", "7"}));
    EXPECT_EQ(reset.size(), 1);

    // No sync between Clear and Add, so the model goes from 5, 6, 7 straight to 8.
    m_rows.Clear();
    Add({8});
    Sync();
    EXPECT_EQ(Shown(), (QStringList{"8"})) << "an emptied list shows only the rows after it";
    // Reset empties the model but not the store, so the next sync brings row 8 back.
    m_model.Reset();
    EXPECT_EQ(m_model.rowCount(), 0);
    Sync();
    EXPECT_EQ(Shown(), (QStringList{"8"}));
}

TEST(AudioListNote, SaysHowManyOlderRowsLeftAndThatTheLogKeepsThem)
{
    // With no row gone the note is empty. In the second case 7 have left, and 1000007 - 7 is the
    // full 1000000.
    EXPECT_EQ(CAudioBenchController::LeftRowsNote({0, 5, 0}, 1000000), "");
    EXPECT_EQ(CAudioBenchController::LeftRowsNote({7, 1000007, 7}, 1000000),
              "The list keeps the newest 1000000 rows: 7 older rows have left it. The log keeps every message.");
}

} // namespace
