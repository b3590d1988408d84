/*
 * Builds the grid of device rows and carries settings between its widgets and the manager's links.
 * Load fills the rows from the links' settings, then StartScan completes the port boxes. Scanning
 * and applying follow one path: the widgets' contents are copied into plain values, a task on the
 * manager's dialog thread works on the copies, and the step it returns updates the widgets through
 * the queued poster. Tasks must therefore never touch a widget themselves.
 */
#include "CActiveDevDlg.h"

#include "CCommManager.h"
#include "CDeviceChoices.h"
#include "CDeviceLink.h"
#include "core/CLog.h"
#include "trace/road/CCommProfile.h"
#include "ui/CQueuedPoster.h"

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


namespace {

// Suggestions only: the box is editable, so Apply must cope with any typed text.
const int kBaudRates[] = {115200, 230400, 460800, 921600, 1000000, 2000000, 3000000, 4000000};

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

} // namespace

// The rows must exist before Load writes to them. The widgets are made without a parent; they get
// this dialog as parent, and so an owner, when the grid joins the dialog's layout.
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
    // Grid row 0 holds the headers, so device d sits in row d + 1: "UE 0" is in grid row 1.
    for (int d = 0; d < CCommManager::kDevices; ++d) {
        Row& row = m_rows[static_cast<size_t>(d)];
        row.enabled = new QCheckBox;
        row.port = new QComboBox;
        row.port->setEditable(true);
        row.port->setMinimumContentsLength(24);
        row.protocol = new QComboBox;
        // Apply reads the protocol number stored with the item, but Load selects by position: raw
        // must stay item 0 and AT item 1.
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
    // A button of the reset role emits neither accepted nor rejected, so the dialog stays open
    // during a refresh.
    QPushButton* refresh = buttons->addButton("Refresh", QDialogButtonBox::ResetRole);
    connect(refresh, &QPushButton::clicked, this, [this] { Refresh(); });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(buttons);
    for (int d = 0; d < CCommManager::kDevices; ++d)
        Load(d);
    StartScan(true);
}

int CActiveDevDlg::Show()
{
    // The cast gives null both when there is no application object and when it is a plain
    // QCoreApplication, which cannot carry widgets.
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app) {
        ZLOG_WARNING("no user interface in this process: the connection dialog is not shown");
        return -1;
    }
    CActiveDevDlg dialog(CCommManager::Instance(), QApplication::activeWindow());
    // exec returns for OK and Cancel alike and its result is not passed on: 0 only says that the
    // dialog was shown.
    dialog.exec();
    return 0;
}

void CActiveDevDlg::FillPorts(QComboBox* box, const std::vector<std::string>& ports, const std::string& current)
{
    box->clear();
    for (const auto& port : ports)
        box->addItem(Q(port));
    box->addItem("SIM");
    const int at = box->findText(Q(current), Qt::MatchContains);
    // Every item contains the empty text, so without the check for an empty name the first port
    // would be selected for a row that names none. A name not in the list stays as typed text.
    if (!current.empty() && at >= 0)
        box->setCurrentIndex(at);
    else
        box->setEditText(Q(current));
}

void CActiveDevDlg::Load(int device)
{
    Row& row = m_rows[static_cast<size_t>(device)];
    const CCommProfile profile = m_manager.Link(device)->GetSettings();
    // Until the scan comes back, the port as the settings name it.
    row.port->setEditText(Q(profile.GetComName()));
    row.enabled->setChecked(profile.enabled != 0);
    // Any protocol other than AT is shown as raw.
    row.protocol->setCurrentIndex(profile.protocolType == CCommProfile::PROTOCOL_AT ? 1 : 0);
    row.baud->setEditText(QString::number(profile.baudRate));
    ShowStatus(device);
}

// The connection state counts only for an enabled link; a disabled one reads "Closed" whatever its
// last connection state was.
void CActiveDevDlg::ShowStatus(int device)
{
    const CDeviceLink* link = m_manager.Link(device);
    QString text = "Closed";
    if (link->IsEnabled())
        text = link->ConnectionStatus() == CDeviceLink::STATUS_CONNECTED ? "Connected" : "Not connected";
    m_rows[static_cast<size_t>(device)].status->setText(text);
}

// The states are read again at once, while the port lists follow when the scan returns. Passing
// false keeps the ports now in the boxes instead of going back to the settings.
void CActiveDevDlg::Refresh()
{
    StartScan(false);
    for (int d = 0; d < CCommManager::kDevices; ++d)
        ShowStatus(d);
}

void CActiveDevDlg::StartScan(bool fromSettings)
{
    // The loop below runs to the manager's device count, so CDeviceChoices::kDevices must not be
    // smaller.
    std::array<std::string, CDeviceChoices::kDevices> current;
    for (int d = 0; d < CCommManager::kDevices; ++d)
        current[static_cast<size_t>(d)] = m_rows[static_cast<size_t>(d)].port->currentText().toStdString();
    // The task gets its own reference to the manager, so it does not read a member of a dialog
    // that may have closed meanwhile. It only hands this on to the returned step.
    CCommManager& manager = m_manager;
    manager.DialogTasks().Run(
        [this, &manager, current, fromSettings]() -> CTaskThread::Finish {
            const CDeviceChoices::PortScan scan = CDeviceChoices::Scan(manager, current, fromSettings);
            return [this, scan] { ShowScan(scan); };
        },
        CQueuedPoster::For(this));
}

// All rows get the same list of ports; only the selected entry differs from row to row.
void CActiveDevDlg::ShowScan(const CDeviceChoices::PortScan& scan)
{
    for (int d = 0; d < CCommManager::kDevices; ++d)
        FillPorts(m_rows[static_cast<size_t>(d)].port, scan.ports, scan.current[static_cast<size_t>(d)]);
}

// Choices are collected in row order, so a choice's index is its device number.
void CActiveDevDlg::Apply(Applied done)
{
    std::vector<CDeviceChoices::Choice> choices;
    for (const Row& row : m_rows) {
        CDeviceChoices::Choice choice;
        choice.protocol = row.protocol->currentData().toInt();
        bool number = false;
        const int baud = row.baud->currentText().trimmed().toInt(&number);
        // Text that is no number, zero and negative values all become 0: " 921600 " gives 921600,
        // while "fast" and "-5" give 0.
        choice.baud = number && baud > 0 ? baud : 0;
        choice.port = row.port->currentText().toStdString();
        choice.enable = row.enabled->isChecked();
        choices.push_back(choice);
    }
    CCommManager& manager = m_manager;
    manager.DialogTasks().Run(
        [this, &manager, choices, done = std::move(done)]() -> CTaskThread::Finish {
            const std::vector<std::string> problems = CDeviceChoices::Apply(manager, choices);
            return [this, problems, done] {
                // The states are refreshed before done is called, because done may end the dialog,
                // as it does in accept.
                for (int d = 0; d < CCommManager::kDevices; ++d)
                    ShowStatus(d);
                // An empty function is allowed for callers that want no answer; calling it
                // unchecked would throw.
                if (done)
                    done(problems);
            };
        },
        CQueuedPoster::For(this));
}

// Delays the closing that OK asks for until the devices have been handled. The dialog is disabled
// meanwhile, so a second click cannot queue the same work again. It closes only when no problems
// come back; otherwise it is enabled again and stays open for corrections.
void CActiveDevDlg::accept()
{
    setEnabled(false);
    Apply([this](const std::vector<std::string>& problems) {
        setEnabled(true);
        if (problems.empty()) {
            QDialog::accept();
            return;
        }
        std::string text;
        for (const auto& p : problems)
            text += p + "\n";
        QMessageBox::warning(this, windowTitle(), Q(text));
    });
}
