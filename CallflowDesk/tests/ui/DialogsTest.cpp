// The signalling viewer's dialogs show and forward: the Enter rules of the find dialog, the
// NAS/AS and favourites lists filled from their core queues, double clicks with whole 64-bit
// numbers, and what the favourites dialog keeps when it closes.
#include "CFavoriteSignalDlg.h"
#include "CFindDlg.h"
#include "CNasAsListModel.h"
#include "CShowNasAsDlg.h"
#include "CallflowTestSupport.h"
#include "core/CFavoriteReader.h"
#include "ui/CListColor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <malloc.h>
#include <memory>

using namespace cftest;

TEST(FindDlgTest, EnterSearchesOnlyFromTheButtonsAndTheText)
{
    std::vector<bool> searches; // the direction of each search
    int ends = 0;
    CFindDlg dialog(
        nullptr,
        [&](const std::string& text, bool up, bool) {
            searches.push_back(up);
            return text == "found";
        },
        [&] { ++ends; });
    dialog.show();
    dialog.Text().setCurrentText(QStringLiteral("found"));

    dialog.Text().lineEdit()->setFocus();
    QTest::keyClick(dialog.Text().lineEdit(), Qt::Key_Return);
    EXPECT_EQ(searches, std::vector<bool>{false});
    EXPECT_TRUE(dialog.isVisible()) << "Enter never closes the dialog";

    dialog.MatchCase().setFocus();
    QTest::keyClick(&dialog.MatchCase(), Qt::Key_Return);
    EXPECT_EQ(searches.size(), 1u) << "Enter elsewhere does nothing";
    EXPECT_TRUE(dialog.isVisible());

    dialog.Previous().click();
    dialog.Previous().setFocus();
    QTest::keyClick(&dialog.Previous(), Qt::Key_Enter);
    EXPECT_EQ(searches, (std::vector<bool>{false, true, true})) << "on in the direction chosen last";
    EXPECT_EQ(ends, 0);

    dialog.Text().setCurrentText(QStringLiteral("missing"));
    dialog.Next().click();
    EXPECT_EQ(ends, 1);
}

TEST(NasAsDlgTest, TheTimerMovesQueuedRowsAndAClearEmptiesTheList)
{
    CNasAsRows rows;
    std::vector<uint64_t> shown;
    const auto count = [](const std::vector<NasAsBatch>& all) {
        size_t rows = 0;
        for (const NasAsBatch& batch : all)
            rows += batch->size();
        return rows;
    };
    std::vector<size_t> saved;
    // The rows a clear and the dialog's end let go, which the frame frees on another thread.
    std::vector<size_t> released;
    auto dialog = std::make_unique<CShowNasAsDlg>(
        nullptr, rows, [&](uint64_t number) { shown.push_back(number); },
        [&](NasAsSaveRows all) { saved.push_back(count(all.batches)); },
        [&](std::vector<NasAsBatch> all) { released.push_back(count(all)); });
    const uint64_t big = (uint64_t{1} << 40) + 1;
    rows.AddRow(std::to_string(big), "ue", "attach", "pc", 0x00FFFF66);
    rows.AddRow("2", "ue", "accept", "pc", 0x00FA8C46);
    dialog->MoveQueuedRows();
    ASSERT_EQ(dialog->List().GetItemCount(), 2);
    EXPECT_EQ(dialog->List().GetItemText(1, 2), "accept");
    EXPECT_EQ(dialog->List().OnGetCellTextColor(1, 0), 0x00FA8C46u);

    // A second batch goes after the first; rows and colours keep their places across batches.
    rows.AddRow("7", "ue", "release", "pc", 0x0000FF00);
    dialog->MoveQueuedRows();
    ASSERT_EQ(dialog->List().GetItemCount(), 3);
    EXPECT_EQ(dialog->List().GetItemText(2, 2), "release");
    EXPECT_EQ(dialog->List().OnGetCellTextColor(2, 0), 0x0000FF00u);
    EXPECT_EQ(dialog->List().OnGetCellTextColor(1, 0), 0x00FA8C46u);

    for (int row : {0, 2}) {
        dialog->List().selectRow(row);
        emit dialog->List().doubleClicked(dialog->List().model()->index(row, 0));
    }
    EXPECT_EQ(shown, (std::vector<uint64_t>{big, 7})) << "the whole number";
    for (QPushButton* button : dialog->findChildren<QPushButton*>())
        button->click();
    EXPECT_EQ(saved, std::vector<size_t>{3});

    rows.ClearRows();
    rows.AddRow("3", "ue", "after the clear", "pc", 0);
    dialog->MoveQueuedRows();
    ASSERT_EQ(dialog->List().GetItemCount(), 1);
    EXPECT_EQ(dialog->List().GetItemText(0, 0), "3");
    EXPECT_EQ(released, std::vector<size_t>{3});
    dialog.reset();
    EXPECT_EQ(released, (std::vector<size_t>{3, 1}));
}

// Online the list keeps about the newest rows of a capture: whole batches leave its top once
// the rows after them reach the bound, their rows go to the release function, and the rows left
// keep their text, colour and double click.
TEST(NasAsDlgTest, ABoundedListLetsItsOldestBatchesGo)
{
    CNasAsRows rows;
    std::vector<uint64_t> shown;
    std::vector<std::vector<std::string>> released; // the first and last index of each batch let go
    NasAsSaveRows saved;
    CShowNasAsDlg dialog(
        nullptr, rows, [&](uint64_t number) { shown.push_back(number); },
        [&](NasAsSaveRows all) { saved = std::move(all); },
        [&](std::vector<NasAsBatch> all) {
            for (const NasAsBatch& batch : all)
                released.push_back({std::string(batch->front()->Index()), std::string(batch->back()->Index())});
        },
        5);
    const struct {
        int batch;                  // rows 1, 2, ... arrive in batches of this many
        int listed;                 // rows listed afterwards
        const char* first;          // the index of the first row listed
        std::vector<std::vector<std::string>> released;
    } steps[] = {
        {3, 3, "1", {}},
        {2, 5, "1", {}},
        {1, 6, "1", {}},                   // the rows after the first batch are below the bound
        {4, 5, "6", {{"1", "3"}, {"4", "5"}}},
        {6, 6, "11", {{"6", "6"}, {"7", "10"}}},
    };
    int next = 1;
    for (const auto& step : steps) {
        SCOPED_TRACE(next);
        released.clear();
        for (int i = 0; i < step.batch; ++i, ++next)
            rows.AddRow(std::to_string(next), "ue", "msg " + std::to_string(next), "pc", 0x00000100u * next);
        dialog.MoveQueuedRows();
        ASSERT_EQ(dialog.List().GetItemCount(), step.listed);
        EXPECT_EQ(dialog.List().GetItemText(0, 0), step.first);
        EXPECT_EQ(dialog.List().GetItemText(step.listed - 1, 0), std::to_string(next - 1));
        EXPECT_EQ(dialog.List().OnGetCellTextColor(0, 0), 0x00000100u * std::stoul(step.first));
        EXPECT_EQ(released, step.released);
    }
    dialog.List().selectRow(0);
    emit dialog.List().doubleClicked(dialog.List().model()->index(0, 0));
    EXPECT_EQ(shown, std::vector<uint64_t>{11});

    // "Save All Data" still has the rows the list let go of, from the queue's journal.
    for (QPushButton* button : dialog.findChildren<QPushButton*>())
        button->click();
    ASSERT_TRUE(saved.earlier);
    EXPECT_EQ(saved.earlierRows, 10u);
    std::vector<std::string> earlier;
    std::string reason;
    EXPECT_TRUE(saved.earlier->Read(saved.earlierRows, [&](const NasAsRow& row) { earlier.emplace_back(row.Index()); },
                                    reason))
        << reason;
    EXPECT_EQ(earlier, (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}));
}

// Without a bound (a saved log) the list keeps every row, and its timer takes a batch in on the
// user-interface thread: what that costs must follow the batch, not the rows already listed
// (a copy of a per-row index held that thread for hundreds of milliseconds in a long capture).
TEST(NasAsDlgTest, ALongListTakesABatchInWithoutCopyingItsRows)
{
    auto row = [](const std::string& index) {
        return std::make_shared<const NasAsRow>(NasAsRow::kNoMessageId, index, "ue", "msg " + index, 0, "pc", "");
    };
    constexpr size_t kLong = size_t{1} << 20;
    std::vector<NasAsRowPtr> first(kLong, row("1"));
    first.back() = row("last of the first");
    CNasAsListModel model;
    model.Append(std::move(first));

    // Live heap bytes, mapped blocks included.
    auto heap = [] {
        const struct mallinfo2 m = mallinfo2();
        return m.uordblks + m.hblkhd;
    };
    const size_t before = heap();
    model.Append({row("next")});
    model.Append({row("after"), row("end")});
    const size_t after = heap();
    EXPECT_LT(after, before + (size_t{1} << 20)) << "bytes taken for three rows: " << after - before;

    struct Case {
        int row;
        const char* index;
    };
    for (const Case& c : std::initializer_list<Case>{{0, "1"},
                                                     {static_cast<int>(kLong) - 1, "last of the first"},
                                                     {static_cast<int>(kLong), "next"},
                                                     {static_cast<int>(kLong) + 1, "after"},
                                                     {static_cast<int>(kLong) + 2, "end"}}) {
        ASSERT_NE(model.Row(c.row), nullptr) << c.row;
        EXPECT_EQ(model.Row(c.row)->Index(), c.index) << c.row;
        EXPECT_EQ(model.data(model.index(c.row, 2), Qt::DisplayRole).toString().toStdString(),
                  std::string("msg ") + c.index);
    }
    EXPECT_EQ(model.rowCount(), static_cast<int>(kLong) + 3);
    EXPECT_EQ(model.Row(static_cast<int>(kLong) + 3), nullptr);
    EXPECT_EQ(model.Row(-1), nullptr);
}

TEST(FavoriteDlgTest, DeleteWithoutSelectionAndClosingKeepTheirRules)
{
    SelectionDb db;
    zirktest::TempDir dir;
    zirktest::WriteFile(dir / "FavoriteSignal.csv", ",MM,SIG_MSG,2024-05-01 12:00:00.000\n");
    CCustomizedFavorite favorites({dir.Path()}, *CBankWrapper::Instance(0));
    auto reader = std::make_shared<CFavoriteReader>(favorites, *CBankWrapper::Instance(0));
    reader->SetLive(true);
    CXMLAdapter config(dir / "zirk.xml");
    dbtest::RecordingNotifier notifier;
    std::vector<uint64_t> shown;
    int closed = 0;
    auto* dialog = new CFavoriteSignalDlg(
        nullptr, reader, config, notifier, [&](uint64_t number) { shown.push_back(number); }, [&] { ++closed; });
    dialog->show();
    const uint64_t big = uint64_t{1} << 35;
    reader->AddRow(kSig, std::to_string(big), "ue", "attach", "pc", 0);
    dialog->MoveQueuedRows();
    ASSERT_EQ(dialog->List().GetItemCount(), 1);

    dialog->OnDelete();
    EXPECT_EQ(notifier.Take(), std::vector<std::string>{"Please select at least one message!"});
    EXPECT_EQ(favorites.Find(kSig), 1);

    dialog->List().selectRow(0);
    emit dialog->List().doubleClicked(dialog->List().model()->index(0, 0));
    EXPECT_EQ(shown, std::vector<uint64_t>{big}) << "not clamped to 32 bits";

    dialog->List().setColumnWidth(0, 2);
    dialog->close();
    EXPECT_EQ(closed, 1);
    ASSERT_TRUE(config.WaitFlushed()) << "the widths are written on the store's thread";
    EXPECT_EQ(CXMLAdapter(dir / "zirk.xml").GetInt("CallflowDesk\\Favorite\\colwidth\\Index", 0), 5);
    delete dialog;
}
