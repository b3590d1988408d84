// The audio frame's core without a display: its settings against a real settings file, the
// column arithmetic, the mode trees' and the dialogs' rules, and the list's title.
#include "AudioCaptureTestSupport.h"
#include "RecordingWaveOut.h"
#include "core/CAudioBenchController.h"
#include "core/CListColumnRules.h"
#include "core/CXMLAdapter.h"
#include "Sue/CSueDataManager.h"
#include "Sue/CSueDocument.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Controller = CAudioBenchController;
// The names double as the last part of the settings keys under "AudioBench\columnwidth\", and each
// vector of widths or percents below follows this order.
const std::vector<std::string> kHeaders{"Index", "UETime", "Message", "PCTime"};

class BenchControllerTest : public ::testing::Test {
protected:
    // The members are already built when this body runs, so m_config.get() is valid here. Config
    // and sinks are replaced in the copy, and the rest stays as m_services gave it.
    BenchControllerTest()
    {
        m_servicesCopy.config = m_config.get();
        m_servicesCopy.sinks = m_sinks.Factory();
    }

    // Uses m_servicesCopy as it stands at the call, so a test that replaces m_config has to put
    // the new pointer there first. The controller is given references into the fixture and is a
    // local of the test, so it goes before they do.
    std::unique_ptr<Controller> Make()
    {
        return std::make_unique<Controller>(m_servicesCopy,
                                            Controller::FrameParts{m_sink, m_frame, m_document, m_output});
    }
    void Store(const std::string& key, int value) { m_config->SetInt(key, value); }
    void Store(const std::string& key, const std::string& value) { m_config->SetText(key, value); }

    // The order of the members matters: m_config needs the path from m_dir, m_servicesCopy needs
    // m_services, and m_sink needs the address of m_messages. Destruction runs the other way, so
    // the folder outlives the settings object.
    audiotest::Services m_services;
    zirktest::TempDir m_dir;
    std::unique_ptr<CXMLAdapter> m_config = std::make_unique<CXMLAdapter>(m_dir / "config/zirk.xml");
    AudioBenchServices m_servicesCopy = m_services.Get();
    zirktest::ManualEventSinks m_sinks;
    audiotest::FrameMessages m_messages;
    zirktest::ManualEventSink m_sink{&m_messages};
    audiotest::AnsweringFrame m_frame;
    CSueDocument m_document{CSueDataManager::Instance()};
    audiotest::RecordingWaveOut m_output;
};

TEST_F(BenchControllerTest, StoredSettingsAreTakenOnlyInTheirRanges)
{
    struct Case {
        const char* what;
        std::vector<int> stored; // per column; 0 leaves the key out
        int fontSize;
        std::string face;
        std::vector<int> percents;
        int font;
        std::string faceTaken;
    };
    const std::string face40(40, 'f');
    // The rows fix the limits from both sides. Column percents are taken from 6 to 1999, and a
    // refused one falls back to that column's own default, so 5 and 2000 become 10 and 15. Font
    // sizes 9 and 31 fall back to 16 while 30 stays. The face is judged apart from the size: it is
    // taken even when the size is refused, and is cut to 31 characters.
    const Case cases[] = {
        {"defaults", {0, 0, 0, 0}, 16, "Microsoft YaHei UI", {10, 15, 50, 15}, 16, "Microsoft YaHei UI"},
        {"5 and 2000 ignored, 6 and 1999 taken", {5, 2000, 6, 1999}, 9, "Mono", {10, 15, 6, 1999}, 16, "Mono"},
        {"a font of 31 and a 40-character face", {20, 20, 20, 20}, 31, face40, {20, 20, 20, 20}, 16, face40.substr(0, 31)},
        {"sizes 10 and 30 kept", {0, 0, 0, 0}, 30, "A", {10, 15, 50, 15}, 30, "A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row gets its own file, named by the first five characters of its label, so labels
        // must differ within those five. The assignment destroys the previous adapter, which is
        // why the services' pointer is renewed before Make.
        m_config = std::make_unique<CXMLAdapter>(m_dir / (std::string(c.what).substr(0, 5) + ".xml"));
        m_servicesCopy.config = m_config.get();
        for (size_t i = 0; i < kHeaders.size(); ++i)
            if (c.stored[i])
                Store("AudioBench\\columnwidth\\" + kHeaders[i], c.stored[i]);
        Store("Common\\UIFontSize", c.fontSize);
        Store("Common\\UIFontName", c.face);
        auto controller = Make();
        const Controller::Settings& s = controller->LoadConfigFile(kHeaders);
        EXPECT_EQ(s.percents, c.percents);
        EXPECT_EQ(s.fontSize, c.font);
        EXPECT_EQ(s.fontName, c.faceTaken);
    }
}

TEST_F(BenchControllerTest, OnlineStartsInDeviceModeAndTheStructurePaneFollowsItsKeys)
{
    // The key and the setting are opposites: IsOnline stored as "true" must come back as offline
    // == false.
    Store("Common\\IsOnline", "true");
    Store("AudioBench\\Pane1\\Visible", "false");
    Store("AudioBench\\Pane1\\AutoHide", "true");
    auto controller = Make();
    const Controller::Settings& s = controller->LoadConfigFile(kHeaders);
    EXPECT_FALSE(s.offline);
    EXPECT_TRUE(controller->Edit().IsDeviceMode());
    EXPECT_EQ(Controller::StructPaneStart(s), Controller::PaneStart::autoHide);

    // Settings built without a file give a hidden pane. Setting structVisible alone changes that
    // to autoHide, the same start the stored AutoHide key gave above with Visible false.
    Controller::Settings hidden;
    EXPECT_EQ(Controller::StructPaneStart(hidden), Controller::PaneStart::hidden);
    hidden.structVisible = true;
    EXPECT_EQ(Controller::StructPaneStart(hidden), Controller::PaneStart::autoHide);
}

TEST_F(BenchControllerTest, SavedWidthsAndPaneSizes)
{
    auto controller = Make();
    controller->LoadConfigFile(kHeaders);
    struct Case {
        const char* what;
        int listWidth;
        std::vector<int> widths;
        std::vector<int> saved;
        bool playBackVisible;
        int playBackHeight;
        int storedPlayBack;
    };
    // A width is saved as a rounded percentage of the list: 99 of 999 is 9.9 and is stored as 10.
    // Cutting it to 9 would shrink the column with each save and load, because ColumnWidth
    // truncates. Results out of range become 15: 0, 4 of 1000 (0.4 percent) and 1200 of 999 (about
    // 120 percent). The rows share one settings file, so a height that is not written shows up as
    // the 300 left by the earlier rows.
    const Case cases[] = {
        {"a 0-pixel column saved as 15", 1000, {100, 150, 500, 0}, {10, 15, 50, 15}, false, 300, 300},
        {"a list without width saves 15 everywhere", 0, {100, 150, 500, 150}, {15, 15, 15, 15}, true, 300, 300},
        {"a shown PlayBack pane keeps its stored height", 999, {99, 149, 499, 1200}, {10, 15, 50, 15}, true, 250, 300},
        {"a hidden one of 100 or less is not written", 1000, {4, 150, 500, 150}, {15, 15, 50, 15}, false, 100, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Controller::Snapshot snap;
        snap.listWidth = c.listWidth;
        for (size_t i = 0; i < kHeaders.size(); ++i)
            snap.columns.emplace_back(kHeaders[i], c.widths[i]);
        snap.playBackVisible = c.playBackVisible;
        snap.playBackHeight = c.playBackHeight;
        snap.structWidth = 90;
        controller->SaveCfgFile(snap);
        for (size_t i = 0; i < kHeaders.size(); ++i)
            EXPECT_EQ(m_config->GetInt("AudioBench\\columnwidth\\" + kHeaders[i], -1), c.saved[i]) << kHeaders[i];
        EXPECT_EQ(m_config->GetInt("AudioBench\\Pane2\\H", -1), c.storedPlayBack);
        EXPECT_EQ(m_config->GetInt("AudioBench\\Pane1\\W", -1), 200) << "90 is not written; the read default stays";
    }
}

TEST_F(BenchControllerTest, ColumnsTakeTheirShareOfTheListTruncated)
{
    const std::vector<int> percents{10, 15, 50, 15};
    // The product is formed before the division: 15 * 999 / 100 is 149.85 and gives 149, whereas
    // dividing first would give 15 * 9 = 135.
    for (const auto& [width, expected] : std::vector<std::pair<int, std::vector<int>>>{
             {1000, {100, 150, 500, 150}}, {999, {99, 149, 499, 149}}}) {
        std::vector<int> got;
        for (int p : percents)
            got.push_back(CListColumnRules::ColumnWidth(p, width));
        EXPECT_EQ(got, expected) << width;
    }
    EXPECT_EQ(CListColumnRules::ColumnWidth(1999, 1000), 19990) << "a stored 1999 is taken as it is";
}

TEST_F(BenchControllerTest, ModeTreeClicksAndTheCopyDialogsAnswers)
{
    // 77 is no value a click here produces, so finding it again shows that a refused click leaves
    // the output alone.
    uint32_t value = 77;
    EXPECT_FALSE(Controller::ClickModeValue(0, 0, value)) << "the root";
    EXPECT_EQ(value, 77u);
    EXPECT_TRUE(Controller::ClickModeValue(1, 0, value)) << "a device node";
    EXPECT_EQ(value, 0u);
    // ModeValue puts its first argument into the upper 16 bits and its second into the lower: 2 *
    // 65536 + 2 = 131074.
    EXPECT_TRUE(Controller::ClickModeValue(2, Controller::ModeValue(2, 2), value)) << "Headset 4pole / VOIP";
    EXPECT_EQ(value, 131074u);
    EXPECT_EQ(Controller::ModeValue(2, 3), 131075u);

    struct Case {
        std::vector<uint32_t> sources, targets;
        std::string answer;
    };
    // The last row passes although 0 is both the source and one of the targets, so copying a mode
    // onto itself is not reported as a problem.
    const Case cases[] = {
        {{}, {1}, "Please select at least one item in From list!"},
        {{0, 1}, {1}, "Only one item can be selected in From list!"},
        {{0}, {}, "Please select at least one target item in To list!"},
        {{0}, {0, Controller::ModeValue(1, 3)}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Controller::CopyModeProblem(c.sources, c.targets), c.answer);
}

TEST_F(BenchControllerTest, TheSaveDialogsRowsAndPick)
{
    audiotest::AudioDb db;
    // Blanks around the comma-separated pieces do not count, so the first two names meet in one
    // id. The rows come in the order in which their names first appear.
    const std::vector<Controller::SaveRow> rows = Controller::SaveRows(
        {"PLAT_CP,AMR,audioData_bf", " PLAT_CP , AMR , audioData_bf ", "PLAT_CP,AMR,unknown", audiotest::kOwnName, "bad"},
        *CBankWrapper::Instance(0));
    ASSERT_EQ(rows.size(), 2u) << "two names of one id make one row; unknown names are left out";
    EXPECT_EQ(rows[0].id, audiotest::kBf);
    EXPECT_EQ(rows[0].message, "audioData_bf");
    EXPECT_EQ(rows[1].id, audiotest::kOwn);

    // Picks are zero-based row indexes. The ids come back in row order, not in the order of the
    // picks: {3, 1} gives the ids of rows 1 and 3.
    EXPECT_EQ(Controller::PickedIds({11, 12, 13, 14}, {3, 1}), (std::vector<uint32_t>{12, 14}));
}

TEST_F(BenchControllerTest, TheTitleIsTheModulesOnlineAndWithoutALog)
{
    auto controller = Make();
    controller->LoadConfigFile(kHeaders);
    EXPECT_EQ(controller->Title(), "Audio");
    // The document holds no log here, so there is no row to follow and the answer is -1 instead of
    // an index.
    EXPECT_EQ(controller->FollowRow(0), -1);
}

} // namespace
