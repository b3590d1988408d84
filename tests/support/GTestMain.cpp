// The main of the test programs that bring none of their own.
#include <ZirkTestSupport.h>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    zirktest::KeepTempFoldersTogether();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
