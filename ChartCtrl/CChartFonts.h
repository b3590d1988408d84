#pragma once
// Fonts the kit's users name by their Windows face ("Arial", "Calibri", "Tahoma"): the face
// when it is installed, else DejaVu Sans at the same size and weight.
#include <QColor>
#include <QFont>
#include <QString>

#include "core/ChartTypes.h"

class CChartFonts {
public:
    static constexpr const char* kFallback = "DejaVu Sans";

    static QFont Font(const QString& family, double pointSize, bool bold = false);
    static QColor Colour(ChartColor colour) { return QColor(ChartRed(colour), ChartGreen(colour), ChartBlue(colour)); }
};
