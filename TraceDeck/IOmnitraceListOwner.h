#pragma once
#include "core/CListColumn.h"

#include <QPoint>

#include <cstdint>
#include <string>
#include <vector>

// What the log list tells the frame that owns it. User-interface thread.
class IOmnitraceListOwner {
public:
    virtual ~IOmnitraceListOwner() = default;
    // The header after a drag or a shown or hidden column: the frame rebuilds and saves its
    // column set from it.
    virtual void OnHeaderChanged(const std::vector<HeaderItem>& header) = 0;
    // A left click on a cell: the clicked column's header text and the row.
    virtual void OnCellClicked(const std::string& columnText, int row) = 0;
    // A double click: other modules are to show the same message (IMC 6032), when the view
    // is offline or the capture is not running.
    virtual void OnShowMessage(uint64_t messageNo) = 0;
    // A right click: the viewer's context menu (menu 308) at the global point.
    virtual void OnContextMenu(const QPoint& globalPos, int row) = 0;
};
