/*
 * Turns the style table into the application's style, palette and style sheet. Install chooses
 * between the themed style and plain Fusion, then sets a palette that starts from fixed dark blue
 * colours and takes over those the table defines. A colour missing from the table therefore falls
 * back by itself, without a check at each place of use.
 */
#include "CBlueThemePalette.h"

#include "CThemeStyleSheet.h"
#include "CVisualManagerBlueTheme.h"

#include "ui/CColorButton.h"
#include "ui/CThemedDialog.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>

namespace {

// The disabled group is left out, so it keeps the colours QPalette derived from the two given to
// its constructor.
constexpr QPalette::ColorGroup kGroups[] = {QPalette::Active, QPalette::Inactive};

// An unset colour leaves the role as it was, which is how the fallback shows through in FromStyle.
void Set(QPalette& palette, QPalette::ColorRole role, const StyleColor& color)
{
    if (!color)
        return;
    for (auto group : kGroups)
        palette.setColor(group, role, QColor(color->r, color->g, color->b));
}

} // namespace

QPalette CBlueThemePalette::Fallback()
{
    const QColor barFace = ToQColor(CThemedDialog::kDarkBrushColor);
    const QColor text = ToQColor(CThemedDialog::kTextColor);
    QPalette palette(barFace, barFace);
    for (auto group : kGroups) {
        palette.setColor(group, QPalette::WindowText, text);
        palette.setColor(group, QPalette::ButtonText, text);
        palette.setColor(group, QPalette::Text, text);
        palette.setColor(group, QPalette::Base, ToQColor(CColorButton::kHotColor));
        palette.setColor(group, QPalette::AlternateBase, ToQColor(CColorButton::kFocusColor));
        palette.setColor(group, QPalette::Highlight, ToQColor(CThemedDialog::kLightBrushColor));
        palette.setColor(group, QPalette::HighlightedText, text);
    }
    return palette;
}

QPalette CBlueThemePalette::FromStyle(const CVisualStyle& style)
{
    QPalette palette = Fallback();
    const CVisualStyle::Globals& g = style.globals;
    Set(palette, QPalette::Window, g.BarFace);
    Set(palette, QPalette::Button, g.BarFace);
    Set(palette, QPalette::WindowText, g.BarText);
    Set(palette, QPalette::ButtonText, g.BarText);
    Set(palette, QPalette::Light, g.BarLight);
    Set(palette, QPalette::Midlight, g.BarLight);
    Set(palette, QPalette::Mid, g.BarShadow);
    Set(palette, QPalette::Dark, g.BarDkShadow);
    Set(palette, QPalette::Highlight, g.Highlight);
    Set(palette, QPalette::HighlightedText, g.HighlightText);
    Set(palette, QPalette::ToolTipBase, style.toolTip.ColorFill);
    Set(palette, QPalette::ToolTipText, style.toolTip.ColorText);
    return palette;
}

QBrush CBlueThemePalette::DocumentArea(const CVisualStyle& style, const QBrush& base)
{
    // The table's colour is optional; without one the caller's own brush is handed back unchanged.
    const StyleColor& area = style.mainWnd.MainClientArea;
    return area ? QBrush(QColor(area->r, area->g, area->b)) : base;
}

void CBlueThemePalette::Install(const CVisualStyle& style, bool imagesUsable)
{
    // Images count only with a loaded table, so the style sheet is never told of drawn parts when
    // plain Fusion is in use.
    const bool drawn = style.loaded && imagesUsable;
    // QApplication takes ownership of the style it is given, so neither object is deleted here. If
    // Fusion cannot be created, the current style stays.
    if (style.loaded)
        QApplication::setStyle(new CVisualManagerBlueTheme(style, imagesUsable));
    else if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(fusion);
    QApplication::setPalette(style.loaded ? FromStyle(style) : Fallback());
    qApp->setStyleSheet(QString::fromStdString(CThemeStyleSheet::Make(style, drawn)));
}
