#pragma once
#include <QPixmap>

// The two result images of the version check, drawn in code: a green disc with a tick when
// the device's and the installed versions are equal, an amber disc with an exclamation mark
// when they differ. User-interface thread only.
class CCheckVerIcons {
public:
    static constexpr int kSize = 32;

    static QPixmap Equal(qreal pixelRatio = 1.0);
    static QPixmap Differ(qreal pixelRatio = 1.0);
};
