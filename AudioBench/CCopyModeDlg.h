#pragma once
#include "ui/CThemedDialog.h"

#include <cstdint>
#include <string>
#include <vector>

class CAudioBenchController;
class CTreeCtrlEx;
class QTreeWidgetItem;

// The "Copy" dialog: two mode trees with check boxes, "From:" and "To:". The user ticks one
// source mode and any target modes; OK asks the core to copy and closes only when it did.
// The source tree keeps at most one tick: selecting an item there clears the others.
// User-interface thread; modal.
class CCopyModeDlg : public CThemedDialog {
public:
    CCopyModeDlg(CAudioBenchController& core, QWidget* parent = nullptr);

    CTreeCtrlEx& Source() const { return *m_source; }
    CTreeCtrlEx& Target() const { return *m_target; }
    // The ticked leaves' mode values, depth first.
    static std::vector<uint32_t> Ticked(const CTreeCtrlEx& tree);
    // OK: the problem told and false, or the copy's result.
    bool Ok();
    // The last text told (for tests and pictures).
    const std::string& LastMessage() const { return m_lastMessage; }

private:
    void Tell(const std::string& text);
    void OnSourceSelected(QTreeWidgetItem* item);

    CAudioBenchController& m_core;
    CTreeCtrlEx* m_source;
    CTreeCtrlEx* m_target;
    std::string m_lastMessage;
};
