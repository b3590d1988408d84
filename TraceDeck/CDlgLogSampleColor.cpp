/*
 * Edits the log colours directly in the shared CLogColors object and keeps no copy, so a choice
 * counts before it is saved. Every repaint of samples and buttons goes through ShowColors, which
 * reads the palette again. The owner learns of changes only through its handler, which Apply,
 * Reset and OK call but a single choice does not.
 */
#include "CDlgLogSampleColor.h"

#include "core/CLogColors.h"
#include "ui/CColorButton.h"

#include <QColorDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

// The position is the palette index, so the order must match the one CLogColors uses.
constexpr const char* kLabels[CLogColors::kCount] = {"BP:", "CP:", "DP:", "AP:", "Dump:"};

QString Css(COLORREF color)
{
    return ToQColor(color).name();
}

} // namespace

CDlgLogSampleColor::CDlgLogSampleColor(CLogColors& colors, QWidget* parent)
    : CThemedDialog(parent), m_colors(colors), m_btnApply(new CColorButton(QStringLiteral("Apply"), this)),
      m_btnReset(new CColorButton(QStringLiteral("Reset"), this)), m_btnOK(new CColorButton(QStringLiteral("OK"), this))
{
    setWindowTitle(QStringLiteral("Omnitrace Sample Color"));
    setModal(false);
    SetDark(true);
    auto* group = new QGroupBox(QStringLiteral("Log Font Color"), this);
    auto* grid = new QGridLayout(group);
    grid->setHorizontalSpacing(12);
    // The index i ties together label, sample, button and palette entry. m_samples and m_buttons
    // hold five elements, so a larger kCount needs larger arrays.
    for (int i = 0; i < CLogColors::kCount; ++i) {
        auto* label = new QLabel(QString::fromUtf8(kLabels[i]), group);
        auto* sample = new QLabel(QStringLiteral("AaBbCc"), group);
        sample->setObjectName(QString::number(kSampleFirstId + i));
        sample->setMinimumWidth(110);
        sample->setAlignment(Qt::AlignCenter);
        auto* button = new QPushButton(group);
        button->setObjectName(QString::number(kButtonFirstId + i));
        button->setFixedSize(60, 22);
        // Captures i by value, as the loop is over when the click comes. The picker starts at the
        // current colour and returns an invalid one when cancelled, which leaves the palette
        // alone.
        connect(button, &QPushButton::clicked, this, [this, i] {
            const QColor picked = QColorDialog::getColor(ToQColor(m_colors.GetLogColor(i)), this);
            if (picked.isValid())
                ChooseColor(i, ToColorRef(picked));
        });
        m_samples[static_cast<size_t>(i)] = sample;
        m_buttons[static_cast<size_t>(i)] = button;
        grid->addWidget(label, i, 0);
        grid->addWidget(sample, i, 1);
        grid->addWidget(button, i, 2);
    }
    m_btnApply->setObjectName(QStringLiteral("3070"));
    m_btnReset->setObjectName(QStringLiteral("3071"));
    m_btnOK->setDefault(true);
    connect(m_btnApply, &QPushButton::clicked, this, [this] {
        m_colors.SaveLogColors();
        Changed();
    });
    // The samples are repainted here because the handler serves the owner, not this dialog.
    connect(m_btnReset, &QPushButton::clicked, this, [this] {
        m_colors.ResetLogColors();
        ShowColors();
        Changed();
    });
    connect(m_btnOK, &QPushButton::clicked, this, &CDlgLogSampleColor::accept);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_btnApply);
    buttons->addWidget(m_btnReset);
    buttons->addWidget(m_btnOK);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->addWidget(group);
    layout->addLayout(buttons);
    ShowColors();
}

void CDlgLogSampleColor::ChooseColor(int index, COLORREF color)
{
    // An index outside the palette is ignored, which also protects direct callers of this public
    // method.
    if (index < 0 || index >= CLogColors::kCount)
        return;
    m_colors.SetLogColor(index, color);
    ShowColors();
}

void CDlgLogSampleColor::accept()
{
    // The base accept is not called, so QDialog's accepted and finished signals are not sent; the
    // owner hears of OK through the change handler, which runs before the save.
    Changed();
    m_colors.SaveLogColors();
    hide();
    setResult(QDialog::Accepted);
}

void CDlgLogSampleColor::ShowColors()
{
    for (int i = 0; i < CLogColors::kCount; ++i) {
        const COLORREF color = m_colors.GetLogColor(i);
        m_samples[static_cast<size_t>(i)]->setStyleSheet(
            QStringLiteral("QLabel { color: %1; background-color: %2; }").arg(Css(color), Css(kSampleBack)));
        m_buttons[static_cast<size_t>(i)]->setStyleSheet(
            QStringLiteral("QPushButton { background-color: %1; border: 1px solid #202020; }").arg(Css(color)));
    }
}

void CDlgLogSampleColor::Changed()
{
    if (m_onChange)
        m_onChange();
}

void CDlgLogSampleColor::showEvent(QShowEvent* event)
{
    CThemedDialog::showEvent(event);
    // The palette may have changed while the dialog was hidden.
    ShowColors();
    Centre();
}

void CDlgLogSampleColor::resizeEvent(QResizeEvent* event)
{
    CThemedDialog::resizeEvent(event);
    Centre();
}

void CDlgLogSampleColor::Centre()
{
    const QScreen* screen = this->screen();
    if (!screen)
        return;
    // Works with the frame included and adds the area's origin, which need not be 0 on a second
    // screen. An area of 1920 x 1040 at 0, 0 and a frame of 400 x 300 give 760, 370.
    const QRect area = screen->availableGeometry();
    const QSize own = frameGeometry().size();
    move(area.left() + (area.width() - own.width()) / 2, area.top() + (area.height() - own.height()) / 2);
}
