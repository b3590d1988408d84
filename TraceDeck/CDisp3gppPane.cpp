/*
 * Shows text handed in by the caller in a read-only edit inside a dock, and offers selecting and
 * copying through a menu of its own. The menu's Copy state is refreshed from the selection just
 * before each opening.
 */
#include "CDisp3gppPane.h"

#include "COmnitraceListCtrl.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QTextEdit>

CDisp3gppPane::CDisp3gppPane(QWidget* parent)
    : QDockWidget(QStringLiteral("ASN1/NAS"), parent), m_edit(new QTextEdit(this)), m_menu(new QMenu(this))
{
    setObjectName(QStringLiteral("ASN1/NAS"));
    m_edit->setReadOnly(true);
    m_edit->setAcceptRichText(false);
    m_edit->setLineWrapMode(QTextEdit::NoWrap);
    // With this policy the edit leaves the context menu event to its parent, so it arrives in
    // contextMenuEvent instead of opening Qt's standard menu.
    m_edit->setContextMenuPolicy(Qt::NoContextMenu);
    QPalette colours = m_edit->palette();
    colours.setColor(QPalette::Base, ToQColor(COmnitraceListCtrl::kBackColor));
    colours.setColor(QPalette::Text, Qt::white);
    m_edit->setPalette(colours);
    setWidget(m_edit);

    connect(m_menu->addAction(QStringLiteral("Select &All")), &QAction::triggered, m_edit, &QTextEdit::selectAll);
    m_copy = m_menu->addAction(QStringLiteral("&Copy"));
    connect(m_copy, &QAction::triggered, m_edit, &QTextEdit::copy);
}

std::string CDisp3gppPane::MessageText(uint64_t messageNo, const std::string& decoded)
{
    return "Index:" + std::to_string(messageNo) + "\n" + decoded;
}

void CDisp3gppPane::SetText(const std::string& text)
{
    // Set as plain text, so markup characters in a message appear literally.
    m_edit->setPlainText(QString::fromStdString(text));
}

std::string CDisp3gppPane::Text() const
{
    return m_edit->toPlainText().toStdString();
}

void CDisp3gppPane::SetPaneFont(const QFont& font)
{
    m_edit->setFont(font);
    m_edit->document()->setDefaultFont(font);
    m_edit->setTextColor(Qt::white);
}

void CDisp3gppPane::PrepareContextMenu()
{
    m_hasSelection = m_edit->textCursor().hasSelection();
    m_copy->setEnabled(m_hasSelection);
}

void CDisp3gppPane::contextMenuEvent(QContextMenuEvent* event)
{
    if (!hasFocus())
        m_edit->setFocus();
    PrepareContextMenu();
    // popup returns at once, so Copy must be enabled or disabled before it.
    m_menu->popup(event->globalPos());
}
