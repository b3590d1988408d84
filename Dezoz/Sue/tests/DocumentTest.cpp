// The structure pane's document: what an open keeps and replaces, and the saved lines.
#include <SueTreeTestSupport.h>
#include <ZirkTestSupport.h>

#include "Sue/CSueDocument.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

using namespace suetest;

namespace {

// Opens structures and NVM records through CSueDocument and checks the rows, the notice and the
// bytes cached in the shared data manager. A successful open replaces the tree. An unknown name or
// parameter leaves tree and bytes as they were, while an open refused by the element budget clears
// the tree and sets a notice. Saving lines to a file is tested apart from any open document.
const Definitions kDocDefs = {
    {R"({"Pair":{"p":{"d":"UINT16","t":"unsigned short"},"q":{"d":"UINT8","t":"unsigned char"}}})",
     R"({"Outer":{"a":{"d":"UINT8","t":"unsigned char"},"in":{"d":"Pair","t":"struct"}}})"},
    {},
    {"PsConfigParamId,P_PAIR,1"}};
// Together with the value 1 for P_PAIR above, this line makes a record of parameter 1 decode as
// Pair.
const char* const kDocTypes = "SigStructs\nP_PAIR,Pair\n<end>\n";

// a @0, in.p @2, in.q @4; 6 bytes.
const Bytes kOuter = {5, 0, 0x34, 0x12, 9, 0};

class SueDocumentTest : public ::testing::Test {
protected:
    void SetUp() override { LoadDefinitions(kDocDefs, kDocTypes); }
    Bytes Cached() const
    {
        // GetCachedData takes the number of bytes left to read, so passing the full length gives
        // the start of the buffer.
        const int length = m_manager.GetCachedLength();
        const uint8_t* at = m_manager.GetCachedData(length);
        return Bytes(at, at + length);
    }
    int Open(const std::string& name, const Bytes& bytes)
    {
        return m_document.OpenStructName(name, bytes.data(), static_cast<int>(bytes.size()));
    }

    // Must stay ahead of m_document, which is constructed from it; members are initialised in the
    // order of declaration.
    CSueDataManager& m_manager = CSueDataManager::Instance();
    CSueDocument m_document{m_manager};
};

TEST_F(SueDocumentTest, AnOpenThatFailsLeavesTheTreeAndItsBytes)
{
    ASSERT_EQ(Open("Outer", kOuter), 6);
    const std::vector<std::string> lines = m_document.TextLines();
    struct Case {
        const char* title;
        std::function<void()> open;
    } const cases[] = {
        {"a name the database does not know", [&] { EXPECT_EQ(Open("Missing", Bytes(4, 1)), 0); }},
        {"an NVM record of a parameter the database does not know",
         [&] {
             // The first two bytes are 0x8009 in little-endian order. Its low 12 bits give
             // parameter 9, and only 1 is defined.
             const Bytes record = {0x09, 0x80, 0x04, 0x00, 1, 2, 3, 4};
             EXPECT_FALSE(m_document.OpenAlterNvmStruct("records", record.data(), 8));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        c.open();
        EXPECT_EQ(m_document.TextLines(), lines);
        EXPECT_EQ(Cached(), kOuter);
    }
    // The kept rows still write into their own bytes.
    m_document.Rows().EndLabelEdit(1, 2, "7");
    EXPECT_EQ(Cached()[0], 7);
}

TEST_F(SueDocumentTest, AnOpenTheElementBudgetRefusesSaysSoInPlaceOfTheTree)
{
    ASSERT_EQ(Open("Pair", {1, 0, 2, 0}), 4);
    // The second argument removes the share granted per byte of data, so the limit is exactly 2
    // elements whatever the buffer's size.
    m_manager.SetElementBudget(2, 0);
    EXPECT_EQ(Open("Outer", kOuter), 0);
    // Restored before the checks, because the manager outlives this test.
    m_manager.SetElementBudget(CSueDataManager::kElementBudget);
    EXPECT_EQ(m_document.Rows().Root(), nullptr);
    EXPECT_TRUE(m_document.Elements().empty());
    EXPECT_EQ(m_document.Notice().rfind("Not decoded. Structure Outer: more than 2 elements", 0), 0u)
        << m_document.Notice();
    // The next open that decodes shows its tree and no notice.
    ASSERT_EQ(Open("Outer", kOuter), 6);
    EXPECT_EQ(m_document.Notice(), "");
    EXPECT_EQ(m_document.Rows().Root()->texts[0], "Outer");
}

TEST_F(SueDocumentTest, AnOpenWithoutDataBuildsTheStructureOverTheCachedBytes)
{
    Open("Outer", kOuter);
    // Null data means the cached bytes are used, and the result is 1, not a byte count.
    EXPECT_EQ(m_document.OpenStructName("Pair", nullptr, 0), 1);
    EXPECT_EQ(m_document.Rows().Root()->texts[0], "Pair");
    EXPECT_EQ(Cached(), kOuter);
}

TEST_F(SueDocumentTest, NvmRecordsOpenUnderTheGivenName)
{
    // Header 0x8001 names parameter 1, P_PAIR, and 0x0004 gives the length of the Pair that
    // follows.
    const Bytes records = {0x01, 0x80, 0x04, 0x00, 0x34, 0x12, 9, 0};
    ASSERT_TRUE(m_document.OpenAlterNvmStruct("records", records.data(), static_cast<int>(records.size())));
    EXPECT_EQ(m_document.Rows().Root()->texts[0], "records");
    EXPECT_EQ(Cached(), records);
}

TEST_F(SueDocumentTest, SavedLinesEndInCrLfAndAFailureSaysWhy)
{
    zirktest::TempDir dir;
    const std::string path = dir / "lines.txt";
    std::string error;
    ASSERT_TRUE(CSueDocument::SaveLines(path, {"Outer, , , ", "\ta, unsigned char, 5, ", "\t\tp, x, 1, é"}, error));
    // Binary mode keeps the line ends as written; text mode on Windows would turn CR LF into LF.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "Outer, , , \r\n\ta, unsigned char, 5, \r\n\t\tp, x, 1, é\r\n");

    // The folder "no" does not exist in the new temporary directory, so the file cannot be
    // created.
    EXPECT_FALSE(CSueDocument::SaveLines(dir / "no/lines.txt", {"x"}, error));
    EXPECT_FALSE(error.empty());
}

} // namespace
