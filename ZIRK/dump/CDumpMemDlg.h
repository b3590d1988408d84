#pragma once
#include "CDumpToolDlg.h"
#include "dump/CDumpMemController.h"

#include <memory>

// "Dump Memory": a RAM dump and the firmware's ELF file in, the heap report out (task
// totals, the control block's verdict, one line per allocation), which "Save As" writes as
// a UTF-16 text file. It forwards to CDumpMemController and shows what comes back; while a
// run is in flight it says so and stays usable (OK again starts a newer run).
// User-interface thread only; the destructor waits for a running analysis.
class CDumpMemDlg : public CDumpToolDlg {
public:
    static constexpr unsigned WM_DUMPMEM_RUN_DONE = WM_USER + 226;  // wParam: the run's request
    static constexpr unsigned WM_DUMPMEM_SAVE_DONE = WM_USER + 227; // the saver's outcome waits

    // fontPixels: Common\UIFontSize. openNames: null looks callers up in the ELF file.
    CDumpMemDlg(int fontPixels, INotifier& notifier, QWidget* parent = nullptr,
                CDumpMemController::OpenNames openNames = nullptr);
    ~CDumpMemDlg() override;

    // A run or a save under way, or output still going in.
    bool IsBusy() const;
    void OnOk() override;

protected:
    std::string StartSave(const std::string& path, const std::string& text) override;
    bool TakeSaved(CUtf16TextSaver::Outcome& outcome) override;

private:
    void OnRunDone(uint64_t request);

    std::unique_ptr<CDumpMemController> m_controller;
};
