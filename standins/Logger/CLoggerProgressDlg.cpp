/*
 * Shows the progress of an open that takes long, driven entirely by Report(). The first report
 * starts a one-shot timer, later ones renew the text and the bar, and the window appears when the
 * timer runs out. A Done report stops the timer and hides the window.
 */
#include "CLoggerProgressDlg.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include <filesystem>

CLoggerProgressDlg::CLoggerProgressDlg(QWidget* parent, int showDelayMs)
    : CThemedDialog(parent), m_text(new QLabel(this)), m_bar(new QProgressBar(this))
{
    setWindowTitle("Logger");
    setModal(false);
    SetDark(true);
    auto* layout = new QVBoxLayout(this);
    m_text->setMinimumWidth(420);
    m_text->setWordWrap(true);
    layout->addWidget(m_text);
    m_bar->setRange(0, 100);
    layout->addWidget(m_bar);
    m_showTimer.setSingleShot(true);
    m_showTimer.setInterval(showDelayMs);
    connect(&m_showTimer, &QTimer::timeout, this, [this] {
        show();
        raise();
    });
}

CLoggerProgressDlg::~CLoggerProgressDlg() = default;

void CLoggerProgressDlg::Report(LogOpenProgress::Stage stage, const std::string& file, int percent)
{
    if (stage == LogOpenProgress::Stage::Done) {
        // Stopped before hiding, or a pending timer would show the window after the open has
        // ended.
        m_showTimer.stop();
        hide();
        return;
    }
    const QString name = QString::fromStdString(std::filesystem::path(file).filename().string());
    m_text->setText(stage == LogOpenProgress::Stage::Converting
                        ? QStringLiteral("Converting %1 into a log...").arg(name)
                        : QStringLiteral("Building the index of %1...").arg(name));
    m_text->setToolTip(QString::fromStdString(file));
    m_bar->setValue(percent);
    // A running timer is left alone, so the delay counts from the first report; restarting it at
    // each one would put off the window as long as reports kept coming.
    if (!isVisible() && !m_showTimer.isActive())
        m_showTimer.start();
}
