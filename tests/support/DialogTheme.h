#pragma once
// The main window's visual theme, installed as the main program installs it at start, for
// screenshot programs that show windows without the main window: a module's windows are seen
// in the application's theme. Needs the main program's library (ZIRKMain).
#include "CBlueThemePalette.h"
#include "CStyleResources.h"
#include "CVisualStyleTable.h"

#include <QGuiApplication>
#include <QScreen>

namespace screenshot {

class DialogTheme {
public:
    DialogTheme() : m_style(m_resources)
    {
        m_style.SelectStyle();
        const int depth = QGuiApplication::primaryScreen()->depth();
        m_style.OnUpdateSystemColors(depth);
        CBlueThemePalette::Install(m_style.Style(), m_style.StyleImagesUsable(depth));
    }

private:
    CStyleResources m_resources;
    CVisualStyleTable m_style;
};

} // namespace screenshot
