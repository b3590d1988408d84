#pragma once

// The dark blue colours of bars, dialogs and text, given to the whole application.
class CBlueThemePalette {
public:
    static void Install();
};
