#include "CQuitSignals.h"

#include <QSocketNotifier>

#include <csignal>
#include <sys/signalfd.h>
#include <unistd.h>

namespace {

sigset_t QuitSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    return set;
}

} // namespace

void CQuitSignals::Block()
{
    const sigset_t set = QuitSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

CQuitSignals::CQuitSignals(std::function<void(int)> onSignal, QObject* parent)
    : QObject(parent), m_onSignal(std::move(onSignal))
{
    const sigset_t set = QuitSignals();
    m_fd = signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    if (m_fd < 0)
        return;
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &CQuitSignals::OnReadable);
}

CQuitSignals::~CQuitSignals()
{
    delete m_notifier;
    if (m_fd >= 0)
        close(m_fd);
}

void CQuitSignals::OnReadable()
{
    signalfd_siginfo info{};
    while (read(m_fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        // A second signal while this one closes the program ends it at once: from now on the
        // signals reach this thread with their default action, even while it is busy closing.
        const sigset_t set = QuitSignals();
        pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
        m_onSignal(static_cast<int>(info.ssi_signo));
    }
}
