/*
 * Lets the user switch automatic log deletion on or off and choose a count from a fixed list. The
 * constructor fills the controls from m_settings, and nothing is written back until
 * SaveSettings().
 */
#include "CDelPageDlg.h"

#include "COptionsSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

CDelPageDlg::CDelPageDlg(COptionsSettings& settings, QWidget* parent) : CThemedDialog(parent), m_settings(settings)
{
    // Clears the window flag a dialog has by default, so the page is laid out inside its parent
    // instead of opening on its own.
    setWindowFlags(Qt::Widget);
    m_autoDelete = new QCheckBox(QStringLiteral("Automatically delete old log files"), this);
    m_count = new QComboBox(this);
    for (const std::string& count : COptionsSettings::DeleteCounts())
        m_count->addItem(QString::fromStdString(count));
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Number of local log files:"), this));
    row->addWidget(m_count);
    row->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_autoDelete);
    layout->addLayout(row);
    layout->addStretch();

    const COptionsSettings::Delete page = m_settings.ReadDelete();
    m_autoDelete->setChecked(page.autoDelete);
    m_count->setCurrentIndex(COptionsSettings::DeleteCountIndex(page.count));
}

CDelPageDlg::~CDelPageDlg() = default;

int CDelPageDlg::SaveSettings()
{
    // The count is stored as its text, not its index; with no entry selected, that text is empty.
    m_settings.StoreDelete(m_autoDelete->isChecked(), m_count->currentText().toStdString());
    return 0;
}
