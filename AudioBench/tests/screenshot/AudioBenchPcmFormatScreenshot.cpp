// The "PCM Data Format" dialog in the main program's theme, drawn by a real X server and
// saved for review: the default format (16000 Hz, 16-bit, little endian) on show.
#include "CPcmFormatDlg.h"
#include "RecordedBoxes.h"
#include "core/CPCMTarget.h"

#include "DialogTheme.h"
#include "WindowGrab.h"

#include <QApplication>
#include <QTest>

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: audiobench_pcm_format_screenshot <folder>\n");
        return 2;
    }
    const std::string file = std::string(argv[1]) + "/pcm-format.png";
    QApplication app(argc, argv);
    screenshot::DialogTheme theme;

    CPCMTarget target;
    audiotest::RecordedBoxes boxes;
    CPcmFormatDlg dialog(target, boxes);
    dialog.move(60, 60);
    dialog.show();
    if (!QTest::qWaitForWindowExposed(&dialog))
        return 1;
    QTest::qWait(300);
    if (!screenshot::GrabFrame(&dialog, file)) {
        std::fprintf(stderr, "cannot write %s\n", file.c_str());
        return 1;
    }
    std::printf("%s\n", file.c_str());
    return 0;
}
