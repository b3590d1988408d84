/*
 * Lets the user choose how raw PCM data is to be read and stores the choice in the caller's
 * record. The constructor builds the controls and then fills them from the record; from there on
 * the record is left alone until OK. accept gathers the controls into a Choice, and PcmFormatRule
 * decides whether it is stored or refused with a text.
 */
#include "CPcmFormatDlg.h"

#include "core/CPCMTarget.h"
#include "core/INotifier.h"
#include "core/PcmFormatRule.h"
#include "ui/CColorButton.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Adds the button to the box's layout, so the box must already have one, as those from Group do.
QRadioButton* Radio(const char* text, const char* name, QWidget* group)
{
    auto* button = new QRadioButton(QString::fromUtf8(text), group);
    button->setObjectName(QString::fromUtf8(name));
    group->layout()->addWidget(button);
    return button;
}

// The box is made without a parent; the dialog becomes its owner through the row's layout.
QGroupBox* Group(const char* title, QHBoxLayout* row)
{
    auto* group = new QGroupBox(QString::fromUtf8(title));
    auto* layout = new QVBoxLayout(group);
    layout->setAlignment(Qt::AlignTop);
    row->addWidget(group);
    return group;
}

} // namespace

CPcmFormatDlg::CPcmFormatDlg(CPCMTarget& target, INotifier& notifier, QWidget* parent)
    : CThemedDialog(parent), m_target(target), m_notifier(notifier)
{
    setWindowTitle(QString::fromUtf8(kCaption));
    BuildControls();
    // Needs the finished controls, so it follows BuildControls.
    ShowTarget();
}

CPcmFormatDlg::~CPcmFormatDlg() = default;

void CPcmFormatDlg::BuildControls()
{
    auto* outer = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    outer->addLayout(row);

    QGroupBox* rate = Group("Sample Rate", row);
    m_rate = new QLineEdit(rate);
    m_rate->setObjectName("RateEdit");
    m_rates = new QListWidget(rate);
    m_rates->setObjectName("RateList");
    m_rates->setFixedHeight(110);
    for (const char* entry : PcmFormatRule::kRates)
        m_rates->addItem(QString::fromUtf8(entry));
    rate->layout()->addWidget(m_rate);
    rate->layout()->addWidget(m_rates);
    // The list reports an empty text when no entry is current; skipping it keeps what the user
    // typed.
    connect(m_rates, &QListWidget::currentTextChanged, this, [this](const QString& text) {
        if (!text.isEmpty())
            m_rate->setText(text);
    });

    // Each group its own set of choices.
    QGroupBox* channels = Group("Channels", row);
    m_mono = Radio("Mono", "Mono", channels);
    m_stereo = Radio("Stereo", "Stereo", channels);
    m_stereo->setEnabled(false);
    QGroupBox* resolution = Group("Resolution", row);
    m_bits8 = Radio("8-bit", "Bits8", resolution);
    m_bits16 = Radio("16-bit", "Bits16", resolution);
    m_bits32 = Radio("32-bit", "Bits32", resolution);
    QGroupBox* order = Group("Byte order", row);
    m_little = Radio("Little endian", "LittleEndian", order);
    m_big = Radio("Big endian", "BigEndian", order);
    for (QGroupBox* group : {channels, resolution, order}) {
        // The button group is a child of its box and goes with it. It makes the choices exclusive
        // within that box: checking 16-bit clears 8-bit but not the byte order.
        auto* buttons = new QButtonGroup(group);
        for (QRadioButton* radio : group->findChildren<QRadioButton*>())
            buttons->addButton(radio);
    }

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_ok = new CColorButton(QStringLiteral("OK"), this);
    m_cancel = new CColorButton(QStringLiteral("Cancel"), this);
    for (CColorButton* button : {m_ok, m_cancel}) {
        button->setFixedSize(96, 26);
        buttons->addWidget(button);
    }
    // Enter in the rate box therefore acts as OK.
    m_ok->setDefault(true);
    outer->addLayout(buttons);
    connect(m_ok, &QPushButton::clicked, this, &CPcmFormatDlg::accept);
    connect(m_cancel, &QPushButton::clicked, this, &CPcmFormatDlg::reject);
}

void CPcmFormatDlg::ShowTarget()
{
    const QString rate = QString::number(m_target.m_sampleRate);
    const auto matches = m_rates->findItems(rate, Qt::MatchExactly);
    // Selecting the entry also fills the edit box through the list's signal.
    if (!matches.isEmpty())
        m_rates->setCurrentItem(matches.front());
    // Set after the selection and in any case, so a rate that is not in the list still shows in
    // the box, with no entry picked.
    m_rate->setText(rate);
    // Only mono is played, whatever the record holds.
    m_mono->setChecked(true);
    // A record with another bit count leaves all three resolution buttons unchecked.
    switch (m_target.m_bits) {
    case 8:
        m_bits8->setChecked(true);
        break;
    case 16:
        m_bits16->setChecked(true);
        break;
    case 32:
        m_bits32->setChecked(true);
        break;
    default:
        break;
    }
    (m_target.m_byteOrder != 0 ? m_big : m_little)->setChecked(true);
}

void CPcmFormatDlg::accept()
{
    PcmFormatRule::Choice choice;
    choice.rate = m_rate->text().toStdString();
    choice.mono = m_mono->isChecked();
    // 32-bit has no flag of its own here: it is passed as eightBit and sixteenBit both false. Big
    // endian is likewise littleEndian false.
    choice.eightBit = m_bits8->isChecked();
    choice.sixteenBit = m_bits16->isChecked();
    choice.littleEndian = m_little->isChecked();
    std::string error;
    // On refusal the base accept is not reached, so the dialog stays open with the rate selected,
    // ready to be typed over.
    if (!PcmFormatRule::Apply(choice, m_target, error)) {
        m_notifier.ShowMessage(error, kCaption, INotifier::Warning);
        m_rate->setFocus();
        m_rate->selectAll();
        return;
    }
    CThemedDialog::accept();
}
