#pragma once
#include "CAtFilterSite.h"
#include "CQueuedAnswer.h"

#include "ui/CThemedDialog.h"

#include <cstdint>

class CColorButton;
class CTreeCtrlEx;
class QCheckBox;
class QTreeWidgetItem;

// The "Hardware" page of "UE Filter": a check tree of the online and offline hardware log
// filters (groups AP to HW, items L, H, HH), written with "Apply", read with "Sync", all set
// or cleared with "Set". The masks are made and shown by the groups' bit positions.
class CRedcapHWATFilterDlg : public CThemedDialog {
public:
    CRedcapHWATFilterDlg(const CAtFilterSite& site, QWidget* parent = nullptr);
    ~CRedcapHWATFilterDlg() override;

    uint32_t Mask(bool online) const;
    void ShowMask(bool online, uint32_t mask);
    void Sync();
    bool IsBusy() const { return m_busy; }

    CTreeCtrlEx* Tree() const { return m_tree; }
    QTreeWidgetItem* Root(bool online) const { return online ? m_online : m_offline; }
    QCheckBox* CheckAll() const { return m_checkAll; }
    CColorButton* ApplyButton() const { return m_apply; }
    CColorButton* SyncButton() const { return m_sync; }
    CColorButton* CancelButton() const { return m_cancel; }
    CColorButton* SetButton() const { return m_set; }

private:
    void BuildTree();
    void OnApply();
    void OnSet();
    void SetBusy(bool busy);

    CAtFilterSite m_site;
    CQueuedAnswer m_answers{this};
    bool m_busy = false;
    CTreeCtrlEx* m_tree = nullptr;
    QTreeWidgetItem* m_online = nullptr;
    QTreeWidgetItem* m_offline = nullptr;
    QCheckBox* m_checkAll = nullptr;
    CColorButton* m_apply = nullptr;
    CColorButton* m_sync = nullptr;
    CColorButton* m_cancel = nullptr;
    CColorButton* m_set = nullptr;
};
