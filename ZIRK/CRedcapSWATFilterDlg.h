#pragma once
#include "CAtFilterSite.h"
#include "CCellComboBox.h"
#include "CQueuedAnswer.h"
#include "CUeFilterCommands.h"

#include "ui/CThemedDialog.h"

#include <QPointer>

#include <cstdint>
#include <vector>

class CColorButton;
class CListColor;
class QComboBox;

// The "Software" page of "UE Filter": the owners of the database's owner enumeration, the
// modules of the selected owner with their levels ("Level 0" to "Level 3", edited in place
// with a CCellComboBox), written with "Apply" and read with "Sync". The levels themselves
// (as the device has them and as edited) are held by the exchange; the module list shows the
// selected owner's and hands edits back when the selection moves or before Apply.
class CRedcapSWATFilterDlg : public CThemedDialog {
public:
    static constexpr const char* kMissingEnum = "Can't find enum %s in db file!";

    CRedcapSWATFilterDlg(const CAtFilterSite& site, QWidget* parent = nullptr);
    ~CRedcapSWATFilterDlg() override;

    // Reads the database's owners and modules and lists the first owner; false (told) when
    // an enumeration is missing, which leaves the page without owners.
    bool LoadOwners();
    void Sync();
    bool IsBusy() const { return m_busy; }

    // The module list's "Level" editor opened over a row's cell.
    CCellComboBox* EditLevel(int row);
    CCellComboBox* LevelEditor() const { return m_editor; }
    // The owner of the selected row; -1 without one.
    int64_t SelectedOwner() const;
    void SelectOwnerRow(int row);

    CListColor* OwnerList() const { return m_owners; }
    CListColor* ModuleList() const { return m_modules; }
    QComboBox* AllOwnersLevel() const { return m_allOwners; }
    QComboBox* AllModulesLevel() const { return m_allModules; }
    CColorButton* ApplyButton() const { return m_apply; }
    CColorButton* SyncButton() const { return m_sync; }
    CColorButton* CancelButton() const { return m_cancel; }
    CColorButton* SetAllOwnersButton() const { return m_setOwners; }
    CColorButton* SetAllModulesButton() const { return m_setModules; }

private:
    void ShowModules(uint32_t owner);
    void DisplayLevels(uint32_t owner);
    // The module list's levels into the owner's pending levels.
    void ReadBack(uint32_t owner);
    void OnOwnerChanged(int current, int previous);
    void OnModuleClicked(int row, int column);
    void OnEditEnded(int row, int column, const QString& text);
    void OnApply();
    void OnSetAllOwners();
    void OnSetAllModules();
    void SetBusy(bool busy);

    CAtFilterSite m_site;
    CQueuedAnswer m_answers{this};
    bool m_busy = false;
    CUeFilterCommands::NameTables m_tables;
    std::vector<uint32_t> m_ownerRows;  // owner value of each owner row
    std::vector<uint32_t> m_moduleRows; // module value of each module row
    QPointer<CCellComboBox> m_editor;
    CListColor* m_owners = nullptr;
    CListColor* m_modules = nullptr;
    QComboBox* m_allOwners = nullptr;
    QComboBox* m_allModules = nullptr;
    CColorButton* m_apply = nullptr;
    CColorButton* m_sync = nullptr;
    CColorButton* m_cancel = nullptr;
    CColorButton* m_setOwners = nullptr;
    CColorButton* m_setModules = nullptr;
};
