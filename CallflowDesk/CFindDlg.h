#pragma once
#include "ui/CThemedDialog.h"

#include <deque>
#include <functional>
#include <string>

class QCheckBox;
class QComboBox;
class QPushButton;

// Dialog 8010 "Find": the text to find (its list keeps the texts searched for, newest first),
// "Match Case", "Find Previous" and "Find Next". It only shows and forwards: the search step is
// the frame's (CCallflowFind), which answers whether a row was found. Enter on a button or in
// the text searches on in the current direction; Enter elsewhere does nothing, and never
// closes the dialog. Modeless; user-interface thread.
class CFindDlg : public CThemedDialog {
public:
    // The search: text, upwards, match case; true when a row was found.
    using FindHandler = std::function<bool(const std::string&, bool, bool)>;
    // Told when a search finds nothing.
    using EndHandler = std::function<void()>;

    CFindDlg(QWidget* parent, FindHandler find, EndHandler end);

    // The texts searched for, newest first, as the combo box's list.
    void SetHistory(const std::deque<std::string>& texts);
    QComboBox& Text() { return *m_text; }
    QCheckBox& MatchCase() { return *m_matchCase; }
    QPushButton& Next() { return *m_next; }
    QPushButton& Previous() { return *m_previous; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Search(bool up);

    FindHandler m_find;
    EndHandler m_end;
    QComboBox* m_text;
    QCheckBox* m_matchCase;
    QPushButton* m_previous;
    QPushButton* m_next;
    bool m_up = false;
};
