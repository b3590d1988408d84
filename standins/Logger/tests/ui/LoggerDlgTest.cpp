// The Logger dialog shows what its Logger says, offscreen.
#include "CLoggerDlg.h"
#include "CLoggerProgressDlg.h"
#include "GeneratedLogSupport.h"
#include "LoggerTestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Initialising this constant registers the environment before the tests run; GoogleTest takes
// ownership of the object, so nothing here deletes it.
[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new genlog::Environment);

// The search covers nested children too, so the test depends on the texts shown and not on how the
// dialog is laid out.
QStringList Texts(const QWidget& dialog)
{
    QStringList texts;
    for (const QLabel* label : dialog.findChildren<QLabel*>())
        texts << label->text();
    return texts;
}

TEST(LoggerDlg, ShowsTheModeAndTheLoadedLog)
{
    zirktest::TempDir dir;
    loggertest::ManualProbe probe;
    loggertest::Boxes boxes;
    // Offline and without a dispatcher, so what the dialog shows can come only from the log opened
    // below.
    CLogger logger(loggertest::MakeParts(dir / "omni_data", probe, boxes, false, nullptr));
    const std::string log = dir / "shown.otr";
    genlog::WriteLog(log, genlog::Count(5, 0));
    ASSERT_TRUE(logger.OpenLog(log));

    CLoggerDlg dialog(logger);
    EXPECT_EQ(dialog.windowTitle(), "Logger");
    const QStringList texts = Texts(dialog);
    EXPECT_TRUE(texts.contains("Offline")) << texts.join("|").toStdString();
    EXPECT_TRUE(texts.contains("shown.otr")) << texts.join("|").toStdString();
    EXPECT_TRUE(texts.contains("Loaded log:"));
}

TEST(LoggerProgressDlg, ShowsOnlyAnOpenThatLastsAndHidesAtItsEnd)
{
    using Stage = LogOpenProgress::Stage;

    // A quick open ends before the delay: nothing shows.
    CLoggerProgressDlg quick(nullptr, 50);
    quick.Report(Stage::Indexing, "/logs/quick.otr", 40);
    quick.Report(Stage::Done, "/logs/quick.otr", 100);
    // Waiting 120 ms goes well past the 50 ms delay, so a timer still pending after Done would
    // have shown the dialog by now.
    QTest::qWait(120);
    EXPECT_FALSE(quick.isVisible());

    CLoggerProgressDlg slow(nullptr, 50);
    slow.Report(Stage::Converting, "/dumps/UE0_20260101_101010.bin", 10);
    EXPECT_FALSE(slow.isVisible());
    // The delay needs the event loop, which qWaitFor runs; the check just above it runs before any
    // event is handled.
    ASSERT_TRUE(QTest::qWaitFor([&] { return slow.isVisible(); }, 2000));
    EXPECT_EQ(slow.windowTitle(), "Logger");
    EXPECT_EQ(slow.Text().text(), "Converting UE0_20260101_101010.bin into a log...");
    EXPECT_EQ(slow.Bar().value(), 10);
    // A further report updates the visible dialog in place, both text and bar.
    slow.Report(Stage::Indexing, "/logs/UE0_20260101_101010.otr", 55);
    EXPECT_EQ(slow.Text().text(), "Building the index of UE0_20260101_101010.otr...");
    EXPECT_EQ(slow.Bar().value(), 55);
    // Done hides the dialog within the call, with no event loop run needed.
    slow.Report(Stage::Done, "/dumps/UE0_20260101_101010.bin", 100);
    EXPECT_FALSE(slow.isVisible());
}

} // namespace
