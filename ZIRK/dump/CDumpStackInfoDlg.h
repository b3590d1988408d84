#pragma once
#include "CDumpToolDlg.h"
#include "dump/CStackInfoController.h"

#include <memory>

// "Stack Information": the call stack of an exception-information dump, each address with
// its source place and functions from the firmware's ELF file. It forwards to
// CStackInfoController and shows what comes back; while a run is in flight it says so and
// stays usable. Opened by the exception-information dialog with the dump's path.
// User-interface thread only; the destructor waits for a running lookup.
class CDumpStackInfoDlg : public CDumpToolDlg {
public:
    static constexpr unsigned WM_STACKINFO_RUN_DONE = WM_USER + 228;  // wParam: the run's request
    static constexpr unsigned WM_STACKINFO_SAVE_DONE = WM_USER + 229; // the saver's outcome waits

    CDumpStackInfoDlg(int fontPixels, INotifier& notifier, const std::string& dumpPath, QWidget* parent = nullptr,
                      CStackInfoController::OpenNames openNames = nullptr);
    ~CDumpStackInfoDlg() override;

    // A run or a save under way, or output still going in.
    bool IsBusy() const;
    void OnOk() override;

protected:
    std::string StartSave(const std::string& path, const std::string& text) override;
    bool TakeSaved(CUtf16TextSaver::Outcome& outcome) override;

private:
    void OnRunDone(uint64_t request);

    std::unique_ptr<CStackInfoController> m_controller;
};
