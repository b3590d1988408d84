#pragma once
#include <QIcon>

// The 16 x 15 button images of the main window's toolbars, drawn in code.
class CToolbarImages {
public:
    enum Image {
        OpenFolder,
        Archive,
        DatabaseUnknown, // database state not yet known
        FilterPlus,
        DatabaseMatched, // database with arrows
        DatabaseUnmatched, // database with a red cross
        Plug,
    };
    static constexpr int kWidth = 16;
    static constexpr int kHeight = 15;

    static QIcon Icon(Image image);
};
