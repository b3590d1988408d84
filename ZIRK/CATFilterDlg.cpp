/*
 * Shows a device's log levels and sends changes to them without holding up the window. Reading and
 * applying follow the same path: the buttons go off, the request goes to the site's exchange with
 * a callback wrapped by m_answers, and the answer turns the buttons on again, has its messages
 * shown and refreshes the state text. The text itself comes from the exchange, not from the
 * answer. The lists merely fill the edits above them, and it is the edits that are sent.
 */
#include "CATFilterDlg.h"

#include "CLogLevelCommands.h"

#include "ui/CColorButton.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QVBoxLayout>

CATFilterDlg::CATFilterDlg(const CAtFilterSite& site, QWidget* parent) : CThemedDialog(parent), m_site(site)
{
    setWindowTitle(QStringLiteral("Log Filter"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setModal(false);

    m_ownerEdit = new QLineEdit(this);
    m_levelEdit = new QLineEdit(this);
    m_owners = new QListWidget(this);
    m_levels = new QListWidget(this);
    for (const char* owner : CLogLevelCommands::OwnerNames())
        m_owners->addItem(QString::fromLatin1(owner));
    for (const char* level : CLogLevelCommands::LevelNames())
        m_levels->addItem(QString::fromLatin1(level));
    m_usingOwner = new QCheckBox(QStringLiteral("Using OwnerId"), this);
    m_usingOwner->setChecked(true);
    m_ownerEdit->setText(QStringLiteral("HARDWARE"));
    m_levelEdit->setText(QStringLiteral("DEBUG"));
    m_state = new QPlainTextEdit(this);
    m_state->setReadOnly(true);
    m_state->setMinimumWidth(190);
    m_apply = new CColorButton(QStringLiteral("&Apply"), this);
    m_cancel = new CColorButton(QStringLiteral("&Cancel"), this);
    m_sync = new CColorButton(QStringLiteral("Sync State"), this);

    auto* lists = new QGridLayout;
    lists->addWidget(new QLabel(QStringLiteral("Owner:"), this), 0, 0);
    lists->addWidget(new QLabel(QStringLiteral("Level:"), this), 0, 1);
    lists->addWidget(m_ownerEdit, 1, 0);
    lists->addWidget(m_levelEdit, 1, 1);
    lists->addWidget(m_owners, 2, 0);
    lists->addWidget(m_levels, 2, 1);
    lists->addWidget(m_usingOwner, 3, 0, 1, 2);
    auto* state = new QVBoxLayout;
    state->addWidget(new QLabel(QStringLiteral("State:"), this));
    state->addWidget(m_state, 1);
    auto* top = new QHBoxLayout;
    top->addLayout(lists, 2);
    top->addLayout(state, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_sync);
    buttons->addStretch();
    buttons->addWidget(m_apply);
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(buttons);
    resize(520, 340);

    connect(m_apply, &QPushButton::clicked, this, [this] { OnApply(); });
    // Cancel just hides the dialog, so a running exchange goes on and the entered texts are still
    // there at the next showing.
    connect(m_cancel, &QPushButton::clicked, this, [this] { hide(); });
    connect(m_sync, &QPushButton::clicked, this, [this] { ReadAndShowState(); });
    connect(m_usingOwner, &QCheckBox::clicked, this, [this] { OnUsingOwnerId(); });
    // The link goes one way: choosing a row overwrites the edit, while typing a name leaves the
    // list's selection alone.
    connect(m_owners, &QListWidget::currentTextChanged, m_ownerEdit, &QLineEdit::setText);
    connect(m_levels, &QListWidget::currentTextChanged, m_levelEdit, &QLineEdit::setText);
}

CATFilterDlg::~CATFilterDlg()
{
    // The wrapped callbacks capture this and touch the widgets, so they are closed off first,
    // while the members still exist.
    m_answers.Close();
}

void CATFilterDlg::ReadAndShowState()
{
    SetBusy(true);
    m_site.exchange.ReadLevels(m_answers.Wrap([this](const CATFilterExchange::Answer& answer) {
        // The buttons come back before the messages are told, so the busy state does not last as
        // long as a message box stays open.
        SetBusy(false);
        m_site.Tell(answer);
        ShowState(answer.ok);
    }));
}

void CATFilterDlg::OnApply()
{
    SetBusy(true);
    // The owner's text is passed even when the box is unticked; the flag beside it tells the
    // exchange whether an owner is meant.
    m_site.exchange.ApplyLevel(m_levelEdit->text().toStdString(), m_ownerEdit->text().toStdString(),
                               m_usingOwner->isChecked(),
                               m_answers.Wrap([this](const CATFilterExchange::Answer& answer) {
                                   SetBusy(false);
                                   m_site.Tell(answer);
                                   // After a failed apply the earlier state text stays. A failed
                                   // read, by contrast, is shown as such.
                                   if (answer.ok)
                                       ShowState(true);
                               }));
}

void CATFilterDlg::OnUsingOwnerId()
{
    const bool on = m_usingOwner->isChecked();
    m_ownerEdit->setEnabled(on);
    m_owners->setEnabled(on);
}

void CATFilterDlg::ShowState(bool ok)
{
    m_state->setPlainText(QString::fromStdString(m_site.exchange.LevelStateText(ok)).replace(QStringLiteral("\r\n"),
                                                                                             QStringLiteral("\n")));
}

void CATFilterDlg::SetBusy(bool busy)
{
    m_busy = busy;
    // Cancel is left out, so the dialog can still be hidden during an exchange.
    for (CColorButton* button : {m_apply, m_sync})
        button->setEnabled(!busy);
}

