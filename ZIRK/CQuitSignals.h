#pragma once
#include <QObject>

#include <functional>

class QSocketNotifier;

// Ends the program the way its window's close does when the session ends it: SIGTERM, SIGINT
// and SIGHUP arrive on the user-interface thread as a call of the given function (through a
// signalfd and a socket notifier), so settings are saved and the clean exit runs.
// Block() must run first in main, before any thread starts, so that every thread inherits the
// blocked signals and none of them is ended by one. Children started through the process
// runner get the default mask back. After the first signal a second one ends the process at
// once, also while the first one's close is still running.
class CQuitSignals : public QObject {
public:
    static void Block();

    explicit CQuitSignals(std::function<void(int signal)> onSignal, QObject* parent = nullptr);
    ~CQuitSignals() override;
    CQuitSignals(const CQuitSignals&) = delete;
    CQuitSignals& operator=(const CQuitSignals&) = delete;

private:
    void OnReadable();

    int m_fd = -1;
    QSocketNotifier* m_notifier = nullptr;
    std::function<void(int)> m_onSignal;
};
