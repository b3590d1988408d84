#pragma once
#include <QPixmap>

// The 16 x 16 device state icons of the status bar's device panes, drawn in code on a
// transparent background and made once, on first use. User-interface thread only.
class CDeviceStateImages {
public:
    enum State { Connected, Disconnected, Disabled };
    static constexpr int kSize = 16;

    static const QPixmap& Pixmap(State state);
};
