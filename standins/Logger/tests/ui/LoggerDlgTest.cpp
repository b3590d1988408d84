// The Logger dialog shows what its Logger says, offscreen.
#include "CLoggerDlg.h"
#include "GeneratedLogSupport.h"
#include "LoggerTestSupport.h"

#include <QApplication>
#include <QLabel>

#include <gtest/gtest.h>

namespace {

[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new genlog::Environment);

QStringList Texts(const QWidget& dialog)
{
    QStringList texts;
    for (const QLabel* label : dialog.findChildren<QLabel*>())
        texts << label->text();
    return texts;
}

TEST(LoggerDlg, ShowsTheModeAndTheLoadedLog)
{
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    zirktest::TempDir dir;
    loggertest::ManualProbe probe;
    loggertest::Boxes boxes;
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

} // namespace
