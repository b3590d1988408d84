/*
 * A timer moves the bar without regard to the save's real progress, so it runs until StopTimer or
 * the destructor ends it.
 */
#include "CSaveWaitDlg.h"

#include <QApplication>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

CSaveWaitDlg::CSaveWaitDlg(QWidget* parent) : CThemedDialog(parent)
{
    setWindowTitle(QStringLiteral("Saving..."));
    setWindowFlags((windowFlags() | Qt::Dialog) & ~Qt::WindowContextHelpButtonHint);
    m_bar = new QProgressBar(this);
    m_bar->setRange(0, 255);
    m_bar->setValue(0);
    m_bar->setTextVisible(false);
    m_bar->setMinimumWidth(260);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->addWidget(m_bar);
    m_timer = new QTimer(this);
    m_timer->setInterval(kTickMs);
    connect(m_timer, &QTimer::timeout, this, [this] { Step(); });
    adjustSize();
    // Centres on the parent's window. adjustSize has to run first, as the offset uses this
    // dialog's own size.
    if (QWidget* main = parent ? parent->window() : nullptr)
        move(main->geometry().center() - rect().center());
}

CSaveWaitDlg::~CSaveWaitDlg()
{
    StopTimer();
}

void CSaveWaitDlg::Restart()
{
    m_position = 0;
    m_bar->setValue(0);
    // A running timer is left alone, so repeated calls do not keep putting off the next tick.
    if (!m_timer->isActive())
        m_timer->start();
}

void CSaveWaitDlg::StopTimer()
{
    m_timer->stop();
}

bool CSaveWaitDlg::TimerRunning() const
{
    return m_timer->isActive();
}

void CSaveWaitDlg::Step()
{
    // The 8-bit cast does the wrap: 240 + 20 = 260 becomes 4.
    m_position = static_cast<uint8_t>(m_position + kStep);
    m_bar->setValue(m_position);
}
