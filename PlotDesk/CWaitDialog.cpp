/*
 * Drives a progress bar from a timer that the owner starts, and closes the dialog once the
 * finished check reports true. Each tick reaches timerEvent, which asks the check first and calls
 * Step when the work is still going on.
 */
#include "CWaitDialog.h"

#include <QLabel>
#include <QProgressBar>
#include <QTimerEvent>
#include <QVBoxLayout>

CWaitDialog::CWaitDialog(QWidget* parent)
    : CThemedDialog(parent), m_text(new QLabel(QString::fromUtf8(kDefaultCaption), this)),
      m_bar(new QProgressBar(this))
{
    setModal(false);
    SetDark(true);
    setWindowTitle(QString::fromUtf8(kDefaultCaption));
    m_bar->setObjectName(QStringLiteral("9001"));
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    m_bar->setTextVisible(false);
    m_bar->setMinimumWidth(260);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(10);
    layout->addWidget(m_text);
    layout->addWidget(m_bar);
}

// Changes the window title alone; the label inside the dialog keeps the default caption.
void CWaitDialog::SetCaption(const QString& caption)
{
    setWindowTitle(caption);
}

void CWaitDialog::StartTimer(int ms)
{
    m_timer.start(ms, this);
}

void CWaitDialog::StopTimer()
{
    m_timer.stop();
}

int CWaitDialog::Position() const
{
    return m_bar->value();
}

void CWaitDialog::Step()
{
    // With a step of 10 the bar runs 0, 10, ... 100; the next sum, 110, exceeds the maximum, so it
    // restarts at 0.
    const int next = m_bar->value() + kStep;
    m_bar->setValue(next > m_bar->maximum() ? m_bar->minimum() : next);
}

void CWaitDialog::timerEvent(QTimerEvent* event)
{
    // Ticks of other timers belong to the base class and must not move the bar.
    if (event->timerId() != m_timer.timerId()) {
        CThemedDialog::timerEvent(event);
        return;
    }
    // An empty std::function throws when called, so it is tested first; without a check the bar
    // keeps cycling.
    if (m_finished && m_finished()) {
        m_timer.stop();
        // The flag must be set before close(), because closing is what reads it.
        SetDeleteOnClose(true);
        close();
        return;
    }
    Step();
}
