// The play-track dialog offscreen over its controller and a recording wave output: the
// buttons and the frame's messages forwarded, the waveform and marker drawn from the player's
// report, and the chart worked with real mouse events.
#include "CPlayTrackDlg.h"
#include "PlaybackLog.h"
#include "RecordedBoxes.h"
#include "RecordingWaveOut.h"
#include "ZirkTestSupport.h"

#include "CChartAxis.h"
#include "CChartCtrl.h"
#include "CChartLineSerie.h"
#include "CChartVerLineSerie.h"
#include "core/CPlayTrackController.h"
#include "ui/CColorButton.h"
#include "ui/CListColor.h"

#include <QApplication>
#include <QStandardItemModel>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace audiotest;

namespace {

class PlayTrackDlgTest : public ::testing::Test {
protected:
    explicit PlayTrackDlgTest(bool offline = true) : m_controller(m_out, m_target, m_boxes, nullptr, offline)
    {
        m_dialog.emplace(m_controller);
        m_dialog->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&*m_dialog));
    }

    void Check(int row)
    {
        auto* model = qobject_cast<QStandardItemModel*>(m_dialog->List().model());
        model->item(row, 0)->setCheckState(Qt::Checked);
    }
    std::string ToneLog(double seconds)
    {
        const std::string path = m_dir / "tone.otr";
        EXPECT_TRUE(WriteToneLog(path, Sine(seconds, 440))) << path;
        return path;
    }
    // Plays until the player has reported and its run has ended.
    void PlayAndWait()
    {
        QTest::mouseClick(&m_dialog->PlayButton(), Qt::LeftButton);
        ASSERT_TRUE(m_controller.WaitRunEnded(60000));
        QTest::qWait(50);
    }
    QPoint AtTime(double seconds) const
    {
        const CChartCtrl& chart = m_dialog->Chart();
        return {static_cast<int>(std::lround(chart.GetBottomAxis()->ValueToScreen(seconds))), chart.PlottingRect().center().y()};
    }

    zirktest::TempDir m_dir;
    RecordingWaveOut m_out;
    CPCMTarget m_target;
    RecordedBoxes m_boxes;
    CPlayTrackController m_controller;
    std::optional<CPlayTrackDlg> m_dialog;
};

TEST_F(PlayTrackDlgTest, PlayDrawsTheWaveformAndStopClearsThePositionLine)
{
    m_dialog->AddSignal("Tone", kToneId);
    m_dialog->AddSignal("Other", 0x0E002);
    EXPECT_EQ(m_dialog->List().GetItemText(0, 0), "Tone");
    QTest::mouseClick(&m_dialog->PlayButton(), Qt::LeftButton);
    EXPECT_EQ(m_boxes.Take(), std::vector<std::string>{CPlayTrackController::kNoSignal});

    Check(0);
    EXPECT_EQ(CPlayTrackDlg::SendNewLogFile(&*m_dialog, ToneLog(0.5)), 0);
    PlayAndWait();
    EXPECT_TRUE(m_boxes.Take().empty());
    EXPECT_GT(m_dialog->Waveform()->GetPointsCount(), 100u);
    ASSERT_EQ(m_dialog->StartMarker()->GetPointsCount(), 1u);
    EXPECT_DOUBLE_EQ(m_dialog->StartMarker()->Points()[0].x, 0);
    double min = 0, max = 0;
    m_dialog->Chart().GetBottomAxis()->GetMinMax(min, max);
    EXPECT_DOUBLE_EQ(max, 0.5) << "the time axis spans the timeline";
    EXPECT_EQ(m_out.Bytes().size(), 16000u);

    // The tick draws the position line where the output has played to.
    m_out.m_played = 4000;
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_dialog->PositionLine()->GetPointsCount() == 1; }, 2000));
    EXPECT_DOUBLE_EQ(m_dialog->PositionLine()->Points()[0].x, 0.25);
    QTest::mouseClick(&m_dialog->StopButton(), Qt::LeftButton);
    EXPECT_EQ(m_dialog->PositionLine()->GetPointsCount(), 0u);
    EXPECT_FALSE(m_controller.IsPlaying());

    // A database change empties the list; a log that cannot be opened is said in the status.
    EXPECT_EQ(CPlayTrackDlg::SendDatabaseChanged(&*m_dialog), 0);
    EXPECT_EQ(m_dialog->List().GetItemCount(), 0);
    m_dialog->AddSignal("Tone", kToneId);
    Check(0);
    const std::string missing = m_dir / "missing.otr";
    CPlayTrackDlg::SendNewLogFile(&*m_dialog, missing);
    EXPECT_EQ(m_dialog->Waveform()->GetPointsCount(), 0u);
    PlayAndWait();
    EXPECT_TRUE(m_dialog->StatusText().contains(QString::fromStdString("Cannot open " + missing))) << m_dialog->StatusText().toStdString();
    EXPECT_FALSE(m_controller.IsPlaying());
}

// A click sets the start marker at the time under the pointer, one 2 pixels from the last
// does nothing, and one wheel step at the middle of 0 to 10 s zooms to 0.5 to 9.5 s.
TEST_F(PlayTrackDlgTest, TheChartsMouse)
{
    CChartCtrl& chart = m_dialog->Chart();
    CChartAxis* bottom = chart.GetBottomAxis();
    bottom->SetMinMax(0, 10);
    chart.ReplotNow();
    QWidget* plot = chart.PlotWidget();

    const QPoint four = AtTime(4);
    QTest::mouseClick(plot, Qt::LeftButton, {}, four);
    const double reported = bottom->ScreenToValue(four.x());
    EXPECT_NEAR(reported, 4, 0.02);
    EXPECT_DOUBLE_EQ(m_controller.Marker(), reported);
    ASSERT_EQ(m_dialog->StartMarker()->GetPointsCount(), 1u);
    EXPECT_DOUBLE_EQ(m_dialog->StartMarker()->Points()[0].x, reported);
    for (int step : {2, 4}) {
        QTest::mouseClick(plot, Qt::LeftButton, {}, four + QPoint(step, 0));
        EXPECT_DOUBLE_EQ(m_controller.Marker(), reported) << step;
    }
    QTest::mouseClick(plot, Qt::LeftButton, {}, AtTime(7));
    EXPECT_NEAR(m_controller.Marker(), 7, 0.02);

    const QPointF middle(bottom->ValueToScreen(5), chart.PlottingRect().center().y());
    QWheelEvent wheel(middle, plot->mapToGlobal(middle), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(plot, &wheel);
    double min = 0, max = 0;
    bottom->GetMinMax(min, max);
    EXPECT_NEAR(min, 0.5, 0.001);
    EXPECT_NEAR(max, 9.5, 0.001);
    QWheelEvent back(middle, plot->mapToGlobal(middle), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QApplication::sendEvent(plot, &back);
    bottom->GetMinMax(min, max);
    EXPECT_NEAR(min, 0, 0.001);
    EXPECT_NEAR(max, 10, 0.001);
}

class OnlinePlayTrackDlgTest : public PlayTrackDlgTest {
protected:
    OnlinePlayTrackDlgTest() : PlayTrackDlgTest(false) {}
};

// Online the three buttons wait for the capture to pause or stop; Setting does not.
TEST_F(OnlinePlayTrackDlgTest, TheButtonsFollowTheCapture)
{
    struct Step {
        uint32_t imcId;
        bool enabled;
    } steps[] = {
        {CPlayTrackController::kImcStart, false}, {CPlayTrackController::kImcPause, true},
        {CPlayTrackController::kImcStart, false}, {CPlayTrackController::kImcStop, true},
        {CPlayTrackController::kImcClear, true},
    };
    EXPECT_FALSE(m_dialog->PlayButton().isEnabled());
    EXPECT_TRUE(m_dialog->SettingButton().isEnabled());
    for (const Step& s : steps) {
        CPlayTrackDlg::SendCaptureState(&*m_dialog, s.imcId);
        for (CColorButton* button : {&m_dialog->PlayButton(), &m_dialog->PauseButton(), &m_dialog->StopButton()})
            EXPECT_EQ(button->isEnabled(), s.enabled) << s.imcId;
    }
}

} // namespace
