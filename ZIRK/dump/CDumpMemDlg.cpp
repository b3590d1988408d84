/*
 * Connects the memory dump dialog to its controller. OnOk hands both paths over, the controller's
 * callback posts a window message when a run ends, and OnRunDone fetches the result by its request
 * number. Saving goes through the base class, which calls StartSave and TakeSaved here.
 */
#include "CDumpMemDlg.h"

#include "CDumpOutputView.h"
#include "core/INotifier.h"
#include "ui/CWindowMessageEvent.h"

CDumpMemDlg::CDumpMemDlg(int fontPixels, INotifier& notifier, QWidget* parent, CDumpMemController::OpenNames openNames)
    : CDumpToolDlg(QStringLiteral("Dump Memory"), fontPixels, true, notifier, WM_DUMPMEM_SAVE_DONE, parent)
{
    // The callbacks touch no widget and only post a message, so results are picked up in the
    // dialog's own event handling.
    m_controller = std::make_unique<CDumpMemController>(
        [this](uint64_t request) { PostWindowMessage(this, WM_DUMPMEM_RUN_DONE, request); },
        [this] { PostWindowMessage(this, WM_DUMPMEM_SAVE_DONE); }, std::move(openNames));
    m_messages.On(WM_DUMPMEM_RUN_DONE, [this](WPARAM request, LPARAM) {
        OnRunDone(request);
        return 0;
    });
}

CDumpMemDlg::~CDumpMemDlg()
{
    m_controller.reset(); // its workers end before the window goes
}

void CDumpMemDlg::OnOk()
{
    // A refusal leaves the output and the busy line as they were.
    const std::string refused = m_controller->Start(DumpPath(), ElfPath());
    if (!refused.empty()) {
        Tell(refused, INotifier::Warning);
        return;
    }
    SetBusy(true);
}

void CDumpMemDlg::OnRunDone(uint64_t request)
{
    std::optional<CDumpMemAnalysis::Result> result = m_controller->TakeResult(request);
    if (!result)
        return; // a newer run is under way
    SetBusy(false);
    if (!result->message.empty()) {
        Tell(result->message, INotifier::Warning);
        return;
    }
    // The report goes in before the warning, so failed caller names do not hold it back; only the
    // first lookup error is told.
    Output()->SetText(result->report);
    if (!result->lookupErrors.empty())
        Tell("Callers could not be named:\n" + result->lookupErrors.front(), INotifier::Warning);
}

std::string CDumpMemDlg::StartSave(const std::string& path, const std::string& text)
{
    return m_controller->StartSave(path, text);
}

bool CDumpMemDlg::TakeSaved(CUtf16TextSaver::Outcome& outcome)
{
    return m_controller->TakeSaved(outcome);
}

bool CDumpMemDlg::IsBusy() const
{
    return m_controller->Busy() || m_controller->Saving() || Output()->Filling();
}
