/*
 * Puts the structure rows' model under the tree-style list, sets the column widths and replaces
 * Qt's tooltip handling with a wrapped tip taken from the row under the mouse.
 */
#include "CSueTreeCtrl.h"

#include "Sue/CSueTreeRows.h"
#include "ui/CTipText.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QToolTip>

namespace {

const int kColumnWidths[CSLTreeRows::kColumns] = {200, 150, 100, 100};

} // namespace

CSueTreeCtrl::CSueTreeCtrl(CSueTreeRows& rows, QWidget* parent) : CSLTreeCtrl(rows, parent), m_rows(rows), m_model(rows)
{
    // The header has no sections to resize until the model is set.
    setModel(&m_model);
    header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header()->setStretchLastSection(false);
    for (int column = 0; column < CSLTreeRows::kColumns; ++column)
        header()->resizeSection(column, kColumnWidths[column]);
}

CSueTreeCtrl::~CSueTreeCtrl()
{
    // The base view is destroyed after the m_model member, so it lets go of the model here.
    setModel(nullptr);
}

QString CSueTreeCtrl::TipAt(int index) const
{
    const std::string tip = m_rows.TipText(index);
    if (tip.empty())
        return {};
    return CTipText::Wrap(QString::fromStdString(tip), QFontMetrics(QToolTip::font()), kTipWidth);
}

bool CSueTreeCtrl::viewportEvent(QEvent* event)
{
    if (event->type() != QEvent::ToolTip)
        return CSLTreeCtrl::viewportEvent(event);
    auto* help = static_cast<QHelpEvent*>(event);
    const QModelIndex index = indexAt(help->pos());
    const QString tip = index.isValid() ? TipAt(index.row()) : QString();
    if (tip.isEmpty()) {
        // Takes away the tip of a row the mouse has just left.
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    QToolTip::showText(help->globalPos(), tip, viewport(), visualRect(index), kTipMilliseconds);
    return true;
}
