// The graphic equaliser in the main program's theme, drawn by a real X server and saved for
// review: the RX bands of WB/Headset 4pole, a gentle lift round 1 kHz and a cut above 5 kHz,
// band 3 at 0 (shown as -60).
#include "CEqualizerDlg.h"
#include "RecordedBoxes.h"

#include "DialogTheme.h"
#include "WindowGrab.h"

#include <QApplication>
#include <QTest>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: audiobench_equaliser_screenshot <folder>\n");
        return 2;
    }
    const std::string file = std::string(argv[1]) + "/audio-equaliser.png";
    QApplication app(argc, argv);
    screenshot::DialogTheme theme;

    std::vector<uint16_t> gains;
    for (int i = 0; i < 32; ++i) {
        const double db = i < 20 ? 6.0 * std::sin(i * 3.14159 / 20.0) : -3.0 * (i - 19);
        gains.push_back(static_cast<uint16_t>(16384.0 * std::pow(10.0, db / 20.0)));
    }
    gains[3] = 0;
    audiotest::RecordedBoxes boxes;
    CEqualizerDlg dialog(boxes);
    dialog.SetBands(gains);
    dialog.SetHighestFrequency(8000);
    dialog.SetTitle("Headset 4pole/WB/RX");
    dialog.move(40, 40);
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
