#include "CDisplayLossWatch.h"

#include <QGuiApplication>
#include <QThread>

#include <xcb/xcb.h>

#include <atomic>

namespace {

// Qt's message handler is a plain function: it finds the live watch here.
std::atomic<CDisplayLossWatch*> g_displayLossWatch{nullptr};

// The start of the xcb platform's warning before it exits (Qt 5 and 6, from the event loop and
// from its Xlib I/O error handler alike).
constexpr const char* kBrokenConnection = "The X11 connection broke";

} // namespace

CDisplayLossWatch::CDisplayLossWatch(std::function<void()> onLost) : m_onLost(std::move(onLost))
{
    m_previous = qInstallMessageHandler(&CDisplayLossWatch::Handle);
    g_displayLossWatch = this;
}

CDisplayLossWatch::~CDisplayLossWatch()
{
    g_displayLossWatch = nullptr;
    qInstallMessageHandler(m_previous);
}

bool CDisplayLossWatch::DisplayConnectionFailed()
{
    const auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    const auto* x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 && x11->connection() && xcb_connection_has_error(x11->connection()) != 0;
}

bool CDisplayLossWatch::IsLoss(const QString& text) const
{
    const QCoreApplication* app = QCoreApplication::instance();
    return !m_lost && app && QThread::currentThread() == app->thread() && text.startsWith(QLatin1String(kBrokenConnection)) &&
           DisplayConnectionFailed();
}

void CDisplayLossWatch::Handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    CDisplayLossWatch* watch = g_displayLossWatch;
    if (!watch) {
        // Between the install and the watch's publication: Qt prints it to stderr.
        qt_message_output(type, context, text);
        return;
    }
    watch->m_previous(type, context, text);
    if (watch->IsLoss(text)) {
        watch->m_lost = true;
        watch->m_onLost();
    }
}
