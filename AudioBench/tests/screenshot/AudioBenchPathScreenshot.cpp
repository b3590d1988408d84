// The AudioPath pane's window in the main program's theme, drawn by a real X server and saved
// for review: the image of WB/Headset 4pole read (TX AEC, TX AGC and RX DRC bypassed, the TX
// "AV" log point on), then the RX "AV" point clicked on, and the pointer resting on TX ANS.
#include "AudioPathTestSupport.h"
#include "CAudioPathButton.h"
#include "CAudioPathDlg.h"
#include "CAudioPathPane.h"

#include "DialogTheme.h"
#include "WindowGrab.h"

#include <QApplication>
#include <QCheckBox>
#include <QTest>

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: audiobench_path_screenshot <folder>\n");
        return 2;
    }
    const std::string file = std::string(argv[1]) + "/audio-path.png";
    QApplication app(argc, argv);
    screenshot::DialogTheme theme;

    using namespace pathtest;
    suetest::LoadDefinitions(PathDefinitions());
    audiotest::Services services;
    audiotest::AnsweringFrame frame;
    ScriptedLink link;
    tlv::CTlvFile image(services.Notifier());
    image.SetTypeMap(TypeMap());
    if (!tlvtest::Load(image, tlvtest::ImageOf(PathCells()))) {
        std::fprintf(stderr, "cannot load the image\n");
        return 1;
    }
    CSueDocument document(CSueDataManager::Instance());
    zirktest::ManualEventSinks sinks;
    CAudioEditController editor(services.Get(), image, document, frame, link, sinks.Factory());
    editor.SetModeValue(kWbHeadset4);
    CAudioPathController path(editor, services.Notifier(), sinks.Factory());

    CAudioPathPane pane(path, services.Notifier());
    pane.resize(1250, 300);
    pane.move(10, 40);
    pane.show();
    if (!QTest::qWaitForWindowExposed(&pane))
        return 1;
    static_cast<IAudioPathState&>(path).Refresh();
    sinks.DrainAll();
    QTest::mouseClick(pane.Dialog().Point(kRxAv), Qt::LeftButton);
    QTest::mouseMove(pane.Dialog().Button(kTxAns), QPoint(20, 20));
    QTest::qWait(300);
    if (!pane.Dialog().Point(kRxAv)->isChecked() || !pane.Dialog().Button(kTxAns)->ShowsHover())
        std::fprintf(stderr, "warning: the RX AV point or the hover did not take\n");
    if (!screenshot::GrabFrame(&pane, file)) {
        std::fprintf(stderr, "cannot write %s\n", file.c_str());
        return 1;
    }
    std::printf("%s\n", file.c_str());
    return 0;
}
