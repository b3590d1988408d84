// The main of the test programs that bring none of their own.
#include <TestHelpers.h>
#include <ZirkTestSupport.h>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    zirktest::KeepTempFoldersTogether();
    ::testing::InitGoogleTest(&argc, argv);
    if (int status = 0; zirktest::RunHelperIfAsked(argc, argv, status))
        return status;
    return RUN_ALL_TESTS();
}
