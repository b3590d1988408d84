// The sample image the build writes: its listing and its files, as the NVM file browser gets them.
#include "LfsutilTestSupport.h"

#include <filesystem>
#include <sys/stat.h>

using namespace lfstest;
namespace fs = std::filesystem;

namespace {

TEST(LfsutilSampleImageTest, ListingMatchesTheGoldenOne)
{
    const ProcessResult run = List(kSampleImage);
    ASSERT_TRUE(run.Succeeded()) << run.error << run.err;
    EXPECT_EQ(run.out, zirktest::ReadFile(std::string(LFS_TEST_DIR) + "/sample.listing"));
    EXPECT_EQ(run.err, "");
    // Only the root folder is listed.
    EXPECT_EQ(run.out.find("oldphy.nvm"), std::string::npos);
}

TEST(LfsutilSampleImageTest, EveryRootFileExtractsToItsSource)
{
    zirktest::TempDir dir;
    int files = 0;
    for (const fs::directory_entry& source : fs::directory_iterator(kSampleRoot)) {
        if (!source.is_regular_file())
            continue;
        const std::string name = source.path().filename().string();
        SCOPED_TRACE(name);
        const std::string output = dir / name;
        const ProcessResult run = Extract(kSampleImage, name, output);
        ASSERT_TRUE(run.Succeeded()) << run.error << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(zirktest::ReadFile(output), zirktest::ReadFile(source.path()));
        struct stat st {};
        ASSERT_EQ(stat(output.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0077, 0u) << "readable by its owner only";
        ++files;
    }
    EXPECT_EQ(files, 5);
}

} // namespace
