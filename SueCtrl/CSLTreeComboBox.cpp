/*
 * Offers a cell's choices in a drop-down list and reports the outcome through Committed.
 * FillChoices stores the cell and opens the list; a pick, Return and Escape then go through
 * CommitEdit, while loss of focus closes the box without a signal. Escape reports item -1 in place
 * of the cell.
 */
#include "CSLTreeComboBox.h"

#include <QAbstractItemView>
#include <QKeyEvent>

CSLTreeComboBox::CSLTreeComboBox(QWidget* parent) : QComboBox(parent)
{
    setStyleSheet("QComboBox, QComboBox QAbstractItemView { color: rgb(245, 245, 245); "
                  "background: rgb(119, 138, 169); selection-background-color: rgb(0, 120, 210); }");
    // Escape in the open list reaches the list, not the box.
    view()->installEventFilter(this);
    connect(this, &QComboBox::activated, this, [this] {
        CommitEdit(true);
        m_done = true;
    });
}

void CSLTreeComboBox::FillChoices(const QStringList& choices, const QString& current, int item, int column)
{
    m_item = item;
    m_column = column;
    addItems(choices);
    // Every entry starts with an empty text, so an empty value is kept from matching the first
    // one. Otherwise the first entry that begins with the value wins.
    const int match = current.isEmpty() ? -1 : findText(current, Qt::MatchStartsWith);
    if (match >= 0)
        setCurrentIndex(match);
    showPopup();
}

void CSLTreeComboBox::CommitEdit(bool accept)
{
    const QString text = currentText();
    if (!m_done)
        emit Committed(accept ? m_item : -1, m_column, text);
    if (accept)
        Close();
}

void CSLTreeComboBox::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        CommitEdit(true);
    else if (event->key() == Qt::Key_Escape)
        CommitEdit(false);
    // After Return the box is closed and the base class no longer gets the key.
    if (!m_closed)
        QComboBox::keyPressEvent(event);
}

bool CSLTreeComboBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == view() && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
        CommitEdit(false);
    return QComboBox::eventFilter(watched, event);
}

void CSLTreeComboBox::focusOutEvent(QFocusEvent* event)
{
    QComboBox::focusOutEvent(event);
    // While the list is down it has the focus: that is no loss.
    if (event->reason() != Qt::PopupFocusReason && !view()->isVisible())
        Close();
}

void CSLTreeComboBox::Close()
{
    if (m_closed)
        return;
    // Set before hiding, which can bring a focus loss and call Close again.
    m_closed = true;
    hidePopup();
    hide();
    deleteLater();
}
