#pragma once
#include "core/CAudioBenchController.h"
#include "ui/CThemedDialog.h"

#include <string>
#include <vector>

class CListColor;
class INotifier;

// The "Audio" dialog: the known audio messages (owner, module, message), from which the
// user picks those whose payload the export saves. Its rows come from the core
// (CAudioBenchController::SaveRows); "Save" without a selection is refused with a box.
// User-interface thread; modal.
class CAudioSaveDlg : public CThemedDialog {
public:
    static constexpr const char* kNoSelection = "Please select at least one item!!!";

    CAudioSaveDlg(std::vector<CAudioBenchController::SaveRow> rows, INotifier& notifier, QWidget* parent = nullptr);

    CListColor& List() const { return *m_list; }
    // The picked names in row order; filled by "Save".
    const std::vector<std::string>& Picked() const { return m_picked; }
    void SelectAll();
    // "Save": false (told) without a selection.
    bool Save();

private:
    std::vector<CAudioBenchController::SaveRow> m_rows;
    INotifier& m_notifier;
    CListColor* m_list;
    std::vector<std::string> m_picked;
};
