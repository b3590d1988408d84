/*
 * Builds a font, matching the face against the installed families without regard to case ("arial"
 * finds "Arial").
 */
#include "CChartFonts.h"

#include <QFontDatabase>

QFont CChartFonts::Font(const QString& family, double pointSize, bool bold)
{
    const bool installed = QFontDatabase::families().contains(family, Qt::CaseInsensitive);
    QFont font(installed ? family : QString::fromLatin1(kFallback));
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    return font;
}
