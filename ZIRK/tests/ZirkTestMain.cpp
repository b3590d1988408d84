// The main program's tests run inside its own application object, with a data folder and
// per-user settings of their own.
#include "CZIRKApp.h"

#include <ZirkTestSupport.h>
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    zirktest::KeepTempFoldersTogether();
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    zirktest::TempDir data;
    setenv("ZIRK_DATA_DIR", data.Path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (data / "userconfig").c_str(), 1);
    ::testing::InitGoogleTest(&argc, argv);
    CZIRKApp app(argc, argv);
    return RUN_ALL_TESTS();
}
