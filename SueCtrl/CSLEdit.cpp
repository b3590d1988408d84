/*
 * Carries one in-place edit from Start to the box's own deletion. Return, loss of focus and the
 * mouse leaving all meet in CommitEdit, which weighs the text against the one Start stored. Once
 * m_closed or m_cancelled is set, further commits do nothing.
 */
#include "CSLEdit.h"

#include "Sue/CSLTreeRows.h"

#include <QKeyEvent>

CSLEdit::CSLEdit(QWidget* parent) : QLineEdit(parent)
{
    setFrame(false);
    // Light text on the dark face of the themed dialogs.
    setStyleSheet("QLineEdit { color: rgb(245, 245, 245); background: rgb(59, 68, 83); }");
}

void CSLEdit::Start(const QString& text, int item, int column)
{
    m_start = text;
    m_item = item;
    m_column = column;
    setText(text);
}

void CSLEdit::CommitEdit()
{
    if (m_closed || m_cancelled)
        return;
    // No cell was given by Start, so there is nothing to report to.
    if (m_item == -1) {
        Close();
        return;
    }
    const QString typed = text();
    switch (CSLTreeRows::CommitOfEditBox(m_start.toStdString(), typed.toStdString())) {
    case CSLTreeRows::ECommit::StayOpen:
        return;
    case CSLTreeRows::ECommit::Notify:
        // Closed first: what the receiver does may move the focus, which commits again.
        Close();
        emit Committed(m_item, m_column, typed);
        return;
    case CSLTreeRows::ECommit::Close:
        Close();
        return;
    }
}

void CSLEdit::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        CommitEdit();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        m_cancelled = true;
        Close();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void CSLEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    CommitEdit();
}

void CSLEdit::leaveEvent(QEvent* event)
{
    QLineEdit::leaveEvent(event);
    if (!hasFocus() && !m_closed) {
        hide();
        CommitEdit();
    }
}

void CSLEdit::Close()
{
    // Set before hide(), which can take the focus away and so run CommitEdit again.
    m_closed = true;
    hide();
    // Close runs inside the box's own event handlers, so the object must outlive them.
    deleteLater();
}
