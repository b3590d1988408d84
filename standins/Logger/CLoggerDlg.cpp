/*
 * Shows the Logger's state as rows of caption and value, without changing anything in the Logger.
 * The constructor builds the rows once and keeps their value labels; Refresh() then takes one
 * status from the Logger and rewrites the texts, first directly and afterwards from a timer every
 * second. The labels must exist before the first Refresh(), which writes to them unchecked.
 */
#include "CLoggerDlg.h"

#include "core/CLogger.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <filesystem>

namespace {

QString MiB(uint64_t bytes)
{
    // Divides as a double, so that the fraction survives: one and a half times kMiB gives "1.5
    // MiB".
    return QString::number(static_cast<double>(bytes) / CLoggerSettings::kMiB, 'f', 1) + " MiB";
}

QString OrNone(const std::string& text)
{
    return text.empty() ? QStringLiteral("(none)") : QString::fromStdString(text);
}

// A log by its file name; the whole path is the tip.
void ShowLog(QLabel* label, const std::string& path)
{
    label->setText(OrNone(path.empty() ? path : std::filesystem::path(path).filename().string()));
    label->setToolTip(QString::fromStdString(path));
}

} // namespace

CLoggerDlg::CLoggerDlg(CLogger& logger, QWidget* parent) : CThemedDialog(parent), m_logger(logger)
{
    setWindowTitle("Logger");
    // Light text on the dark brush: readable whatever the theme's bar face is.
    SetDark(true);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_mode = AddRow(form, "Mode:");
    m_folder = AddRow(form, "Log folder:");
    m_log = AddRow(form, "Current log:");
    m_size = AddRow(form, "Log size:");
    m_free = AddRow(form, "Free disk space:");
    m_recorded = AddRow(form, "Recorded messages:");
    m_unrecorded = AddRow(form, "Unrecorded messages:");
    m_loaded = AddRow(form, "Loaded log:");
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    setMinimumWidth(520);
    Refresh();
    connect(&m_timer, &QTimer::timeout, this, [this] { Refresh(); });
    m_timer.start(1000);
}

CLoggerDlg::~CLoggerDlg() = default;

QLabel* CLoggerDlg::AddRow(QFormLayout* form, const char* caption)
{
    // The dialog is the label's parent and deletes it; the member pointers own nothing.
    auto* value = new QLabel(this);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form->addRow(caption, value);
    return value;
}

void CLoggerDlg::Refresh()
{
    // One snapshot for the whole pass, so that the rows agree with each other.
    const CLogger::Status status = m_logger.GetStatus();
    const CLogRecorder::Status& rec = status.recording;
    // Offline wins: the recording flag is looked at only when the Logger is online.
    QString mode = status.online ? (rec.recording ? "Online, recording" : "Online, not recording") : "Offline";
    if (rec.diskFull)
        mode += " (stopped: the disk is full)";
    m_mode->setText(mode);
    m_folder->setText(QString::fromStdString(m_logger.Folder().Path()));
    ShowLog(m_log, rec.log);
    // Without a current log the size is a dash, not "0.0 MiB", which would look like an empty log.
    m_size->setText(rec.log.empty() ? QStringLiteral("-") : MiB(rec.logBytes));
    m_free->setText(MiB(rec.freeBytes) + " (minimum " + MiB(status.minFreeBytes) + ")");
    m_recorded->setText(QString::number(rec.recorded));
    m_unrecorded->setText(QString::number(rec.unrecorded));
    ShowLog(m_loaded, status.loaded);
}
