/*
 * Tests a scope guard that makes a loaded module the current source of resources and puts the
 * earlier one back when it ends. Guards nest, so they must end in the reverse order of their
 * creation, which the block scopes here ensure. A module that is not loaded leaves the current one
 * in place and is reported through the notifier, which the fixture replaces with one that records
 * the boxes.
 */
#include "core/CNotifierHost.h"
#include "ui/CUseCustomResource.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

class CRecordingNotifier : public INotifier {
public:
    struct Box {
        std::string text;
        std::string caption;
        Icon icon;
    };
    void ShowMessage(const std::string& text, const std::string& caption, Icon icon) override
    {
        boxes.push_back({text, caption, icon});
    }
    std::vector<Box> boxes;
};

class CUseCustomResourceTest : public ::testing::Test {
protected:
    void SetUp() override { CNotifierHost::Instance().Set(m_notifier); }
    // Takes the recording notifier out of the shared host, so later tests do not report into it.
    void TearDown() override { CNotifierHost::Instance().Set(nullptr); }
    std::shared_ptr<CRecordingNotifier> m_notifier = std::make_shared<CRecordingNotifier>();
};

TEST_F(CUseCustomResourceTest, SwitchesToALoadedModuleAndBack)
{
    const std::string before = CUseCustomResource::Current();
    {
        CUseCustomResource ui("DezozUi.dll", __FILE__, __LINE__);
        EXPECT_TRUE(ui.Switched());
        // Searching for the name allows for a directory in front of it.
        EXPECT_NE(CUseCustomResource::Current().find("libDezozUi.so"), std::string::npos);
        {
            CUseCustomResource core("libDezoz.so", __FILE__, __LINE__);
            EXPECT_NE(CUseCustomResource::Current().find("libDezoz.so"), std::string::npos);
            CUseCustomResource program(CUseCustomResource::ProgramFileName(), __FILE__, __LINE__);
            EXPECT_TRUE(program.Switched());
            EXPECT_EQ(CUseCustomResource::Current(), "") << "the main program";
        }
        // program ended first and gave back libDezoz.so, then core gave back this one.
        EXPECT_NE(CUseCustomResource::Current().find("libDezozUi.so"), std::string::npos);
    }
    EXPECT_EQ(CUseCustomResource::Current(), before);
    EXPECT_TRUE(m_notifier->boxes.empty());
}

TEST_F(CUseCustomResourceTest, AModuleThatIsNotLoadedShowsTheBoxOnceAndSwitchesNothing)
{
    // Makes a module current first, so a wrong restore by missing would be noticed.
    CUseCustomResource outer("DezozUi.dll", __FILE__, __LINE__);
    const std::string before = CUseCustomResource::Current();
    {
        // The file name and line number reappear in the box text below.
        CUseCustomResource missing("TraceDeck.dll", "TraceDeckManager.cpp", 42);
        EXPECT_FALSE(missing.Switched());
        EXPECT_EQ(CUseCustomResource::Current(), before);
    }
    EXPECT_EQ(CUseCustomResource::Current(), before) << "its end restores nothing";
    ASSERT_EQ(m_notifier->boxes.size(), 1u);
    EXPECT_EQ(m_notifier->boxes[0].text, "Failed to change resource handle\n(System error: No such file or directory )\n"
                                         "Mudule name: TraceDeck.dll\nSource Files:TraceDeckManager.cpp, 42");
    EXPECT_EQ(m_notifier->boxes[0].caption, "Error in - Use Custom Resource");
    EXPECT_EQ(m_notifier->boxes[0].icon, INotifier::Error);
}

TEST(CUseCustomResourceNames, WindowsNamesBecomeLibraryNames)
{
    EXPECT_EQ(CUseCustomResource::LibraryFileName("TraceDeck.dll"), "libTraceDeck.so");
    EXPECT_EQ(CUseCustomResource::LibraryFileName("libTraceDeck.so"), "libTraceDeck.so");
    // With nothing before the extension there is no library name to build, so the text comes back
    // unchanged.
    EXPECT_EQ(CUseCustomResource::LibraryFileName(".dll"), ".dll");
}

} // namespace
