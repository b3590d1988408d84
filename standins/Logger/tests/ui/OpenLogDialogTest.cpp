// Open Log File's dialog starts where the program keeps its logs, whatever the current directory.
#include "ZirkTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

extern "C" int ImportLog();

namespace {

TEST(OpenLogDialog, StartsInTheDataFoldersLogs)
{
    zirktest::TempDir data;
    const char* const oldData = std::getenv("ZIRK_DATA_DIR");
    const std::string keptData = oldData ? oldData : "";
    setenv("ZIRK_DATA_DIR", data.Path().c_str(), 1);
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path("/");

    QString shown;
    bool answered = false;
    // The dialog is modal: a timer finds it, reads its folder and cancels it.
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            shown = QDir(dialog->directory()).canonicalPath();
            answered = true;
            dialog->reject();
        }
    });
    answer.start(20);
    EXPECT_EQ(ImportLog(), 0);
    std::filesystem::current_path(before);

    ASSERT_TRUE(answered) << "no file dialog was shown";
    EXPECT_EQ(shown.toStdString(), std::filesystem::canonical(data / "omni_data").string());
    if (oldData)
        setenv("ZIRK_DATA_DIR", keptData.c_str(), 1);
    else
        unsetenv("ZIRK_DATA_DIR");
}

} // namespace
