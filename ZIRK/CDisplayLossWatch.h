#pragma once
#include <QtGlobal>

#include <functional>

class QMessageLogContext;
class QString;

// Notices that the X display is gone before Qt's xcb platform ends the process for it. That
// platform reports a broken display connection with a warning on the user-interface thread and
// then calls exit(), which would run the static destructors while the program's threads still
// write. The watch is a Qt message handler (passing every message on to the one it replaced);
// when that warning comes on the user-interface thread and the connection has failed indeed, it
// calls the given function once, there. The function must close the program and end the process
// itself: whatever it returns to is Qt's exit.
//
// One watch at a time, made and destroyed on the user-interface thread after the application
// object; messages may come from any thread.
class CDisplayLossWatch {
public:
    explicit CDisplayLossWatch(std::function<void()> onLost);
    ~CDisplayLossWatch();
    CDisplayLossWatch(const CDisplayLossWatch&) = delete;
    CDisplayLossWatch& operator=(const CDisplayLossWatch&) = delete;

    // Whether the application's X display connection has failed (false on other platforms).
    static bool DisplayConnectionFailed();

private:
    static void Handle(QtMsgType type, const QMessageLogContext& context, const QString& text);
    bool IsLoss(const QString& text) const;

    std::function<void()> m_onLost;
    QtMessageHandler m_previous = nullptr;
    bool m_lost = false;
};
