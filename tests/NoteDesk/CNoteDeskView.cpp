#include "CNoteDeskView.h"

#include "core/CNoteBook.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

CNoteDeskView::CNoteDeskView(CDocument&, CNoteBook& notes)
    : m_notes(notes), m_list(new QListWidget(this)), m_entry(new QLineEdit(this)), m_hint(new QLabel(this))
{
    setObjectName(QStringLiteral("NoteDeskView"));
    m_entry->setPlaceholderText(QStringLiteral("Type a note and press Return"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addWidget(m_entry);
    layout->addWidget(m_hint);
    connect(m_entry, &QLineEdit::returnPressed, this, [this] { AddNote(); });
    ShowNotes();
}

void CNoteDeskView::AddNote()
{
    if (!m_notes.Add(m_entry->text().toStdString())) {
        m_hint->setText(QStringLiteral("A blank note is not kept."));
        return;
    }
    m_entry->clear();
    m_hint->clear();
    ShowNotes();
}

void CNoteDeskView::ShowNotes()
{
    m_list->clear();
    for (const std::string& note : m_notes.Notes())
        m_list->addItem(QString::fromStdString(note));
    m_list->scrollToBottom();
}
