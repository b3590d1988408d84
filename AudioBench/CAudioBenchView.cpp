/*
 * Shows the captured messages in a plain dark table that fills the view. Column widths are stored
 * as percentages and turned into pixels from the viewport's width, both when they are set and on
 * each resize of the viewport.
 */
#include "CAudioBenchView.h"

#include "core/CListColumnRules.h"

#include <QEvent>
#include <QHeaderView>
#include <QVBoxLayout>

CAudioBenchView::CAudioBenchView(CDocument& doc) : m_doc(doc), m_list(new QTableView(this))
{
    m_list->setObjectName(QStringLiteral("AudioList"));
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setSortingEnabled(false);
    m_list->setShowGrid(false);
    m_list->setWordWrap(false);
    m_list->verticalHeader()->hide();
    m_list->verticalHeader()->setDefaultSectionSize(20);
    m_list->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_list->horizontalHeader()->setStretchLastSection(false);
    m_list->setStyleSheet(QStringLiteral("QTableView { background-color: rgb(30, 30, 30); color: white; }"));
    // The viewport is watched, not the view, because its width is the one the columns are measured
    // by.
    m_list->viewport()->installEventFilter(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list);
}

void CAudioBenchView::SetColumnPercents(std::vector<int> percents)
{
    // Kept for later resizes. Columns beyond the end of this list keep the width they have.
    m_percents = std::move(percents);
    ApplyColumnWidths();
}

void CAudioBenchView::ApplyColumnWidths()
{
    const int width = m_list->viewport()->width();
    for (size_t i = 0; i < m_percents.size(); ++i)
        m_list->setColumnWidth(static_cast<int>(i), CListColumnRules::ColumnWidth(m_percents[i], width));
}

bool CAudioBenchView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list->viewport() && event->type() == QEvent::Resize)
        ApplyColumnWidths();
    // The resize is only observed and still reaches the table.
    return QWidget::eventFilter(watched, event);
}
