// The sample image's files against the shipped databases: what the NVM file browser will
// find for each of them (parameter records, a structure by the file's title, or nothing).
#include "SueTestSupport.h"

#include "database/CBankWrapper.h"

#include <ZirkTestSupport.h>
#include <gtest/gtest.h>

using namespace suetest;

namespace {

const std::string kRoot = std::string(LFS_SOURCE_DIR) + "/root";
const std::string kKeyFile = std::string(ZIRK_PROGRAM_DIR) + "/config/dbkey";
const char* const kFiles[] = {"DB/reports.txt", "DB/reports-n.txt"};

// Titles of sample files that reach a structure through sig_structs, and one that reaches none.
const std::pair<const char*, const char*> kTitles[] = {{"phycfg", "PhyCfgParam_t"}, {"bandlist", "BandList_t"}};
const char* const kUnmapped = "factory";

TEST(SampleFsFilesTest, FileTitlesResolveWithBothDatabasesLoaded)
{
    std::vector<std::unique_ptr<CDataReader>> readers;
    std::vector<std::unique_ptr<CBankWrapper>> banks;
    for (const char* file : kFiles) {
        readers.push_back(std::make_unique<CDataReader>());
        banks.push_back(std::make_unique<CBankWrapper>(*readers.back(), kKeyFile));
        ASSERT_TRUE(banks.back()->LoadDataBase(std::string(ZIRK_PROGRAM_DIR) + "/" + file));
    }
    for (size_t i = 0; i < banks.size(); ++i) {
        SCOPED_TRACE(kFiles[i]);
        for (const auto& [title, structure] : kTitles) {
            std::string found;
            EXPECT_TRUE(banks[i]->GetNvmStructName(title, found)) << title;
            EXPECT_EQ(found, structure);
            EXPECT_EQ(banks[i]->Snapshot()->GetStructDataStr().count(found), 1u) << "an existing structure";
        }
        std::string none;
        EXPECT_FALSE(banks[i]->GetNvmStructName(kUnmapped, none));
    }
}

// A sample file as the browser splits it: the header name of an NVM file and the data.
struct SampleFile {
    std::string headerName;
    suetest::Bytes data;
};

SampleFile Split(const std::string& name)
{
    const std::string bytes = zirktest::ReadFile(kRoot + "/" + name);
    const bool nvm = name.ends_with(".nvm");
    const size_t header = nvm ? 40 : 4;
    EXPECT_GT(bytes.size(), header) << name;
    SampleFile file;
    if (nvm)
        file.headerName = bytes.substr(0, bytes.find('\0'));
    file.data.assign(bytes.begin() + static_cast<long>(std::min(header, bytes.size())), bytes.end());
    return file;
}

class SampleFsFilesDecodeTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override { LoadSampleDatabase(GetParam()); }
};

TEST_P(SampleFsFilesDecodeTest, ConfigurationFilesAreWholeParameterRecords)
{
    const std::pair<const char*, std::vector<std::string>> files[] = {
        {"mwconfig.nvm", {"MW_CFG_LOG_LEVEL", "PS_CFG_IMS_ENABLE"}},
        {"uepsconfig.nvm", {"PS_CFG_PHY_PARAM", "PS_CFG_IMS_ENABLE", "PS_CFG_RRC_TIMERS", "PS_CFG_BAND_LIST"}},
    };
    for (const auto& [name, captions] : files) {
        SCOPED_TRACE(name);
        const SampleFile file = Split(name);
        EXPECT_EQ(file.headerName, name);
        SueElementList list;
        int length = static_cast<int>(file.data.size());
        EXPECT_GT(CSueDataManager::Instance().UpdateAlterNvmStruct(list, file.data.data(), length, false), 0);
        EXPECT_EQ(length, 0) << "every byte is part of a record";
        ASSERT_EQ(list.size(), 1u);
        std::vector<std::string> found;
        for (const SueElementPtr& record : static_cast<CSueStruct&>(*list.front()).m_listMembers)
            found.push_back(static_cast<CSueStruct&>(*record).m_strCaption);
        EXPECT_EQ(found, captions);
    }
}

TEST_P(SampleFsFilesDecodeTest, TitledFilesFillTheirStructureExactly)
{
    const std::pair<const char*, const char*> files[] = {
        {"phycfg.nvm", "earfcn = 1575\ntxAntennas = 1\nrxAntennas = 2\n"},
        {"bandlist.bin", "count = 4\nbands [0] = 1\nbands [1] = 3\nbands [2] = 8\nbands [3] = 20\n"},
    };
    for (const auto& [name, values] : files) {
        SCOPED_TRACE(name);
        const SampleFile file = Split(name);
        if (!file.headerName.empty()) {
            EXPECT_EQ(file.headerName, name);
        }
        const std::string title = std::string(name).substr(0, std::string(name).rfind('.'));
        std::string structure;
        ASSERT_TRUE(CBankWrapper::Instance(0)->GetNvmStructName(title, structure));
        SueElementList list;
        int length = static_cast<int>(file.data.size());
        EXPECT_GT(CSueDataManager::Instance().UpdateStructure(structure, list, file.data.data(), length, false), 0);
        EXPECT_EQ(length, 0) << "the data is one " << structure;
        ASSERT_EQ(list.size(), 1u);
        const std::string text = Text(*list.front());
        EXPECT_NE(text.find(values), std::string::npos) << text;
    }
}

INSTANTIATE_TEST_SUITE_P(Families, SampleFsFilesDecodeTest, ::testing::ValuesIn(kFiles),
                         [](const auto& info) { return std::string(info.index == 0 ? "WithCores" : "WithoutCores"); });

} // namespace
