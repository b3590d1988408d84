// What a raw dump leaves on disk at each throughput sample, as a process killed then leaves it:
// every byte received so far and every sample whole.
#include "CRecvDumpWriter.h"
#include "platform/PlatformTypes.h"
#include "storage/CThroughputFile.h"
#include "storage/RWTSPt.h"

#include <ZirkTestSupport.h>
#include <gtest/gtest.h>

#include <string>

namespace {

TEST(CRecvDumpWriter, EachSampleLeavesTheStreamAndEveryWholeSampleOnDisk)
{
    zirktest::TempDir dir;
    CRecvDumpWriter dump(dir.Path(), "capture");
    const std::string chunk(1000, 'x');
    const SYSTEMTIME time = GetLocalSystemTime();
    // More samples than the throughput file's archive buffer holds (4096 bytes, 195 samples).
    for (unsigned i = 1; i <= 400; ++i) {
        dump.Append(reinterpret_cast<const uint8_t*>(chunk.data()), chunk.size());
        dump.AddSample(time, static_cast<uint32_t>(chunk.size()));
        ASSERT_EQ(zirktest::ReadFile(dump.BinPath()).size(), i * chunk.size()) << "sample " << i;
        ASSERT_EQ(zirktest::ReadFile(dump.TdfPath()).size(), CThroughputFile::kHeaderSize + i * RWTSPt::kSize)
            << "sample " << i;
    }
    dump.Close();
    CThroughputFile tdf;
    ASSERT_EQ(tdf.Open(dump.TdfPath(), CFile::modeRead | CFile::shareDenyNone), 1);
    EXPECT_EQ(tdf.GetCount(), 400u);
}

} // namespace
