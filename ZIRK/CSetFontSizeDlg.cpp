/*
 * Offers the font sizes from COptionsSettings in a box, starting at the stored one, and writes the
 * choice back only in SaveSettings.
 */
#include "CSetFontSizeDlg.h"

#include "COptionsSettings.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

CSetFontSizeDlg::CSetFontSizeDlg(COptionsSettings& settings, QWidget* parent)
    : CThemedDialog(parent), m_settings(settings)
{
    // Makes the dialog a plain widget that can be embedded as a page.
    setWindowFlags(Qt::Widget);
    m_size = new QComboBox(this);
    for (const std::string& size : COptionsSettings::FontSizes())
        m_size->addItem(QString::fromStdString(size));
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Font Size:"), this));
    row->addWidget(m_size);
    row->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addStretch();
    m_size->setCurrentIndex(COptionsSettings::FontSizeIndex(m_settings.ReadFontSize()));
}

CSetFontSizeDlg::~CSetFontSizeDlg() = default;

int CSetFontSizeDlg::SaveSettings()
{
    // The box is not editable, so the text is one of the listed sizes; with nothing selected it
    // would convert to 0.
    m_settings.StoreFontSize(m_size->currentText().toInt());
    return 0;
}
