/*
 * Sets up the table view's colours and font and connects it to a CGraphListModel that reads the
 * caller's row table. The table is held by reference, so it must outlive the list.
 */
#include "CGraphList.h"

#include "ui/ColorRef.h"

#include <QHeaderView>

CGraphList::CGraphList(QWidget* view, const CCellRowTable& rows)
    : CListColor(view), m_model(new CGraphListModel(rows, kBackground, this))
{
    setModel(m_model);
    setProperty("controlId", kControlId);
    // The style sheet below selects by this name, so the two must change together. Its rgb(30, 30,
    // 30) likewise repeats kBackground, where 0x1E is 30.
    setObjectName(QStringLiteral("GraphList"));
    QPalette colours = palette();
    colours.setColor(QPalette::Base, ToQColor(kBackground));
    colours.setColor(QPalette::Window, ToQColor(kBackground));
    colours.setColor(QPalette::Text, Qt::white);
    setPalette(colours);
    setStyleSheet(QStringLiteral("QTableView#GraphList { background-color: rgb(30, 30, 30); color: white; }"));
    m_font.setFamilies({QStringLiteral("Microsoft YaHei UI"), QStringLiteral("DejaVu Sans")});
    m_font.setPixelSize(16);
}

void CGraphList::ApplyColumns(const CCellRowTable& rows)
{
    for (int column = 0; column < rows.ColumnCount(); ++column)
        setColumnWidth(column, rows.Columns()[column].width);
}

// The constructor just prepares m_font; it is applied here on every show, and by the grid after a
// layout change.
void CGraphList::showEvent(QShowEvent* event)
{
    CListColor::showEvent(event);
    ApplyListFont(parentWidget(), &m_font);
}
