#pragma once
#include "CStyleImageRenderer.h"
#include "CVisualStyle.h"

#include <QColor>

class QPainter;
class QStyleOption;
class QStyleOptionTab;
class QWidget;

// The theme's tab strips. The document tabs (the tab bar of a document area) are 3D tabs: the
// 3D image, cell 3 for the active tab and 0 for the others, one more under the mouse, on the
// bars' gradient, text in the table's active and inactive tab colours. Every other strip (the
// tabs of docked panes) is flat: slanted tabs from the flat image, cell 2 for the active or hot
// tab and 1 for the others, edged in the outer and inner border colours, on cell 0, text in the
// bars' text colour. Strips along the left or right side are the base style's. Each Draw returns
// false when it does not draw, so that the base style does. Used on the user-interface thread.
class CThemeTabDrawing {
public:
    // How far the label is moved left of where the base style puts it.
    static constexpr int kTextShift = 3;

    explicit CThemeTabDrawing(const CVisualStyle& style);

    // The strip behind the tabs of the tab bar `bar`.
    bool DrawStrip(const QStyleOption& option, QPainter& painter, const QWidget* bar) const;
    bool DrawShape(const QStyleOptionTab& tab, QPainter& painter, const QWidget* bar) const;
    // The label's colour for `tab`, or an invalid colour where the base style's stays.
    QColor TextColour(const QStyleOptionTab& tab, const QWidget* bar) const;

    static bool IsDocumentStrip(const QWidget* bar);

    // The cells for a tab in `state` (QStyle::State bits).
    static int Cell3D(int state);
    static int CellFlat(int state);

private:
    bool DrawFlat(const QStyleOptionTab& tab, QPainter& painter, bool top) const;

    const CVisualStyle& m_style;
    CStyleImageRenderer m_3d;
    CStyleImageRenderer m_3dTop;
    CStyleImageRenderer m_flat;
    CStyleImageRenderer m_flatTop;
};
