/*
 * Connects the stack dialog to its controller. OnOk starts a lookup from the two paths, the
 * controller's callback posts the request number back, and OnRunDone shows the result taken under
 * that number. The base class drives saving through StartSave and TakeSaved.
 */
#include "CDumpStackInfoDlg.h"

#include "CDumpOutputView.h"
#include "core/INotifier.h"
#include "ui/CWindowMessageEvent.h"

#include <QLineEdit>

CDumpStackInfoDlg::CDumpStackInfoDlg(int fontPixels, INotifier& notifier, const std::string& dumpPath, QWidget* parent,
                                     CStackInfoController::OpenNames openNames)
    : CDumpToolDlg(QStringLiteral("Stack Information"), fontPixels, true, notifier, WM_STACKINFO_SAVE_DONE, parent)
{
    m_controller = std::make_unique<CStackInfoController>(
        [this](uint64_t request) { PostWindowMessage(this, WM_STACKINFO_RUN_DONE, request); },
        [this] { PostWindowMessage(this, WM_STACKINFO_SAVE_DONE); }, std::move(openNames));
    m_messages.On(WM_STACKINFO_RUN_DONE, [this](WPARAM request, LPARAM) {
        OnRunDone(request);
        return 0;
    });
    // This only fills in the path: no run starts until OK, since the ELF file is still to be
    // given.
    if (!dumpPath.empty())
        DumpEdit()->setText(QString::fromStdString(dumpPath));
}

CDumpStackInfoDlg::~CDumpStackInfoDlg()
{
    m_controller.reset(); // its workers end before the window goes
}

void CDumpStackInfoDlg::OnOk()
{
    // The old stack goes before the paths are checked, so a refused start leaves an empty output.
    Output()->Clear();
    const std::string refused = m_controller->Start(DumpPath(), ElfPath());
    if (!refused.empty()) {
        Tell(refused, INotifier::Warning);
        return;
    }
    SetBusy(true);
}

void CDumpStackInfoDlg::OnRunDone(uint64_t request)
{
    std::optional<CStackInfoController::Result> result = m_controller->TakeResult(request);
    // Returning before SetBusy(false) keeps the busy line up when this request has no result to
    // hand over.
    if (!result)
        return;
    SetBusy(false);
    if (!result->message.empty()) {
        Tell(result->message, INotifier::Warning);
        return;
    }
    // A failed lookup does not hold back the text: it is shown first and the error is told
    // afterwards. A result with a message, in contrast, shows no text at all.
    Output()->SetText(result->text);
    if (!result->lookupError.empty())
        Tell("Get PC value failed in " + ElfPath() + ":\n" + result->lookupError, INotifier::Warning);
}

std::string CDumpStackInfoDlg::StartSave(const std::string& path, const std::string& text)
{
    return m_controller->StartSave(path, text);
}

bool CDumpStackInfoDlg::TakeSaved(CUtf16TextSaver::Outcome& outcome)
{
    return m_controller->TakeSaved(outcome);
}

bool CDumpStackInfoDlg::IsBusy() const
{
    return m_controller->Busy() || m_controller->Saving() || Output()->Filling();
}
