// The export's dialogs offscreen: the column and range dialog over a real export job, and the
// progress window as the job's listener.
#include "CDlgConvertLogProgress.h"
#include "CDlgSaveColumns.h"
#include "TraceDeckTestSupport.h"
#include "core/CSaveColumnsRules.h"
#include "core/CTextLogSavedJob.h"
#include "ui/CColorButton.h"
#include "ui/CThemedTreeCtrl.h"

#include <QLineEdit>
#include <QProgressBar>
#include <QTest>
#include <QTreeWidgetItem>
#include <gtest/gtest.h>

TEST(CDlgSaveColumnsTest, SaveSetsTheRangeAndTheTickedColumnsOrSaysWhatIsWrong)
{
    tdtest::Services services;
    CTextLogSavedJob job(services.Get());
    // The log runs from 100 to 2600, and a valid range needs 100 <= from < to <= 2600. The cases
    // 99 and 2601 lie just outside it, and 500 to 500 fails because the two ends must differ.
    job.SetLog("log.otr", 100, 2600);
    // A value that no case expects, so an accepted dialog must have replaced it.
    job.SetColumns({"before"});
    const auto items = CSaveColumnsRules::Items(services.Columns());
    std::vector<std::string> all;
    for (const auto& item : items)
        all.push_back(item.first);

    // A null "from" leaves both edits as the dialog offers them, and a null "box" means that no
    // message may appear.
    const struct {
        const char* name;
        const char* from;
        const char* to;
        int ticks; // -1 the shown columns as offered, 0 none, 1 all
        bool accepted;
        const char* box;
    } cases[] = {
        {"the log's range, offered", nullptr, nullptr, 1, true, nullptr},
        {"to 0", "100", "0", 1, false, CSaveColumnsRules::kOutOfRangeText},
        {"from equal to to", "500", "500", 1, false, CSaveColumnsRules::kOutOfRangeText},
        {"from below the first", "99", "500", 1, false, CSaveColumnsRules::kOutOfRangeText},
        {"to above the last", "100", "2601", 1, false, CSaveColumnsRules::kOutOfRangeText},
        {"no column", "100", "500", 0, false, CSaveColumnsRules::kNoColumnText},
        {"the shown columns of a part", "200", "300", -1, true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CDlgSaveColumns dialog(&job, services.Columns(), services.Notifier());
        // open() returns at once, where exec() would block and leave no chance to press the
        // buttons.
        dialog.open();
        ASSERT_EQ(dialog.Tree().topLevelItemCount(), static_cast<int>(items.size()));
        EXPECT_EQ(dialog.FromEdit().text(), QStringLiteral("100"));
        EXPECT_EQ(dialog.ToEdit().text(), QStringLiteral("2600"));
        if (c.from) {
            dialog.FromEdit().setText(QString::fromUtf8(c.from));
            dialog.ToEdit().setText(QString::fromUtf8(c.to));
        }
        if (c.ticks >= 0)
            dialog.CheckAll(c.ticks == 1);
        // The notifier is shared and keeps the messages of earlier cases, so each case counts from
        // here.
        const size_t boxes = services.Notifier().Shown().size();
        QTest::mouseClick(&dialog.SaveButton(), Qt::LeftButton);
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted);
        // A refused save leaves the dialog open, so the user can correct the input.
        EXPECT_EQ(dialog.isVisible(), !c.accepted);
        const auto shown = services.Notifier().Shown();
        EXPECT_EQ(shown.size(), boxes + (c.box ? 1 : 0));
        // Guards back(): if the message is missing, the count above has already failed, and the
        // last entry would belong to an earlier case or not exist.
        if (c.box && shown.size() > boxes) {
            EXPECT_EQ(shown.back(), c.box);
        }
        if (c.accepted) {
            uint64_t from = 0, to = 0;
            job.GetSavingRange(from, to);
            EXPECT_EQ(from, c.from ? std::stoull(c.from) : 100u);
            EXPECT_EQ(to, c.to ? std::stoull(c.to) : 2600u);
            // The expected names follow the order of Items: every one when all were ticked,
            // otherwise those it marks as ticked from the start.
            std::vector<std::string> expected;
            for (const auto& [name, ticked] : items)
                if (c.ticks == 1 || ticked)
                    expected.push_back(name);
            EXPECT_EQ(job.GetColumns(), expected);
        }
    }
}

// A null job does not keep the dialog from opening. It is noticed only at Save, which reports it
// and leaves the dialog up.
TEST(CDlgSaveColumnsTest, WithoutAJobSaveOnlySaysSo)
{
    tdtest::Services services;
    CDlgSaveColumns dialog(nullptr, services.Columns(), services.Notifier());
    dialog.open();
    QTest::mouseClick(&dialog.SaveButton(), Qt::LeftButton);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(services.Notifier().Shown(), std::vector<std::string>{"Error: Save service is null!"});
}

TEST(CDlgConvertLogProgressTest, TheBarFollowsTheRangeAndAFailedReadIsReported)
{
    tdtest::RecordingNotifier notifier;
    CDlgConvertLogProgress progress(notifier);
    progress.ShowFor("/tmp/out.csv");
    EXPECT_TRUE(progress.isVisible());
    EXPECT_EQ(progress.PathText().text(), QStringLiteral("/tmp/out.csv"));

    progress.OnParseStart(1000, 3000);
    // The bar counts from the start of the range: 3000 - 1000 gives a maximum of 2000, and message
    // 2000 stands at 1000.
    EXPECT_EQ(progress.Bar().maximum(), 2000);
    progress.OnParseProgress(2000);
    EXPECT_EQ(progress.Bar().value(), 1000);
    progress.OnParseProgress(999); // before the range: ignored
    EXPECT_EQ(progress.Bar().value(), 1000);
    progress.OnParseEnd(3000, ILogParserObject::kSucceeded);
    // A successful end fills the bar although the last progress reported was halfway, then hides
    // the window without a message.
    EXPECT_EQ(progress.Bar().value(), 2000);
    EXPECT_FALSE(progress.isVisible());
    EXPECT_TRUE(notifier.Shown().empty());

    // Numbers past 32 bits and a range wider than the bar.
    progress.ShowFor("/tmp/out.csv");
    // The range is 2^33 wide, more than the bar's int can hold; a plain cast to 32 bits would give
    // 0. The bar must scale instead, and 2^32 into the range is half of it.
    progress.OnParseStart(1ull << 40, (1ull << 40) + (1ull << 33));
    EXPECT_GT(progress.Bar().maximum(), 0);
    progress.OnParseProgress((1ull << 40) + (1ull << 32));
    EXPECT_EQ(progress.Bar().value(), progress.Bar().maximum() / 2);
    progress.OnParseEnd(1ull << 40, ILogParserObject::kFailed);
    EXPECT_EQ(notifier.Shown(), std::vector<std::string>{CDlgConvertLogProgress::kFailedText});
    EXPECT_FALSE(progress.isVisible());

    // An output that could not be made was reported by the job already.
    progress.ShowFor("/nowhere/out.csv");
    // The end comes here without a start, as no reading began. The count stays at the one message
    // from the failed read, so this result closes the window silently.
    progress.OnParseEnd(0, ILogParserObject::kOutputFailed);
    EXPECT_EQ(notifier.Shown().size(), 1u);
    EXPECT_FALSE(progress.isVisible());
}
