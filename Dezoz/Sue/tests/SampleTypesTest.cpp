// The type definitions of the sample databases that the build puts into the program folder.
#include "SueTestSupport.h"

#include "Sue/CSueEnum.h"
#include "Sue/CSuePair.h"

#include <gtest/gtest.h>

using namespace suetest;

namespace {

// The parameter is the path of a sample database, which is loaded anew before each test, so the
// expectations below must hold for both files.
class SampleTypesTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        LoadSampleDatabase(GetParam());
    }
};

TEST_P(SampleTypesTest, EveryStructureReadsAndBuildsWithoutWarnings)
{
    // The capture comes before CacheAll so that warnings from reading the definitions are caught
    // as well as those from building them.
    TraceLogCapture log;
    std::make_shared<CNodeStruct>()->CacheAll();
    auto& structs = *CSueDataManager::Instance().GetStructsMap();
    // Without a lower bound, a database that yields no structures would pass the loop below
    // unnoticed.
    EXPECT_GE(structs.size(), 7u);
    for (const auto& [name, structure] : structs)
        EXPECT_TRUE(structure->Build(nullptr)) << name;
    EXPECT_EQ(log.Text().find("WARNING"), std::string::npos) << log.Text();
}

TEST_P(SampleTypesTest, ConnectionSetupRequestDecodes)
{
    const auto s = BuildStruct("RrcConnSetupReq_t");
    ASSERT_TRUE(s);
    // Padding is filled with 0xEE, so a value read from the wrong place shows a wrong number.
    // Values are little-endian: 0x2C, 0x01 is 300, and the eight identity bytes form
    // 0x0807060504030201.
    const Bytes bytes = {
        4,    0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE,           // cause, padding to the union's 8
        0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,           // ueIdentity
        0x2C, 0x01, 0xE8, 0x03, 0xD0, 0x07, 10,   11,             // timers t300 t301 t310 n310 n311
        1,    2,    3,    4,    5,    6,    0xEE, 0xEE,           // matrix, padding to 8
    };
    // The count includes the two padding bytes at the end: the matrix stops at 30 and the
    // structure at 32.
    EXPECT_EQ(Decode(*s, bytes), 32);
    EXPECT_EQ(Text(*s), "cause = MO_DATA\n"
                        "ueIdentity.sTmsi = 578437695752307201\n"
                        "timers.t300 = 300\ntimers.t301 = 1000\ntimers.t310 = 2000\n"
                        "timers.n310 = 10\ntimers.n311 = 11\n"
                        "timers.matrix [0][0] = 1\ntimers.matrix [0][1] = 2\ntimers.matrix [0][2] = 3\n"
                        "timers.matrix [1][0] = 4\ntimers.matrix [1][1] = 5\ntimers.matrix [1][2] = 6\n");
    // The enumeration is looked up by its label, the member name followed by two spaces and the
    // type in brackets. Decoding has also moved the current enumerator of that definition.
    const auto cause = CSueDataManager::Instance().FindEnumByName("cause  (EstCause_e)");
    ASSERT_TRUE(cause);
    EXPECT_EQ(cause->m_pCurPair->m_strName, "MO_DATA");
}

TEST_P(SampleTypesTest, PhysicalLayerParametersDecode)
{
    const auto s = BuildStruct("PhyCfgParam_t");
    ASSERT_TRUE(s);
    // 0xF6 is -10 as a signed byte. The unit 0x1236 is split from its low bits: binary 10 gives
    // txAntennas 2, the next 01 gives rxAntennas 1, and the upper 12 bits 0x123 give reserved 291.
    const Bytes bytes = {0xF6, 20, 0xEE, 0xEE, 0x4C, 0x0C, 0, 0, 0x36, 0x12, 2, 0xEE};
    EXPECT_EQ(Decode(*s, bytes), 12);
    EXPECT_EQ(Text(*s), "maxTxPower = -10\nbandwidth = 20\nearfcn = 3148\n"
                        "txAntennas = 2\nrxAntennas = 1\nreserved = 291\nstate = RRC_CONNECTED\n");
}

TEST_P(SampleTypesTest, MeasurementWithNeighbourCellsDecodes)
{
    const auto s = BuildStruct("PhyMeasInd_t");
    ASSERT_TRUE(s);
    Bytes bytes = {0x01, 0x01, 0xB0, 0xFF, 0xF6, 0xFF, 0x0F, 0x00, 0x4C, 0x0C, 0, 0};
    // Each neighbour takes 4 bytes. For i = 3 the low byte is 256 - 103 = 0x99, and 0xFF99 is
    // -103. The 12 bytes in front and 4 * 4 here make the 28 expected.
    for (int i = 0; i < 4; ++i)
        bytes.insert(bytes.end(), {static_cast<uint8_t>(i + 1), 0, static_cast<uint8_t>(0x100 - 100 - i), 0xFF});
    EXPECT_EQ(Decode(*s, bytes), 28);
    const std::string text = Text(*s);
    EXPECT_NE(text.find("pci = 257\nrsrp = -80\nrsrq = -10\nsinr = 15\nearfcn = 3148\n"), std::string::npos) << text;
    EXPECT_NE(text.find("neighbours [3].pci = 4\nneighbours [3].rsrp = -103\n"), std::string::npos) << text;
}

TEST_P(SampleTypesTest, PackedBandListHasNoPadding)
{
    const auto s = BuildStruct("BandList_t");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->m_nPacked, 1);
    Bytes bytes = {3};
    for (uint8_t b = 1; b <= 16; ++b)
        bytes.push_back(b);
    // All 16 bands are read although count is 3: the array length comes from the definition and
    // not from the data.
    EXPECT_EQ(Decode(*s, bytes), 17);
    EXPECT_NE(Text(*s).find("count = 3\nbands [0] = 1\n"), std::string::npos);
}

// The index picks the suffix of the test names. GoogleTest needs unique names, so a third database
// would need a suffix of its own.
INSTANTIATE_TEST_SUITE_P(Samples, SampleTypesTest, ::testing::Values("DB/reports.txt", "DB/reports-n.txt"),
                         [](const auto& info) { return std::string(info.index == 0 ? "WithCores" : "WithoutCores"); });

} // namespace
