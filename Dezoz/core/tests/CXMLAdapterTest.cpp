/*
 * Checks a settings store that keeps an XML document in memory, reads it from a file when
 * constructed and writes it back on request. Reads and sets address elements by paths and work on
 * the document in memory; a read of a missing key also adds its default there. The file's text
 * changes only at Flush or FlushLater, so many tests compare it before and after. The later tests
 * let threads and child processes use one file at once, and the last one covers the shared
 * instance.
 */
#include "core/CXMLAdapter.h"

#include "platform/CProcessRunner.h"

#include <ZirkTestSupport.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <rapidxml.hpp>

#include <atomic>
#include <climits>
#include <filesystem>
#include <stdexcept>
#include <thread>

namespace {

// The built-in document exactly as the first Flush writes it.
const std::string kDefaultFile =
    "<config>\n"
    "\t<Logger>\n"
    "\t\t<MaxFilesizeInMB>50</MaxFilesizeInMB>\n"
    "\t\t<MinFreeDiskSpace>5000</MinFreeDiskSpace>\n"
    "\t\t<DiskFullOperation>0</DiskFullOperation>\n"
    "\t\t<IsShowSplitterNextTime>true</IsShowSplitterNextTime>\n"
    "\t\t<RemoveOldestWhenDiskFull>true</RemoveOldestWhenDiskFull>\n"
    "\t</Logger>\n"
    "\t<Common>\n"
    "\t\t<IsOnline>true</IsOnline>\n"
    "\t\t<CommandServer>true</CommandServer>\n"
    "\t\t<port>10565</port>\n"
    "\t\t<DumpFileCount>200</DumpFileCount>\n"
    "\t</Common>\n"
    "\t<TraceDeck>\n"
    "\t\t<FontSize>16</FontSize>\n"
    "\t\t<cachecsvlog>false</cachecsvlog>\n"
    "\t</TraceDeck>\n"
    "\t<CallflowDesk>\n"
    "\t\t<columnwidth>\n"
    "\t\t\t<Index>10</Index>\n"
    "\t\t\t<UETime>15</UETime>\n"
    "\t\t\t<Message>51</Message>\n"
    "\t\t\t<PCTime>15</PCTime>\n"
    "\t\t</columnwidth>\n"
    "\t\t<cachetxtlog>false</cachetxtlog>\n"
    "\t</CallflowDesk>\n"
    "\t<Communications>\n"
    "\t\t<Device_0_Settings>\n"
    "\t\t\t<Enabled>1</Enabled>\n"
    "\t\t\t<ProtocolType>RawData</ProtocolType>\n"
    "\t\t\t<CommunicationType>Serial</CommunicationType>\n"
    "\t\t\t<DriverName>FTSER2K</DriverName>\n"
    "\t\t\t<AutoDetect>0</AutoDetect>\n"
    "\t\t\t<COMName>USB Serial Port</COMName>\n"
    "\t\t\t<COMNumber>3</COMNumber>\n"
    "\t\t\t<BaudRate>3000000</BaudRate>\n"
    "\t\t\t<SavedCOMNames/>\n"
    "\t\t</Device_0_Settings>\n"
    "\t\t<Device_1_Settings>\n"
    "\t\t\t<Enabled>0</Enabled>\n"
    "\t\t\t<CommunicationType>Serial</CommunicationType>\n"
    "\t\t\t<DriverName>FTSER2K</DriverName>\n"
    "\t\t\t<COMName>USB Serial Port</COMName>\n"
    "\t\t\t<COMNumber>4</COMNumber>\n"
    "\t\t\t<BaudRate>3000000</BaudRate>\n"
    "\t\t\t<ProtocolType>RawData</ProtocolType>\n"
    "\t\t</Device_1_Settings>\n"
    "\t</Communications>\n"
    "\t<Workspace>\n"
    "\t\t<TabbedView>\n"
    "\t\t\t<Alignment>0</Alignment>\n"
    "\t\t\t<Group0>\n"
    "\t\t\t\t<Tab0 Name=\"TraceDeck\">false</Tab0>\n"
    "\t\t\t\t<Tab1 Name=\"CallflowDesk\">false</Tab1>\n"
    "\t\t\t</Group0>\n"
    "\t\t</TabbedView>\n"
    "\t\t<DockablePane>false</DockablePane>\n"
    "\t</Workspace>\n"
    "</config>\n";

// Python's own XML parser (expat) must read what we write; it is stricter than ours.
void ExpectPythonParses(const std::string& path)
{
    // An ASSERT here returns from this helper only; the calling test goes on, though it is marked
    // as failed.
    const std::string python = CProcessRunner::FindOnPath("python3");
    ASSERT_FALSE(python.empty()) << "python3 is needed for this check";
    ProcessRequest request;
    // The path goes in as an argument of its own, so no character in it can be taken for Python
    // code or need quoting.
    request.argv = {python, "-c", "import sys, xml.etree.ElementTree as ET; ET.parse(sys.argv[1])", path};
    const ProcessResult result = CProcessRunner::Run(request);
    EXPECT_TRUE(result.Succeeded()) << path << ": " << result.err << result.error;
}

class CXMLAdapterTest : public ::testing::Test {
protected:
    // A store on a file holding the given text.
    std::unique_ptr<CXMLAdapter> Open(const std::string& text)
    {
        // The text has to be in place first, because the constructor reads the file.
        zirktest::WriteFile(m_file, text);
        return std::make_unique<CXMLAdapter>(m_file);
    }

    // Declared before m_file, whose initialiser uses it; members are initialised in the order of
    // declaration.
    zirktest::TempDir m_dir;
    std::string m_file = m_dir / "config/zirk.xml";
};

TEST_F(CXMLAdapterTest, MissingFileIsCreatedAndFirstFlushWritesTheDefaultDocument)
{
    CXMLAdapter store(m_file);
    EXPECT_TRUE(std::filesystem::exists(m_file));
    EXPECT_EQ(zirktest::ReadFile(m_file), "") << "nothing is written before Flush";
    // The file is still empty, so this value comes from the built-in document in memory.
    EXPECT_EQ(store.GetInt("Common\\port", 1), 10565);

    ASSERT_TRUE(store.Flush());
    EXPECT_EQ(zirktest::ReadFile(m_file), kDefaultFile);
    ExpectPythonParses(m_file);
    // No temporary file is left beside it.
    for (const auto& entry : std::filesystem::directory_iterator(m_dir / "config"))
        EXPECT_THAT(entry.path().filename().string(), ::testing::AnyOf("zirk.xml", "zirk.xml.lock"));
}

TEST_F(CXMLAdapterTest, FileWithoutElementUsesTheDefaultDocument)
{
    // White space alone counts as no content, whereas other text without an element is an error,
    // as the next test shows.
    for (const std::string text : {"", "  \n\t"}) {
        auto store = Open(text);
        EXPECT_EQ(store->ToText(), kDefaultFile) << "file text: '" << text << "'";
    }
}

TEST_F(CXMLAdapterTest, MalformedFileFailsWithReadingError)
{
    const std::string cases[] = {
        "<config><a>1</a>",                  // not closed
        "<config><a>1</b></config>",         // wrong closing tag
        "<config/><second/>",                // two root elements
        "plain text",                        // no element at all
        "<config><a x></a></config>",        // attribute without value
    };
    for (const auto& text : cases) {
        zirktest::WriteFile(m_file, text);
        try {
            CXMLAdapter store(m_file);
            // Reached only if the constructor did not throw. An exception not derived from
            // runtime_error would pass the handler and fail the test as well.
            ADD_FAILURE() << "accepted: " << text;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "reading xml error.") << text;
        }
        EXPECT_EQ(zirktest::ReadFile(m_file), text) << "a failed read never touches the file";
    }
}

TEST_F(CXMLAdapterTest, GetIntTable)
{
    struct Case {
        const char* text;
        int expected;
    };
    // The leading number counts and the rest is ignored: 0x1F stops at the x and gives 0. Values
    // beyond int are clamped to its ends. An element without a number gives 0, not the default 9,
    // and found is still true, since it says only that the element exists.
    const Case cases[] = {
        {"42", 42},   {"  -7", -7},           {"+5", 5},   {"12abc", 12},
        {"abc", 0},   {"", 0},                {"0x1F", 0}, {"99999999999", INT_MAX},
        {"-99999999999", INT_MIN},
    };
    for (const auto& c : cases) {
        auto store = Open(std::string("<config><v>") + c.text + "</v></config>");
        bool found = false;
        EXPECT_EQ(store->GetInt("v", 9, &found), c.expected) << "'" << c.text << "'";
        EXPECT_TRUE(found) << c.text;
    }
}

TEST_F(CXMLAdapterTest, GetLongTable)
{
    struct Case {
        const char* text;
        uint32_t expected;
        enum { Value, InvalidArgument, OutOfRange } outcome;
    };
    // Unlike GetInt, a text without digits or out of range throws. 4294967295 is the largest
    // uint32_t; one more is out of range, and so is -1, which must not wrap round to that largest
    // value.
    const Case cases[] = {
        {"4000000000", 4000000000u, Case::Value},
        {"4294967295", 4294967295u, Case::Value},
        {" 17xyz", 17, Case::Value},
        {"+3", 3, Case::Value},
        {"0", 0, Case::Value},
        {"4294967296", 0, Case::OutOfRange},
        {"123456789012345678901234567890", 0, Case::OutOfRange},
        {"-1", 0, Case::OutOfRange},
        {"abc", 0, Case::InvalidArgument},
        {"", 0, Case::InvalidArgument},
        {"-", 0, Case::InvalidArgument},
    };
    for (const auto& c : cases) {
        auto store = Open(std::string("<config><v>") + c.text + "</v></config>");
        // expected is compared only in the Value rows; the others check the type of the exception.
        switch (c.outcome) {
        case Case::Value:
            EXPECT_EQ(store->GetLong("v", 9), c.expected) << "'" << c.text << "'";
            break;
        case Case::InvalidArgument:
            EXPECT_THROW(store->GetLong("v", 9), std::invalid_argument) << "'" << c.text << "'";
            break;
        case Case::OutOfRange:
            EXPECT_THROW(store->GetLong("v", 9), std::out_of_range) << "'" << c.text << "'";
            break;
        }
    }
}

TEST_F(CXMLAdapterTest, GetBoolTable)
{
    struct Case {
        const char* text;
        bool defaultValue;
        bool expected;
        bool found;
    };
    // The word is searched for anywhere in the text and in any case. In falsetrue the true wins
    // over the false. A text with neither word, such as 1 or yes, gives the default and clears
    // found although the element exists, which differs from GetInt.
    const Case cases[] = {
        {"true", false, true, true},        {"TRUE", false, true, true},
        {"False", true, false, true},       {"it is True now", false, true, true},
        {"falsetrue", false, true, true},   {"1", false, false, false},
        {"1", true, true, false},           {"", true, true, false},
        {"yes", false, false, false},
    };
    for (const auto& c : cases) {
        auto store = Open(std::string("<config><v>") + c.text + "</v></config>");
        // Starts as the opposite of what is expected, so a call that leaves it alone fails.
        bool found = !c.found;
        EXPECT_EQ(store->GetBool("v", c.defaultValue, &found), c.expected) << "'" << c.text << "'";
        EXPECT_EQ(found, c.found) << "'" << c.text << "'";
        EXPECT_EQ(store->GetText("v", "-"), c.text) << "a read keeps the stored text";
    }
}

TEST_F(CXMLAdapterTest, MissingKeyReturnsDefaultAndIsAddedAtTheNextFlush)
{
    auto store = Open("<config><Common><port>1</port></Common></config>");
    const std::string before = zirktest::ReadFile(m_file);
    bool found = true;
    EXPECT_EQ(store->GetInt("PlotDesk\\Chart\\Width", 640, &found), 640);
    EXPECT_FALSE(found);
    EXPECT_EQ(store->GetLong("PlotDesk/Count", 7u, &found), 7u);
    EXPECT_EQ(store->GetBool("PlotDesk/Grid", true, &found), true);
    EXPECT_EQ(store->GetText("PlotDesk/Title", "Graph", &found), "Graph");
    EXPECT_FALSE(found);
    EXPECT_EQ(zirktest::ReadFile(m_file), before) << "reads never write the file";

    // The added elements now answer with found set, and reach the file at the next Flush.
    EXPECT_EQ(store->GetInt("PlotDesk/Chart/Width", 1, &found), 640);
    EXPECT_TRUE(found);
    // New sections go behind the existing ones, in the order they were first asked for. Width
    // stays 640, the default of its first read, though the later read offered 1. The existing
    // part, which had no line breaks, is laid out anew too.
    ASSERT_TRUE(store->Flush());
    EXPECT_EQ(zirktest::ReadFile(m_file), "<config>\n"
                                          "\t<Common>\n"
                                          "\t\t<port>1</port>\n"
                                          "\t</Common>\n"
                                          "\t<PlotDesk>\n"
                                          "\t\t<Chart>\n"
                                          "\t\t\t<Width>640</Width>\n"
                                          "\t\t</Chart>\n"
                                          "\t\t<Count>7</Count>\n"
                                          "\t\t<Grid>true</Grid>\n"
                                          "\t\t<Title>Graph</Title>\n"
                                          "\t</PlotDesk>\n"
                                          "</config>\n");
}

TEST_F(CXMLAdapterTest, PathSeparatorsAndCase)
{
    auto store = Open("");
    // Both separators mean the same, and empty parts from doubled, leading or trailing ones are
    // skipped.
    for (const char* path : {"Common\\port", "Common/port", "Common\\\\port", "/Common//port/", "Common\\/port"})
        EXPECT_EQ(store->GetInt(path, 0), 10565) << path;
    EXPECT_EQ(store->FindChild("Common\\port"), store->FindChild("Common/port"));

    // Names are case-sensitive: a read by another spelling makes a new section.
    bool found = true;
    EXPECT_EQ(store->GetInt("common\\port", 1, &found), 1);
    EXPECT_FALSE(found);
    ASSERT_NE(store->FindChild("common"), nullptr);
    EXPECT_EQ(store->GetInt("Common/port", 0), 10565);
}

TEST_F(CXMLAdapterTest, SettingReplacesTheElementAndDropsItsAttributes)
{
    auto store = Open("");
    ASSERT_TRUE(store->SetBool("Workspace\\TabbedView\\Group0\\Tab0", true));
    // Looked up after the set, because setting puts a new element in place of the old one; a
    // pointer taken before would not be to the one in the document.
    CXMLAdapter::Node* tab = store->FindChild("Workspace/TabbedView/Group0/Tab0");
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab->first_attribute("Name"), nullptr);
    EXPECT_EQ(store->GetText("Workspace/TabbedView/Group0/Tab0", ""), "true");
    // Order in the parent stays: Tab0 is still before Tab1.
    EXPECT_EQ(tab->next_sibling(), store->FindChild("Workspace/TabbedView/Group0/Tab1"));

    CXMLAdapter::Node* set = store->SetText("Workspace/TabbedView/Group0/Tab0", "false");
    EXPECT_EQ(set, store->FindChild("Workspace/TabbedView/Group0/Tab0")) << "the element now in the document";

    EXPECT_TRUE(store->SetInt("A/B/C", -3));
    EXPECT_TRUE(store->SetLong("A/B/D", 4000000000u));
    EXPECT_EQ(store->GetInt("A/B/C", 0), -3);
    EXPECT_EQ(store->GetLong("A/B/D", 0), 4000000000u);
}

TEST_F(CXMLAdapterTest, AttributesAndRemoval)
{
    auto store = Open("<config><Tabs><Tab0>x</Tab0><Tab1>y</Tab1></Tabs></config>");
    store->SetNodeAttribute("Tabs/Tab0", "Name", "TraceDeck");
    // The second call with the same name replaces the value and leaves the attribute in its place
    // before Order.
    store->SetNodeAttribute("Tabs/Tab0", "Name", "CallflowDesk & \"co\"");
    store->SetNodeAttribute("Tabs/Tab0", "Order", "1");
    store->SetNodeAttribute("Tabs/Missing", "Name", "x"); // nothing happens
    const CXMLAdapter::Node* tab = store->FindChild("Tabs/Tab0");
    ASSERT_NE(tab, nullptr);
    ASSERT_NE(tab->first_attribute("Name"), nullptr);
    // In memory the value is plain text; escaping happens on output.
    EXPECT_EQ(std::string(tab->first_attribute("Name")->value()), "CallflowDesk & \"co\"");
    EXPECT_EQ(tab->first_attribute("Name")->next_attribute("Name"), nullptr) << "one attribute per name";
    EXPECT_EQ(store->FindChild("Tabs/Missing"), nullptr);

    store->Remove("Tabs\\Tab1");
    store->RemoveNode("Tabs/NotThere");
    EXPECT_EQ(store->FindChild("Tabs/Tab1"), nullptr);
    ASSERT_TRUE(store->Flush());
    // The value contains double quotes, so it is put between single ones and only the & needs an
    // escape. Order has no quotes in its value and gets the usual double ones.
    EXPECT_EQ(zirktest::ReadFile(m_file), "<config>\n"
                                          "\t<Tabs>\n"
                                          "\t\t<Tab0 Name='CallflowDesk &amp; \"co\"' Order=\"1\">x</Tab0>\n"
                                          "\t</Tabs>\n"
                                          "</config>\n");
    ExpectPythonParses(m_file);
}

TEST_F(CXMLAdapterTest, TextsSurviveFlushAndReload)
{
    const std::string texts[] = {
        "<tag> & \"quotes\" 'apostrophe'",
        "\xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80",  // CJK and an emoji: beyond one byte and beyond the BMP
        "line one\nline two",
        "C:\\Users\\me\\logs",
    };
    {
        // The block ends this store before the file is read again, so the texts below can come
        // only from the file.
        auto store = Open("");
        for (size_t i = 0; i < std::size(texts); ++i)
            ASSERT_NE(store->SetText("Texts/T" + std::to_string(i), texts[i]), nullptr);
        ASSERT_TRUE(store->Flush());
    }
    ExpectPythonParses(m_file);
    CXMLAdapter reloaded(m_file);
    for (size_t i = 0; i < std::size(texts); ++i)
        EXPECT_EQ(reloaded.GetText("Texts/T" + std::to_string(i), "-"), texts[i]);
}

TEST_F(CXMLAdapterTest, WhatXmlCannotCarryNeverReachesTheFile)
{
    auto store = Open("");
    // Names that are no XML names are refused, not written.
    for (const char* path : {"Bad Name/x", "1abc", "a<b", "ns:tag", "", "\\/"})
        EXPECT_EQ(store->SetText(path, "v"), nullptr) << path;
    bool found = true;
    EXPECT_EQ(store->GetInt("Bad Name", 5, &found), 5);
    EXPECT_FALSE(found);
    store->SetNodeAttribute("Common", "bad name", "v");
    // Control characters and broken UTF-8 in a value (say, from a device) are cleaned on output.
    ASSERT_NE(store->SetText("Common/Raw", std::string("a\x01" "b\xFF" "c\x1B", 6)), nullptr);
    ASSERT_TRUE(store->Flush());
    ExpectPythonParses(m_file);
    CXMLAdapter reloaded(m_file);
    // From the six bytes stored, the control characters \x01 and \x1B are dropped, and \xFF, which
    // is never valid in UTF-8, becomes the replacement character U+FFFD, written \xEF\xBF\xBD.
    EXPECT_EQ(reloaded.GetText("Common/Raw", ""), "ab\xEF\xBF\xBD" "c");
    EXPECT_EQ(reloaded.FindChild("Bad"), nullptr);
}

TEST_F(CXMLAdapterTest, FailedFlushReportsFalse)
{
    auto store = Open("");
    // Without its folder the file cannot be written, and Flush is not expected to make the folder
    // again.
    std::filesystem::remove_all(m_dir / "config");
    EXPECT_FALSE(store->Flush());
    EXPECT_TRUE(store->SetInt("Common/port", 1)) << "the document stays usable";
}

// Requests made while the store's thread writes end in one file holding the newest values;
// a failure is kept for GetFlushError; the destructor finishes what was asked.
TEST_F(CXMLAdapterTest, FlushLaterWritesTheNewestDocumentOnItsThread)
{
    auto store = Open("");
    for (int i = 0; i <= 100; ++i) {
        store->SetInt("Later/Value", i);
        store->FlushLater();
    }
    ASSERT_TRUE(store->WaitFlushed());
    // A second store reads the file itself, so the value does not come from the memory of the
    // first.
    EXPECT_EQ(CXMLAdapter(m_file).GetInt("Later/Value", -1), 100);

    std::filesystem::remove_all(m_dir / "config");
    store->FlushLater();
    // True here means that the writing is over, not that it worked; the failure is seen in
    // GetFlushError, whose text names the file.
    ASSERT_TRUE(store->WaitFlushed());
    EXPECT_NE(store->GetFlushError().find(m_file), std::string::npos) << store->GetFlushError();

    std::filesystem::create_directories(m_dir / "config");
    store->SetInt("Later/Value", 7);
    store->FlushLater();
    // No WaitFlushed before this: the destructor has to carry out the pending request itself.
    store.reset();
    EXPECT_EQ(CXMLAdapter(m_file).GetInt("Later/Value", -1), 7);
}

TEST_F(CXMLAdapterTest, ConcurrentReadersAndWritersInOneProcess)
{
    auto store = Open("");
    std::atomic<bool> failed{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                const std::string key = "Threads/T" + std::to_string(t);
                store->SetInt(key, i);
                // Each thread has a key of its own, so once set it can never read as the default
                // -1.
                if (store->GetInt(key, -1) < 0 || store->GetInt("Common/port", 0) != 10565)
                    failed = true;
                store->GetBool("Threads/Shared", true); // several threads add the same key
                // Each thread flushes in rounds 0, 50, 100 and 150, while the others change the
                // document.
                if (i % 50 == 0 && !store->Flush())
                    failed = true;
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_FALSE(failed);
    ASSERT_TRUE(store->Flush());
    CXMLAdapter reloaded(m_file);
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(reloaded.GetInt("Threads/T" + std::to_string(t), -1), 199);
}

TEST_F(CXMLAdapterTest, ARacingDefaultNeverOverwritesASetValue)
{
    auto store = Open("");
    std::thread setter([&] { store->SetText("Race/Key", "set"); });
    // Each read may add the default if the key is missing. Looking up and adding must be one step:
    // a set that came in between would otherwise be overwritten by the default.
    for (int i = 0; i < 1000; ++i)
        store->GetText("Race/Key", "default");
    setter.join();
    EXPECT_EQ(store->GetText("Race/Key", "default"), "set");
}

// Several processes open, set and flush the same file at once; a reader that takes no lock
// must only ever see whole documents.
TEST_F(CXMLAdapterTest, ConcurrentProcessesNeverLeaveATornFile)
{
    { Open("")->Flush(); }
    std::atomic<bool> done{false};
    // Filled by the reader alone and read here only after its join, so it needs no lock.
    std::vector<std::string> bad;
    std::thread reader([&] {
        while (!done) {
            std::string text = zirktest::ReadFile(m_file);
            rapidxml::xml_document<char> doc;
            try {
                // The parser works in place and its nodes point into text, so text must outlive
                // doc. Without this flag rapidxml does not compare the names of closing tags.
                doc.parse<rapidxml::parse_validate_closing_tags>(text.data());
                // A whole document has the root config and nothing beside it; a second root would
                // mean that two versions were run together.
                if (!doc.first_node("config") || doc.first_node()->next_sibling())
                    bad.push_back(text);
            } catch (const rapidxml::parse_error&) {
                bad.push_back(text);
            }
        }
    });
    std::vector<std::thread> writers;
    // Sized before the threads start, so each one writes to a slot of its own and the vector never
    // moves.
    std::vector<ProcessResult> results(4);
    for (size_t w = 0; w < results.size(); ++w) {
        // w is captured by value, since the loop goes on changing it while the threads run.
        writers.emplace_back([&, w] {
            ProcessRequest request;
            request.argv = {ZIRK_CORE_CHILD, "hammer", m_file, std::to_string(w), "40"};
            request.timeout = std::chrono::seconds(120);
            results[w] = CProcessRunner::Run(request);
        });
    }
    for (auto& w : writers)
        w.join();
    // Set only after the writers have ended, so the reader watches during all their writes.
    done = true;
    reader.join();
    for (const auto& r : results)
        EXPECT_TRUE(r.Succeeded()) << r.err << r.error;
    EXPECT_TRUE(bad.empty()) << bad.size() << " torn reads, first:\n" << (bad.empty() ? "" : bad.front());
    ExpectPythonParses(m_file);
    CXMLAdapter last(m_file);
    // Which child writes last is open, so only the round is checked: 40 rounds counted from 0 end
    // with 39.
    EXPECT_THAT(last.GetText("Hammer/Last", ""), ::testing::HasSubstr("round 39"));
}

TEST(CXMLAdapterInstance, FailsOnAMalformedFileAndTriesAgain)
{
    zirktest::TempDir dir;
    zirktest::WriteFile(dir / "bad.xml", "<config>");
    zirktest::WriteFile(dir / "good.xml", "<config><Common><port>7</port></Common></config>");
    // Has to come first: a call that throws leaves no instance behind, so the next one can still
    // choose the file. Once an instance exists, the path passed is ignored, and other.xml is
    // neither opened nor created.
    EXPECT_THROW(CXMLAdapter::Instance(dir / "bad.xml"), std::runtime_error);
    CXMLAdapter& store = CXMLAdapter::Instance(dir / "good.xml");
    EXPECT_EQ(store.GetFileName(), dir / "good.xml");
    EXPECT_EQ(store.GetInt("Common/port", 0), 7);
    EXPECT_EQ(&CXMLAdapter::Instance(dir / "other.xml"), &store);
    EXPECT_EQ(&CXMLAdapter::Instance(), &store);
    EXPECT_FALSE(std::filesystem::exists(dir / "other.xml"));
}

} // namespace
