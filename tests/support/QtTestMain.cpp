// The main of widget test programs: one application object for the whole run.
#include <TestHelpers.h>
#include <ZirkTestSupport.h>

#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    zirktest::KeepTempFoldersTogether();
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    if (int status = 0; zirktest::RunHelperIfAsked(argc, argv, status))
        return status;
    return RUN_ALL_TESTS();
}
