#pragma once
// The value list of a graph view (the "APM" tab): a CListColor over the row table's adapter,
// on RGB(30, 30, 30) with lighter odd rows and white text, in "Microsoft YaHei UI" at 16 pixels
// (DejaVu Sans where that face is missing). Shows and forwards only. User-interface thread.
#include "CGraphListModel.h"
#include "ui/CListColor.h"

class CGraphList : public CListColor {
public:
    static constexpr COLORREF kBackground = 0x1E1E1E; // RGB(30, 30, 30)
    static constexpr int kControlId = 20001;

    CGraphList(QWidget* view, const CCellRowTable& rows);

    CGraphListModel& Model() { return *m_model; }
    const QFont& ListFont() const { return m_font; }
    // Column widths from the table, after its layout changed.
    void ApplyColumns(const CCellRowTable& rows);

protected:
    void showEvent(QShowEvent* event) override;

private:
    CGraphListModel* m_model;
    QFont m_font;
};
