// The Qt part's tests need one application object for the whole run.
#include "GeneratedLogSupport.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new genlog::Environment);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
