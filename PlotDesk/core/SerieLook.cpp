/*
 * Copies from a series definition just the settings its type draws with, so settings of the other
 * types keep the defaults of the struct.
 */
#include "SerieLook.h"

SerieLook SerieLook::Of(const SerieConfig& config)
{
    SerieLook look;
    look.type = config.type;
    look.colour = config.color;
    switch (config.type) {
    case SERIE_POINTS:
        look.shape = config.pointShape;
        look.markerWidth = config.pointWidth;
        look.markerHeight = config.pointHeight;
        break;
    case SERIE_LINE:
        look.lineWidth = config.lineWidth;
        look.smooth = config.flag;
        break;
    case SERIE_BAR:
        look.barWidth = config.barParam;
        look.borderWidth = 1;
        look.borderColour = config.color >> 1;
        break;
    case SERIE_POINTS_LINE:
        look.shape = config.pointShape;
        look.markerWidth = config.pointWidth;
        look.markerHeight = config.pointHeight;
        look.lineWidth = config.lineWidth;
        look.smooth = config.flag;
        break;
    case SERIE_VERTICAL_LINE:
        look.lineWidth = config.lineWidth; // its flag is not used
        break;
    // A number outside the known types is no error: type and colour are taken over, and the
    // defaults stay, such as 5 by 5 markers.
    default:
        break;
    }
    return look;
}
