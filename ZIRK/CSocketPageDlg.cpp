/*
 * Edits the server switch and port of the stored socket settings. The port passes from the edit to
 * m_port through TakePort, and SaveSettings stores m_port and the check box, not the edit's text.
 */
#include "CSocketPageDlg.h"

#include "COptionsSettings.h"

#include "core/INotifier.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

CSocketPageDlg::CSocketPageDlg(COptionsSettings& settings, INotifier& notifier, QWidget* parent)
    : CThemedDialog(parent), m_settings(settings), m_notifier(notifier), m_port(COptionsSettings::kDefaultPort)
{
    setWindowFlags(Qt::Widget);
    auto* group = new QGroupBox(QStringLiteral("TCP"), this);
    m_server = new QCheckBox(QStringLiteral("Server"), group);
    m_portEdit = new QLineEdit(group);
    m_portEdit->setMaximumWidth(100);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Port:"), group));
    row->addWidget(m_portEdit);
    row->addStretch();
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(m_server);
    groupLayout->addLayout(row);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addStretch();

    const COptionsSettings::Socket page = m_settings.ReadSocket();
    m_server->setChecked(page.server);
    m_port = page.port;
    m_portEdit->setText(QString::number(m_port));
    // Set here by hand because clicked, unlike toggled, is not emitted by setChecked.
    m_portEdit->setEnabled(page.server);

    connect(m_server, &QCheckBox::clicked, this, [this](bool on) { m_portEdit->setEnabled(on); });
    connect(m_portEdit, &QLineEdit::editingFinished, this, [this] { TakePort(); });
}

CSocketPageDlg::~CSocketPageDlg() = default;

void CSocketPageDlg::TakePort()
{
    bool number = false;
    const unsigned port = m_portEdit->text().trimmed().toUInt(&number);
    // Both cases show the message, but only text that is no number is refused: "10700" is reported
    // and still taken, while "abc" or an empty edit leaves m_port at its last value.
    if (!number || !COptionsSettings::PortInRange(static_cast<int>(port))) {
        m_notifier.ShowMessage("Please enter an integer between 10549 and 10630.", "Options", INotifier::Warning);
        if (!number)
            return;
    }
    m_port = static_cast<int>(port);
}

int CSocketPageDlg::SaveSettings()
{
    // Uses the port last taken, so unreadable text left in the edit does not reach the settings.
    m_settings.StoreSocket({m_server->isChecked(), m_port});
    return 0;
}
