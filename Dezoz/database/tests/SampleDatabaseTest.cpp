// The sample databases the build puts into the program folder serve what the core looks up.
#include "DbTestSupport.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

// The test parameter: one sample database and the chip type it must report.
struct Family {
    const char* file; // in the program folder
    EChipType chip;
};

// GoogleTest prints a parameter through this operator; without it a failure would show the raw
// bytes of the struct, pointer included.
std::ostream& operator<<(std::ostream& out, const Family& f)
{
    return out << f.file << " (chip type " << static_cast<int>(f.chip) << ")";
}

// Loads the database anew for each test. A fatal failure in SetUp keeps the test body from
// running, so the bodies can use m_tables without a check.
class SampleDatabaseTest : public ::testing::TestWithParam<Family> {
protected:
    void SetUp() override
    {
        CDatabaseKey key;
        std::string error;
        ASSERT_TRUE(CDatabaseKey::LoadFile(std::string(ZIRK_PROGRAM_DIR "/config/dbkey"), key, error)) << error;
        // The key has to be set before the load, which needs it to decipher the lines.
        m_reader.SetKey(key);
        ASSERT_TRUE(m_reader.LoadDataBase(std::string(ZIRK_PROGRAM_DIR "/") + GetParam().file));
        m_tables = m_reader.Snapshot();
    }

    // The first of the candidates (core, module, name) that is found.
    bool FindFirst(std::initializer_list<std::array<const char*, 3>> candidates)
    {
        // Only whether a candidate exists matters here; the report number and id are dropped.
        for (const auto& c : candidates) {
            int report = 0;
            uint32_t id = 0;
            if (m_tables->OmnitraceNameToID(c[0], c[1], c[2], report, id))
                return true;
        }
        return false;
    }

    CDataReader m_reader;
    std::shared_ptr<const CDatabaseTables> m_tables;
};

TEST_P(SampleDatabaseTest, ServesTheNamesTheCoreLooksUp)
{
    EXPECT_EQ(m_tables->ChipType(), GetParam().chip);
    // The samples may file a name under different modules, so one matching candidate is enough.
    EXPECT_TRUE(FindFirst({{"PLAT_AP", "PLA_INTERNAL_CMD", "MV_READY"}, {"PLAT_AP", "INTERNAL_CMD", "MV_READY"}}));
    EXPECT_TRUE(FindFirst({{"PLAT", "PLA_STRING", "get_log_version"},
                           {"PLAT", "PLA_INTERNAL_CMD", "get_log_version"},
                           {"PLAT_AP", "PLA_INTERNAL_CMD", "get_log_version"},
                           {"PLAT_AP", "INTERNAL_CMD", "get_log_version"}}));
    EXPECT_TRUE(FindFirst({{"", "PLA_INTERNAL_CMD", "set_log_ctrl_ok"}}));
    EXPECT_TRUE(FindFirst({{"PLAT_AP", "EXCEP_PRINT", "mv_assert_start"}}));
    EXPECT_TRUE(FindFirst({{"PLAT_AP", "PLA_INTERNAL_CMD", "mvDumpHandshakeProc"}}));
    EXPECT_TRUE(FindFirst({{"PLAT_AP", "PLA_INTERNAL_CMD", "mvDumpUsbHandshakeProc"}}));
    EXPECT_EQ(m_tables->GetStructDataStr().count("OsaCfgParam"), 1u);
    EXPECT_FALSE(m_tables->BuildInfo().empty());
}

TEST_P(SampleDatabaseTest, MessageIdsFitTheTraceHeader)
{
    for (const auto& record : m_tables->Records()) {
        const uint32_t id = record->MsgId;
        // MV210 ids need a module part that is not zero: 0x80000 shifted by 19 gives 1 and passes,
        // 0x7FFFF gives 0 and fails. Ids of the other chip type must stay below 2097152.
        if (GetParam().chip == CHIP_MV210)
            EXPECT_NE((id >> 19) & 0x3FF, 0u) << record->Name << ": module id in bits 19..28";
        else
            EXPECT_LT(id, 1u << 21) << record->Name;
    }
    EXPECT_EQ(m_tables->Records().size(), m_tables->GetCategoryNodes().size()) << "no shared ids in the samples";
}

TEST_P(SampleDatabaseTest, DefinitionsAreValidJson)
{
    std::string member;
    EXPECT_TRUE(m_tables->GetEnumValue("RrcState_e", 2u, member));
    EXPECT_EQ(member, "RRC_CONNECTED");
    std::string structName;
    // Follows the link from a signal to its struct: the name returned here must itself be a key of
    // the struct definitions.
    EXPECT_TRUE(m_tables->GetSigStructName("PS_CFG_PHY_PARAM", structName));
    EXPECT_EQ(m_tables->GetStructDataStr().count(structName), 1u);
    CDatabaseTables::EnumMembers members;
    EXPECT_TRUE(m_tables->GetEnumByName("MidWareCfgParamId", members)) << "the enciphered JSON enumeration";
}

// Online and offline ship one family, as a fresh install has it; MV210 is the text that
// replaces it online for a device of that family.
const Family kFamilies[] = {{"DB/reports.txt", CHIP_MV220}, {"DB/0/reports.txt", CHIP_MV220},
                            {"DB/reports-n.txt", CHIP_MV210}};
// Picked by index, so this list must keep the order and length of kFamilies; a family added
// without a name would read past the end. GoogleTest also needs the names to be unique and without
// spaces or hyphens.
const char* const kFamilyNames[] = {"Online", "Offline", "WithoutCores"};

// Runs the three tests above on each of the three families, nine tests in all.
INSTANTIATE_TEST_SUITE_P(Families, SampleDatabaseTest, ::testing::ValuesIn(kFamilies),
                         [](const auto& info) { return std::string(kFamilyNames[info.index]); });

} // namespace
