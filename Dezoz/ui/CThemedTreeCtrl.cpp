/*
 * Sets up a single-column tree without a header; uniform row heights spare the view measuring
 * every row, so items should be equally high.
 */
#include "CThemedTreeCtrl.h"

CThemedTreeCtrl::CThemedTreeCtrl(QWidget* parent) : QTreeWidget(parent)
{
    setHeaderHidden(true);
    setColumnCount(1);
    setRootIsDecorated(true);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setMouseTracking(true);
}

CThemedTreeCtrl::~CThemedTreeCtrl() = default;
