#include "CActiveDevDlg.h"

#include "CCommManager.h"
#include "CDeviceLink.h"
#include "CSerialPorts.h"
#include "CommunicationsApi.h"
#include "core/CLog.h"
#include "trace/road/CCommProfile.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdlib>

namespace {

const int kBaudRates[] = {115200, 230400, 460800, 921600, 1000000, 2000000, 3000000, 4000000};

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

// The port of a box's text: "(COM<n>) - <path>", a plain device path, or "SIM".
void ParsePort(const std::string& text, CCommProfile& profile)
{
    std::string name = text;
    int number = 0;
    if (text.rfind("(COM", 0) == 0) {
        number = std::atoi(text.c_str() + 4);
        const size_t dash = text.find(") - ");
        name = dash == std::string::npos ? std::string() : text.substr(dash + 4);
    }
    const auto first = name.find_first_not_of(' ');
    name = first == std::string::npos ? std::string() : name.substr(first, name.find_last_not_of(' ') - first + 1);
    if (CSerialPorts::IsSimulator(name)) {
        name = "SIM";
        number = 0;
    } else if (number == 0 && !name.empty()) {
        number = CSerialPorts::ComNumberOf(name);
    }
    profile.SetComName(name);
    profile.comNumber = number;
}

} // namespace

CActiveDevDlg::CActiveDevDlg(CCommManager& manager, QWidget* parent) : QDialog(parent), m_manager(manager)
{
    setWindowTitle("Device Connection");
    auto* grid = new QGridLayout;
    const char* headers[] = {"Device", "Enabled", "Port", "Protocol", "Baud rate", "State"};
    for (int c = 0; c < 6; ++c) {
        auto* header = new QLabel(headers[c]);
        QFont bold = header->font();
        bold.setBold(true);
        header->setFont(bold);
        grid->addWidget(header, 0, c);
    }
    for (int d = 0; d < CCommManager::kDevices; ++d) {
        Row& row = m_rows[static_cast<size_t>(d)];
        row.enabled = new QCheckBox;
        row.port = new QComboBox;
        row.port->setEditable(true);
        row.port->setMinimumContentsLength(24);
        row.protocol = new QComboBox;
        row.protocol->addItem("Trace (raw data)", CCommProfile::PROTOCOL_RAW);
        row.protocol->addItem("AT", CCommProfile::PROTOCOL_AT);
        row.baud = new QComboBox;
        row.baud->setEditable(true);
        for (int rate : kBaudRates)
            row.baud->addItem(QString::number(rate));
        row.status = new QLabel;
        grid->addWidget(new QLabel(QString("UE %1").arg(d)), d + 1, 0);
        grid->addWidget(row.enabled, d + 1, 1, Qt::AlignCenter);
        grid->addWidget(row.port, d + 1, 2);
        grid->addWidget(row.protocol, d + 1, 3);
        grid->addWidget(row.baud, d + 1, 4);
        grid->addWidget(row.status, d + 1, 5);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QPushButton* refresh = buttons->addButton("Refresh", QDialogButtonBox::ResetRole);
    connect(refresh, &QPushButton::clicked, this, [this] { Refresh(); });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(buttons);
    for (int d = 0; d < CCommManager::kDevices; ++d)
        Load(d);
}

int CActiveDevDlg::Show()
{
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app) {
        ZLOG_WARNING("no user interface in this process: the connection dialog is not shown");
        return -1;
    }
    CActiveDevDlg dialog(CCommManager::Instance(), QApplication::activeWindow());
    dialog.exec();
    return 0;
}

void CActiveDevDlg::FillPorts(QComboBox* box, const std::string& current)
{
    box->clear();
    for (const auto& port : CSerialPorts::List())
        box->addItem(Q(port.Text()));
    box->addItem("SIM");
    const int at = box->findText(Q(current), Qt::MatchContains);
    if (!current.empty() && at >= 0)
        box->setCurrentIndex(at);
    else
        box->setEditText(Q(current));
}

void CActiveDevDlg::Load(int device)
{
    Row& row = m_rows[static_cast<size_t>(device)];
    const CCommProfile profile = m_manager.Link(device)->GetSettings();
    std::string port = CSerialPorts::Resolve(profile);
    if (const int number = CSerialPorts::ComNumberOf(port); number != 0)
        port = "(COM" + std::to_string(number) + ") - " + port;
    FillPorts(row.port, port);
    row.enabled->setChecked(profile.enabled != 0);
    row.protocol->setCurrentIndex(profile.protocolType == CCommProfile::PROTOCOL_AT ? 1 : 0);
    row.baud->setEditText(QString::number(profile.baudRate));
    ShowStatus(device);
}

void CActiveDevDlg::ShowStatus(int device)
{
    const CDeviceLink* link = m_manager.Link(device);
    QString text = "Closed";
    if (link->IsEnabled())
        text = link->ConnectionStatus() == CDeviceLink::STATUS_CONNECTED ? "Connected" : "Not connected";
    m_rows[static_cast<size_t>(device)].status->setText(text);
}

void CActiveDevDlg::Refresh()
{
    for (int d = 0; d < CCommManager::kDevices; ++d) {
        Row& row = m_rows[static_cast<size_t>(d)];
        FillPorts(row.port, row.port->currentText().toStdString());
        ShowStatus(d);
    }
}

std::vector<std::string> CActiveDevDlg::Apply()
{
    std::vector<std::string> problems;
    for (int d = 0; d < CCommManager::kDevices; ++d) {
        const Row& row = m_rows[static_cast<size_t>(d)];
        CDeviceLink* link = m_manager.Link(d);
        const CCommProfile before = link->GetSettings();
        CCommProfile profile = before;
        profile.device = d;
        profile.protocolType = row.protocol->currentData().toInt();
        bool number = false;
        const int baud = row.baud->currentText().trimmed().toInt(&number);
        profile.baudRate = number && baud > 0 ? baud : 0;
        ParsePort(row.port->currentText().toStdString(), profile);
        global_comm_UpdateCurrDrvName(&profile);

        const bool enable = row.enabled->isChecked();
        const bool changed = profile.protocolType != before.protocolType || profile.baudRate != before.baudRate ||
                             profile.comNumber != before.comNumber || profile.GetComName() != before.GetComName();
        CCommProfile::SaveProfiles(profile);
        profile.SetEnabled(enable ? 1 : 0);
        link->SetSettings(profile);
        if (enable && link->IsEnabled() && changed)
            link->Disable();
        if (enable && !link->IsEnabled() && link->Enable() != 0)
            problems.push_back("UE " + std::to_string(d) + ": the port \"" + profile.GetComName() + "\" cannot be opened.");
        if (!enable)
            link->Disable();
        ShowStatus(d);
    }
    return problems;
}

void CActiveDevDlg::accept()
{
    const auto problems = Apply();
    if (problems.empty()) {
        QDialog::accept();
        return;
    }
    std::string text;
    for (const auto& p : problems)
        text += p + "\n";
    QMessageBox::warning(this, windowTitle(), Q(text));
}
