/*
 * Maps a pane number to its configuration section and moves the pane's width and two flags between
 * that section and a State.
 */
#include "CTraceDeckPaneKeys.h"

#include "core/CXMLAdapter.h"

std::string CTraceDeckPaneKeys::Group(int pane)
{
    return pane == 0 ? std::string("TraceDeck\\Pane") : "TraceDeck\\Pane" + std::to_string(pane);
}

CTraceDeckPaneKeys::State CTraceDeckPaneKeys::Load(CXMLAdapter& config, int pane)
{
    const std::string group = Group(pane);
    State state;
    state.width = config.GetInt(group + "\\W", kDefaultWidth);
    state.visible = config.GetBool(group + "\\Visible", false);
    state.autoHide = config.GetBool(group + "\\AutoHide", false);
    return state;
}

void CTraceDeckPaneKeys::Save(CXMLAdapter& config, int pane, const State& state)
{
    const std::string group = Group(pane);
    // Only the width is conditional: at 100 the flags below are still stored, and the next Load
    // returns the earlier W.
    if (state.width >= kMinSavedWidth)
        config.SetInt(group + "\\W", state.width);
    config.SetBool(group + "\\Visible", state.visible);
    config.SetBool(group + "\\AutoHide", state.autoHide);
}
