/*
 * Asks for one line of text in a modal dialog. The text travels from m_strDescription into the
 * edit when the dialog is shown and back when it is accepted, and Ask copies it to the caller only
 * then.
 */
#include "CDlgAddBookmark.h"

#include "ui/CColorButton.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

CDlgAddBookmark::CDlgAddBookmark(QWidget* parent)
    : CThemedDialog(parent), m_edit(new QLineEdit(this)), m_btnOK(new CColorButton(QStringLiteral("OK"), this))
{
    setWindowTitle(QStringLiteral("Dialog"));
    SetDark(true);
    auto* label = new QLabel(QStringLiteral("Insert Bookmark Name/Description:"), this);
    m_edit->setObjectName(QStringLiteral("3054"));
    m_edit->setMinimumWidth(300);
    m_btnOK->setDefault(true);
    connect(m_btnOK, &QPushButton::clicked, this, &CDlgAddBookmark::accept);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 12);
    layout->setSpacing(10);
    layout->addWidget(label);
    layout->addWidget(m_edit);
    layout->addWidget(m_btnOK, 0, Qt::AlignRight);
}

void CDlgAddBookmark::showEvent(QShowEvent* event)
{
    CThemedDialog::showEvent(event);
    // Loaded at showing, not in the constructor, because callers preset the member after
    // construction.
    m_edit->setText(QString::fromStdString(m_strDescription));
    m_edit->selectAll();
    m_edit->setFocus();
}

void CDlgAddBookmark::accept()
{
    // Stored before the base class ends the dialog, so it is there when exec returns; an empty
    // text is accepted too.
    m_strDescription = m_edit->text().toStdString();
    CThemedDialog::accept();
}

bool CDlgAddBookmark::Ask(QWidget* parent, std::string& description)
{
    CDlgAddBookmark dialog(parent);
    dialog.m_strDescription = description;
    if (dialog.exec() != QDialog::Accepted)
        return false;
    description = dialog.m_strDescription;
    return true;
}
