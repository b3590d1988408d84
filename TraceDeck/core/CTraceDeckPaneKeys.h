#pragma once
#include <string>

class CXMLAdapter;

// The saved state of the log viewer's three docking panes, in the configuration's section
// "TraceDeck": "Pane" (the decoded text pane), "Pane1" (the structure pane) and "Pane2" (the
// NVM file pane), each with W (int, 200), Visible and AutoHide (bool, false). A width of 100
// or less is never written, so a pane squeezed away keeps its previous width.
// Threading: the user-interface thread (the store has its own lock).
class CTraceDeckPaneKeys {
public:
    static constexpr int kPaneCount = 3;
    static constexpr int kDefaultWidth = 200;
    static constexpr int kMinSavedWidth = 101;

    struct State {
        int width = kDefaultWidth;
        bool visible = false;
        bool autoHide = false;
        // Either key saved true brings the pane back shown, in auto-hide mode.
        bool ShownAutoHidden() const { return visible || autoHide; }
    };

    // "TraceDeck\Pane", "TraceDeck\Pane1", "TraceDeck\Pane2".
    static std::string Group(int pane);
    static State Load(CXMLAdapter& config, int pane);
    static void Save(CXMLAdapter& config, int pane, const State& state);
};
