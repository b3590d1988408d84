/*
 * Shows one text at a time in a dockable, read-only editor and offers selecting and copying it.
 * SetText replaces the whole content. A right click reaches contextMenuEvent, which brings Copy's
 * state up to date and then opens the menu built once in the constructor, whose actions are
 * connected straight to the editor's own slots.
 */
#include "CDispInfoPane.h"

#include "CCallflowList.h"
#include "ui/ColorRef.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QTextEdit>

CDispInfoPane::CDispInfoPane(QWidget* parent)
    : QDockWidget(QStringLiteral("ASN1/NAS"), parent), m_edit(new QTextEdit(this)), m_menu(new QMenu(this))
{
    setObjectName(QStringLiteral("ASN1/NAS"));
    setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    m_edit->setReadOnly(true);
    m_edit->setAcceptRichText(false);
    m_edit->setLineWrapMode(QTextEdit::NoWrap);
    // The editor leaves right clicks alone, so they travel up to this pane's contextMenuEvent
    // instead of opening the editor's standard menu.
    m_edit->setContextMenuPolicy(Qt::NoContextMenu);
    QPalette colours = m_edit->palette();
    colours.setColor(QPalette::Base, ToQColor(CCallflowList::kBackColor));
    colours.setColor(QPalette::Text, Qt::white);
    m_edit->setPalette(colours);
    setWidget(m_edit);

    QAction* all = m_menu->addAction(QStringLiteral("Select &All"));
    all->setData(static_cast<int>(SelectAll));
    connect(all, &QAction::triggered, m_edit, &QTextEdit::selectAll);
    m_copy = m_menu->addAction(QStringLiteral("&Copy"));
    m_copy->setData(static_cast<int>(Copy));
    connect(m_copy, &QAction::triggered, m_edit, &QTextEdit::copy);
}

void CDispInfoPane::SetText(const std::string& text)
{
    // Set as plain text, so angle brackets in a message show as they are; the old selection goes
    // with the old content.
    m_edit->setPlainText(QString::fromStdString(text));
}

std::string CDispInfoPane::Text() const
{
    return m_edit->toPlainText().toStdString();
}

void CDispInfoPane::SetPaneFont(const QFont& font)
{
    m_edit->setFont(font);
    m_edit->document()->setDefaultFont(font);
}

bool CDispInfoPane::HasSelection() const
{
    return m_edit->textCursor().hasSelection();
}

void CDispInfoPane::PrepareContextMenu()
{
    m_copy->setEnabled(HasSelection());
}

void CDispInfoPane::contextMenuEvent(QContextMenuEvent* event)
{
    m_edit->setFocus();
    PrepareContextMenu();
    // popup returns at once, so Copy's state has to be settled before this call.
    m_menu->popup(event->globalPos());
}
