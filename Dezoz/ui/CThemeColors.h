#pragma once
#include "ui/ColorRef.h"

// The process-wide colours the visual theme sets through the application's palette.
class CThemeColors {
public:
    // The face of bars and dialogs (59, 68, 83 with the dark blue theme).
    static COLORREF BarFace();
};
