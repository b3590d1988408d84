/*
 * Edits one list cell through a drop-down that opens as soon as it is filled. Choosing an entry,
 * Enter and Escape all end in EndEdit, while losing the focus takes a quieter way out; m_reported
 * lets just the first of these endings count.
 */
#include "CCellComboBox.h"

#include "ui/ColorRef.h"

#include <QAbstractItemView>
#include <QKeyEvent>

CCellComboBox::CCellComboBox(QWidget* parent) : QComboBox(parent)
{
    setObjectName(QStringLiteral("CellComboBox"));
    setStyleSheet(QStringLiteral("QComboBox { background: %1; color: #F5F5F5; }").arg(ToQColor(kBrushColor).name()));
    // While the list is open its view receives the keys, so Escape has to be caught there as well.
    view()->installEventFilter(this);
    connect(this, qOverload<int>(&QComboBox::activated), this, [this] {
        EndEdit(true);
    });
}

CCellComboBox::~CCellComboBox() = default;

void CCellComboBox::Fill(const QStringList& choices, const QString& current, int row)
{
    m_filling = true;
    m_row = row;
    m_column = kColumn;
    addItems(choices);
    // The first match wins: "de" picks "DEBUG". An empty text matches the first entry, which is
    // also the one left selected when nothing matches.
    for (int i = 0; i < count(); ++i)
        if (itemText(i).startsWith(current, Qt::CaseInsensitive)) {
            setCurrentIndex(i);
            break;
        }
    m_filling = false;
    setFocus();
    showPopup();
}

bool CCellComboBox::eventFilter(QObject* watched, QEvent* event)
{
    // Escape in the open list cancels the edit, not only the list.
    if (watched == view() && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        hidePopup();
        EndEdit(false);
        return true;
    }
    return QComboBox::eventFilter(watched, event);
}

void CCellComboBox::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        EndEdit(false);
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        EndEdit(true);
        return;
    }
    QComboBox::keyPressEvent(event);
}

void CCellComboBox::focusOutEvent(QFocusEvent* event)
{
    QComboBox::focusOutEvent(event);
    // The open list takes the focus from the box; only a focus gone elsewhere ends the edit.
    if (!view()->isVisible() && !m_reported) {
        m_reported = true;
        hide();
        deleteLater();
    }
}

void CCellComboBox::EndEdit(bool accepted)
{
    if (m_reported || m_filling)
        return;
    // Set before the signal and hide(), because either can take the focus away and so start a
    // second ending.
    m_reported = true;
    const QString text = currentText();
    emit EditEnded(accepted ? m_row : -1, m_column, text);
    hide();
    // Deletion is deferred, since this runs inside the box's own event handlers.
    deleteLater();
}
