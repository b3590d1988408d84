/*
 * Logs each message and then shows it in a modal box on the application's thread. A call from that
 * thread blocks until the user closes the box; a call from another thread queues the box with its
 * own copies of the texts and returns.
 */
#include "CMessageBoxNotifier.h"

#include "core/CLog.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>

namespace {

void ShowBox(const QString& text, const QString& caption, INotifier::Icon icon)
{
    const QMessageBox::Icon kind = icon == INotifier::Error     ? QMessageBox::Critical
                                   : icon == INotifier::Warning ? QMessageBox::Warning
                                                                : QMessageBox::Information;
    QMessageBox box(kind, caption, text, QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}

} // namespace

void CMessageBoxNotifier::ShowMessage(const std::string& text, const std::string& caption, Icon icon)
{
    // Logged first, so the text is kept even when there is no application to show a box; a warning
    // is logged as information.
    CLog::GetInstance().LogFunction(icon == Error ? LL_ERROR : LL_INFO, "MessageBox", 0, caption + ": " + text);
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    const QString qText = QString::fromStdString(text);
    const QString qCaption = QString::fromStdString(caption);
    if (QThread::currentThread() == app->thread())
        ShowBox(qText, qCaption, icon);
    else
        QMetaObject::invokeMethod(app, [=] { ShowBox(qText, qCaption, icon); }, Qt::QueuedConnection);
}
