#pragma once
#include "core/CCheckVerController.h"
#include "ui/CThemedDialog.h"
#include "ui/CWaitCursor.h"

#include <optional>

class CColorButton;
class INotifier;
class QComboBox;
class QLabel;
class QLineEdit;

// "CheckVersion": the device's and the installed database's versions side by side, an icon
// that says whether they are equal, and the path of a new database text (typed, picked from
// the device's history or browsed for as "Open Text file") that "Update" installs. Shows what
// its controller says and forwards each button; while an update runs it shows the wait cursor
// and keeps Update greyed, and a close asked for meanwhile waits for the update's end.
// Closing, by Close, Escape or the window's close box, saves the history.
//
// Controls, in order: the group "Text file(*.txt)" with the path box and "...", the group
// "Result:" with "Ver of UE", "Ver of PC" and the icon, then "Update" and "Close".
// User-interface thread only; the controller outlives the dialog.
class CCheckVerDlg : public CThemedDialog {
public:
    CCheckVerDlg(CCheckVerController& controller, INotifier& notifier, QWidget* parent = nullptr);
    ~CCheckVerDlg() override;

    void OnBrowse();
    void OnUpdate();

    // The groups take the dialog's own face, so that "..." inside one shows as a button.
    CtlColor OnCtlColor(const QWidget* control) const override;

    // Closing ends here (Close, Escape, the close box): the history is saved, unless an
    // update runs, which the close then waits for.
    void done(int result) override;

protected:
    // Brought to the foreground as it opens: a caller's window may hold the focus.
    void showEvent(QShowEvent* event) override;

private:
    void OnUpdateDone(const CCheckVerController::Outcome& outcome);
    void ShowVersions();
    void ShowHistory();

    CCheckVerController& m_controller;
    INotifier& m_notifier;
    QComboBox* m_paths;
    CColorButton* m_browse;
    QLineEdit* m_ueVersion;
    QLineEdit* m_pcVersion;
    QLabel* m_icon;
    CColorButton* m_update;
    CColorButton* m_close;
    std::optional<CWaitCursor> m_wait;
    std::optional<int> m_closeAsked;
};
