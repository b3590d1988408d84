#pragma once
#include "core/IWorkerEventSink.h"
#include "ui/CWindowMessageMap.h"

#include <QObject>

#include <atomic>

// A worker's hidden message window: a QObject on the user-interface thread that the worker's
// threads post window messages to (WM_USER+400 to +467, each carrying 64-bit parameters);
// the worker's IMessageProc handler runs them on this object's thread.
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

    // False when the window has no handler: the worker logs the failed post.
    bool Post(unsigned message, uint64_t wParam, int64_t lParam) override;

    // Workers' sinks as the Qt part makes them: one window each, on the calling thread.
    static WorkerSinkFactory Factory();

protected:
    bool event(QEvent* event) override;

private:
    LRESULT Handle(unsigned message, WPARAM wParam, LPARAM lParam);

    std::atomic<IMessageProc*> m_handler{nullptr};
    CWindowMessageMap m_map;
};
