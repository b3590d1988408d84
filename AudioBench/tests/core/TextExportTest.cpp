// "Save As Text": the rows as a text file, written on the export thread.
#include "AudioCaptureTestSupport.h"

#include "core/CAudioExport.h"

#include <filesystem>

using namespace audiotest;
using Commands = CAudioCaptureController::Commands;

namespace {

class TextExportTest : public ControllerFixture {
protected:
    TextExportTest() { m_controller.LoadAudioMsgIds(); }

    // Runs the export to its box, as the frame would; the boxes shown.
    std::vector<std::string> Finish()
    {
        EXPECT_TRUE(m_controller.WaitExportsIdle(std::chrono::seconds(30)));
        m_sink.Drain();
        return m_services.Notifier().Take();
    }
};

TEST_F(TextExportTest, AnEmptyListWritesOnlyTheHeader)
{
    m_frame.m_file = m_services.Dir() / "empty.txt";
    ASSERT_TRUE(m_controller.SaveAsText());
    EXPECT_EQ(Finish(), (std::vector<std::string>{CAudioExport::kTextCompleted}));
    // Chip type 100 adds the Type column to the header.
    EXPECT_EQ(zirktest::ReadFile(m_frame.m_file), "Index, UE Time, PC Time, Type, Message\r\n");
    EXPECT_EQ(m_frame.m_fileRequests,
              (std::vector<IAudioCaptureFrame::FileRequest>{{"Text File (*.txt)|*.txt||", "txt"}}));
}

TEST_F(TextExportTest, RowsAreWrittenInColumnOrderWithLineBreaksAsBlanks)
{
    CMediaPacket row;
    row.index = "12";
    row.ueTime = "0.125";
    row.pcTime = "2026-01-02 03:04:05.006";
    row.message = "first\r\nsecond\nthird\r\n";
    EXPECT_EQ(CAudioExport::TextLine(row), "12,0.125,2026-01-02 03:04:05.006,first  second\nthird  \r\n");

    m_controller.Worker().HandleMessage(Live(kBf, 5, 0, 1));
    m_controller.Worker().HandleMessage(Live(kTxCcio, 6, 1, 2));
    m_frame.m_file = m_services.Dir() / "rows.txt";
    ASSERT_TRUE(m_controller.SaveAsText());
    EXPECT_EQ(Finish(), (std::vector<std::string>{CAudioExport::kTextCompleted}));
    std::string expected = "Index, UE Time, PC Time, Type, Message\r\n";
    for (const auto& captured : m_controller.Rows().Snapshot())
        expected += CAudioExport::TextLine(*captured);
    EXPECT_EQ(zirktest::ReadFile(m_frame.m_file), expected);
    EXPECT_NE(expected.find("5,"), std::string::npos);
}

// The export pauses the capture while it runs and leaves it as it was: running again, or
// paused when the user had paused it.
TEST_F(TextExportTest, TheCaptureIsAsItWasAfterwards)
{
    m_frame.m_file.clear(); // cancelled
    EXPECT_FALSE(m_controller.SaveAsText());
    EXPECT_FALSE(m_controller.Worker().IsPaused());

    m_frame.m_file = m_services.Dir() / "a.txt";
    ASSERT_TRUE(m_controller.SaveAsText());
    EXPECT_TRUE(m_controller.Worker().IsPaused()) << "no row is added while the file is written";
    Finish();
    EXPECT_FALSE(m_controller.Worker().IsPaused());
    EXPECT_EQ(m_controller.GetCommands(), Commands{});

    m_controller.ApplyPlayState(CAPTURE_PAUSE);
    ASSERT_TRUE(m_controller.SaveAsText());
    Finish();
    EXPECT_TRUE(m_controller.Worker().IsPaused());
    EXPECT_EQ(m_controller.GetCommands(), (Commands{true, false, true}));

    // A stop while the file is written stays.
    m_controller.ApplyPlayState(CAPTURE_START);
    ASSERT_TRUE(m_controller.SaveAsText());
    m_controller.ApplyPlayState(CAPTURE_STOP);
    Finish();
    EXPECT_EQ(m_controller.GetCommands(), (Commands{true, false, false}));
}

// A target that cannot be written is told, and nothing is left beside it.
TEST_F(TextExportTest, AFailedSaveIsToldAndLeavesNoFile)
{
    namespace fs = std::filesystem;
    m_frame.m_file = m_services.Dir() / "missing/rows.txt";
    ASSERT_TRUE(m_controller.SaveAsText());
    EXPECT_EQ(Finish(), (std::vector<std::string>{CAudioExport::kTextCreateFailed}));
    EXPECT_FALSE(fs::exists(m_frame.m_file));

    // A folder in the target's place: the new file cannot take its name.
    m_frame.m_file = m_services.Dir() / "taken";
    fs::create_directories(m_frame.m_file + "/inside");
    ASSERT_TRUE(m_controller.SaveAsText());
    EXPECT_EQ(Finish(), (std::vector<std::string>{CAudioExport::kTextWriteFailed}));
    EXPECT_TRUE(fs::is_directory(m_frame.m_file + "/inside"));
    for (const auto& entry : fs::directory_iterator(m_services.Dir().Path()))
        EXPECT_EQ(entry.path().filename().string().find(".zirk-"), std::string::npos) << entry.path();
}

} // namespace
