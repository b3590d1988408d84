#pragma once
#include "CAtFilterSite.h"
#include "CQueuedAnswer.h"

#include "ui/CThemedDialog.h"

class CColorButton;
class QCheckBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;

// "Log Filter" (chip type 100): the device's global log level and its ten owners' levels,
// read with "Sync State" and set one at a time with "&Apply". Modeless, kept by the main
// window. Every exchange runs on the exchange's thread; the buttons are off until its
// answer arrives, so the window keeps painting while the device takes its time.
class CATFilterDlg : public CThemedDialog {
public:
    CATFilterDlg(const CAtFilterSite& site, QWidget* parent = nullptr);
    ~CATFilterDlg() override;

    // Reads the levels and shows them ("Unknown" when the read fails).
    void ReadAndShowState();
    bool IsBusy() const { return m_busy; }

    QLineEdit* OwnerEdit() const { return m_ownerEdit; }
    QLineEdit* LevelEdit() const { return m_levelEdit; }
    QPlainTextEdit* StateText() const { return m_state; }
    QCheckBox* UsingOwnerId() const { return m_usingOwner; }
    QListWidget* OwnerList() const { return m_owners; }
    QListWidget* LevelList() const { return m_levels; }
    CColorButton* ApplyButton() const { return m_apply; }
    CColorButton* CancelButton() const { return m_cancel; }
    CColorButton* SyncButton() const { return m_sync; }

private:
    void OnApply();
    void OnUsingOwnerId();
    void ShowState(bool ok);
    void SetBusy(bool busy);

    CAtFilterSite m_site;
    CQueuedAnswer m_answers{this};
    bool m_busy = false;
    QLineEdit* m_ownerEdit = nullptr;
    QLineEdit* m_levelEdit = nullptr;
    QPlainTextEdit* m_state = nullptr;
    QCheckBox* m_usingOwner = nullptr;
    QListWidget* m_owners = nullptr;
    QListWidget* m_levels = nullptr;
    CColorButton* m_apply = nullptr;
    CColorButton* m_cancel = nullptr;
    CColorButton* m_sync = nullptr;
};
