/*
 * Asks for a message number and closes only once the text parses as one. The number is stored
 * before the base class accepts, so the caller can read Index() as soon as the dialog reports
 * acceptance.
 */
#include "CDlgGotoIndex.h"

#include "core/CTraceDeckController.h"
#include "core/INotifier.h"
#include "ui/CColorButton.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

CDlgGotoIndex::CDlgGotoIndex(INotifier& notifier, QWidget* parent)
    : CThemedDialog(parent), m_notifier(notifier), m_edit(new QLineEdit(this)),
      m_btnOK(new CColorButton(this))
{
    setWindowTitle(QStringLiteral("Go to index"));
    SetDark(true);
    auto* label = new QLabel(QStringLiteral("Message Index:"), this);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_edit->setObjectName(QStringLiteral("3031"));
    m_edit->setMinimumWidth(160);
    m_btnOK->setText(QStringLiteral("OK"));
    // Makes Enter in the edit field act as a click on OK.
    m_btnOK->setDefault(true);
    connect(m_btnOK, &QPushButton::clicked, this, &CDlgGotoIndex::accept);

    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(18, 22, 18, 14);
    layout->setHorizontalSpacing(8);
    layout->setVerticalSpacing(16);
    layout->addWidget(label, 0, 0);
    layout->addWidget(m_edit, 0, 1, 1, 2);
    layout->addWidget(m_btnOK, 1, 2, Qt::AlignRight);
    layout->setColumnStretch(1, 1);
    m_edit->setFocus();
}

void CDlgGotoIndex::accept()
{
    uint64_t number = 0;
    // Parsing goes into a local, so refused text leaves m_nIndex as it was. The text is then
    // selected, and the next typing replaces it.
    if (!CTraceDeckController::ParseMessageNumber(m_edit->text().toStdString(), number)) {
        m_notifier.ShowMessage(kRefusedText, "TraceDeck", INotifier::Warning);
        m_edit->setFocus();
        m_edit->selectAll();
        return;
    }
    m_nIndex = number;
    CThemedDialog::accept();
}
