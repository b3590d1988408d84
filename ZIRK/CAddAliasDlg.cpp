/*
 * Lets the user edit the workstation's alias. The constructor loads the stored text into the edit,
 * and OnOK stores the new one, sends it on for the title and closes the dialog. Cancel goes
 * straight to reject, so nothing is written.
 */
#include "CAddAliasDlg.h"

#include "IMainFrameMessages.h"

#include "core/CXMLAdapter.h"
#include "ui/CColorButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>

CAddAliasDlg::CAddAliasDlg(QWidget* parent) : CThemedDialog(parent)
{
    setWindowTitle(QStringLiteral("Alias"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    auto* label = new QLabel(QStringLiteral("Alias:"), this);
    m_alias = new QLineEdit(this);
    // The limit counts UTF-16 units of the edit's text, so the UTF-8 string stored later can be
    // longer than 200 bytes.
    m_alias->setMaxLength(kMaxLength);
    m_alias->setMinimumWidth(260);
    label->setBuddy(m_alias);
    m_ok = new CColorButton(QStringLiteral("OK"), this);
    m_ok->setDefault(true);
    m_cancel = new CColorButton(QStringLiteral("Cancel"), this);

    auto* row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(m_alias, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addLayout(buttons);

    connect(m_ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

    m_alias->setText(QString::fromStdString(CXMLAdapter::Instance().GetText("Common\\AliasName", "")));
}

CAddAliasDlg::~CAddAliasDlg() = default;

void CAddAliasDlg::OnOK()
{
    // The replacement is made on this copy before it is used, so the configuration and the title
    // get the same text: "A<tab>B" becomes "A|B" in both.
    std::string alias = m_alias->text().toStdString();
    // Tabs are stored and shown as "|".
    std::replace(alias.begin(), alias.end(), '\t', '|');
    CXMLAdapter& config = CXMLAdapter::Instance();
    config.SetText("Common\\AliasName", alias);
    config.FlushLater();
    IMainFrameMessages::SendTitleSuffix(parentWidget(), alias);
    accept();
}
