#include "CBlueThemePalette.h"

#include "ui/CColorButton.h"
#include "ui/CThemedDialog.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

void CBlueThemePalette::Install()
{
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(fusion);

    const QColor barFace = ToQColor(CThemedDialog::kDarkBrushColor);
    const QColor text = ToQColor(CThemedDialog::kTextColor);
    QPalette palette(barFace, barFace);
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::WindowText, text);
        palette.setColor(group, QPalette::ButtonText, text);
        palette.setColor(group, QPalette::Text, text);
        palette.setColor(group, QPalette::Base, ToQColor(CColorButton::kHotColor));
        palette.setColor(group, QPalette::AlternateBase, ToQColor(CColorButton::kFocusColor));
        palette.setColor(group, QPalette::Highlight, ToQColor(CThemedDialog::kLightBrushColor));
        palette.setColor(group, QPalette::HighlightedText, text);
    }
    QApplication::setPalette(palette);
}
