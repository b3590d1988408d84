/*
 * Builds a dock widget around one read-only text box and gives it a popup menu that works on the
 * box's selection. Text and font pass straight through to the box. A right click reaches the pane
 * rather than the box, and the pane updates the copy action before it shows the menu.
 */
#include "CAsn1NasPane.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QTextEdit>

CAsn1NasPane::CAsn1NasPane(COLORREF background, QWidget* parent)
    : QDockWidget(QStringLiteral("ASN1/NAS"), parent), m_edit(new QTextEdit(this)), m_menu(new QMenu(this))
{
    setObjectName(QStringLiteral("ASN1/NAS"));
    setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    m_edit->setReadOnly(true);
    m_edit->setAcceptRichText(false);
    m_edit->setLineWrapMode(QTextEdit::NoWrap);
    // With its own menu off, the box leaves the right click to its parent, so the pane's
    // contextMenuEvent runs.
    m_edit->setContextMenuPolicy(Qt::NoContextMenu);
    QPalette colours = m_edit->palette();
    colours.setColor(QPalette::Base, ToQColor(background));
    colours.setColor(QPalette::Text, Qt::white);
    m_edit->setPalette(colours);
    setWidget(m_edit);

    connect(m_menu->addAction(QStringLiteral("Select &All")), &QAction::triggered, m_edit, &QTextEdit::selectAll);
    m_copy = m_menu->addAction(QStringLiteral("&Copy"));
    connect(m_copy, &QAction::triggered, m_edit, &QTextEdit::copy);
}

void CAsn1NasPane::SetText(const std::string& text)
{
    m_edit->setPlainText(QString::fromStdString(text));
}

std::string CAsn1NasPane::Text() const
{
    return m_edit->toPlainText().toStdString();
}

void CAsn1NasPane::SetPaneFont(const QFont& font)
{
    m_edit->setFont(font);
    m_edit->document()->setDefaultFont(font);
    m_edit->setTextColor(Qt::white);
}

void CAsn1NasPane::PrepareContextMenu()
{
    m_copy->setEnabled(m_edit->textCursor().hasSelection());
}

void CAsn1NasPane::contextMenuEvent(QContextMenuEvent* event)
{
    m_edit->setFocus();
    PrepareContextMenu();
    m_menu->popup(event->globalPos());
}
