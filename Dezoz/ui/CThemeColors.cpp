/*
 * Reads the button colour from the application palette at each call, so a changed theme shows at
 * the next one.
 */
#include "CThemeColors.h"

#include <QApplication>
#include <QPalette>

COLORREF CThemeColors::BarFace()
{
    return ToColorRef(QApplication::palette().color(QPalette::Active, QPalette::Button));
}
