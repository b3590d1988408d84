#pragma once
#include "core/IWorkerEventSink.h"

#include <QObject>

#include <atomic>

// A hidden message window: a QObject on the user-interface thread that workers post window
// messages to (each carrying 64-bit parameters); the handler it was made for runs them on
// this object's thread. The handler is a receiver's typed messages (I<Receiver>Messages),
// whose binding unpacks each number it knows into its typed handler and leaves the rest.
// Every module's workers and windows report through these.
//
// Threading: Create, Destroy and destruction on the object's thread; Post from any thread
// while the object lives (the owner stops its threads first). After Destroy, and once the
// object is gone, no handler runs: what is still queued then is dropped.
class CGUIWindow : public QObject, public IWorkerEventSink {
public:
    explicit CGUIWindow(QObject* parent = nullptr);
    ~CGUIWindow() override;

    // Binds the handler; false when the window has one already (the first stays).
    bool Create(IMessageProc* handler);
    // Runs what is queued for the handler now, then forgets it.
    void Destroy();
    bool HasHandler() const { return m_handler.load() != nullptr; }

    // False when the window has no handler: the typed post logs it.
    bool Post(unsigned message, uint64_t wParam, int64_t lParam) override;

    // Workers' sinks as the Qt part makes them: one window each, on the calling thread.
    static WorkerSinkFactory Factory();

protected:
    bool event(QEvent* event) override;

private:
    std::atomic<IMessageProc*> m_handler{nullptr};
};
