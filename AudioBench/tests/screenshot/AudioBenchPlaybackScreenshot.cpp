// The PlayBack pane's window in the main program's theme, drawn by a real X server and saved
// for review: a log of one second of an 8 Hz sine played to a recording output, which says it
// has played 0.6 s; the second run started at the marker clicked at 0.3 s, so the position
// line stands at 0.9 s. The pointer then rests in the plot, where the scroll bar hides.
#include "CPlayBackPane.h"
#include "CPlayTrackDlg.h"
#include "PlaybackLog.h"
#include "RecordedBoxes.h"
#include "RecordingWaveOut.h"
#include "ZirkTestSupport.h"

#include "CChartAxis.h"
#include "CChartCtrl.h"
#include "CChartLineSerie.h"
#include "core/CPlayTrackController.h"
#include "ui/CColorButton.h"
#include "ui/CListColor.h"

#include "DialogTheme.h"
#include "WindowGrab.h"

#include <QApplication>
#include <QStandardItemModel>
#include <QTest>

#include <cmath>
#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: audiobench_playback_screenshot <folder>\n");
        return 2;
    }
    const std::string file = std::string(argv[1]) + "/audio-playback.png";
    QApplication app(argc, argv);
    screenshot::DialogTheme theme;

    const zirktest::TempDir dir;
    const std::string log = dir / "tone.otr";
    if (!audiotest::WriteToneLog(log, audiotest::Sine(1.0, 8))) {
        std::fprintf(stderr, "cannot write %s\n", log.c_str());
        return 1;
    }
    audiotest::RecordingWaveOut out;
    CPCMTarget target;
    audiotest::RecordedBoxes boxes;
    CPlayTrackController controller(out, target, boxes, nullptr, true);
    CPlayBackPane pane(controller);
    pane.resize(1260, 380);
    pane.move(40, 40);
    pane.show();
    if (!QTest::qWaitForWindowExposed(&pane))
        return 1;
    CPlayTrackDlg& dialog = pane.Dialog();
    dialog.AddSignal("MV_AUDIO_PCM_DL", audiotest::kToneId);
    dialog.AddSignal("MV_AUDIO_PCM_UL", audiotest::kToneId + 1);
    dialog.AddSignal("MV_AUDIO_ECHO_REF", audiotest::kToneId + 2);
    qobject_cast<QStandardItemModel*>(dialog.List().model())->item(0, 0)->setCheckState(Qt::Checked);
    CPlayTrackDlg::SendNewLogFile(&dialog, log);
    QTest::mouseClick(&dialog.PlayButton(), Qt::LeftButton);
    if (!controller.WaitRunEnded(60000) ||
        !QTest::qWaitFor([&] { return dialog.Waveform()->GetPointsCount() > 0; }, 5000)) {
        std::fprintf(stderr, "the player drew no waveform: %s\n", dialog.StatusText().toStdString().c_str());
        return 1;
    }
    out.m_played = 9600;
    QTest::qWait(400);
    QTest::mouseClick(&dialog.StopButton(), Qt::LeftButton);
    // Where it stopped, as Pause leaves it: the line at 0.6 s, and the marker set by a click.
    CChartCtrl& chart = dialog.Chart();
    const QPoint at(static_cast<int>(std::lround(chart.GetBottomAxis()->ValueToScreen(0.3))),
                    chart.PlottingRect().center().y());
    QTest::mouseClick(chart.PlotWidget(), Qt::LeftButton, {}, at);
    QTest::mouseClick(&dialog.PlayButton(), Qt::LeftButton);
    controller.WaitRunEnded(60000);
    QTest::qWait(400);
    QTest::mouseClick(&dialog.PauseButton(), Qt::LeftButton);
    QTest::mouseMove(chart.PlotWidget(), chart.PlottingRect().center());
    QTest::qWait(300);
    if (!screenshot::GrabFrame(&pane, file)) {
        std::fprintf(stderr, "cannot write %s\n", file.c_str());
        return 1;
    }
    std::printf("%s\n", file.c_str());
    return 0;
}
