#pragma once
#include "ui/CThemedDialog.h"
#include "ui/CWindowMessageMap.h"

#include <functional>

class CColorButton;
class QLabel;
class QProgressBar;

// Dialog 303: a small modeless progress window with an Abort button, for the log viewer's
// long operations (the same-message scan, exports). The owner sets the caption, the bar's
// upper bound and the abort handler, shows it, and moves the bar; Abort only calls the
// handler (the owner stops its work and hides or destroys the dialog). When shown it places
// itself at the lower right of the main window.
//
// Window messages it takes, posted by PostPosition and PostClose (WM_TD_PROGRESS_POS and
// WM_TD_PROGRESS_CLOSE): the bar moves; the dialog hides and deletes itself.
//
// Threading: the user-interface thread; others post the two messages.
class CDlgProgress : public CThemedDialog {
public:
    static constexpr const char* kDefaultCaption = "Parsing log file ...";

    explicit CDlgProgress(QWidget* parent = nullptr);

    void SetCaption(const QString& caption);
    // The bar runs from 0 to upper (a negative bound counts as 0).
    void SetRange(int upper);
    int Range() const;
    void SetPos(int position);
    int Pos() const;
    void SetAbortHandler(std::function<void()> onAbort) { m_onAbort = std::move(onAbort); }
    CColorButton& AbortButton() const { return *m_btnAbort; }

    // The dialog's window messages, from any thread; false without a dialog.
    static bool PostPosition(QObject* dialog, int position);
    static bool PostClose(QObject* dialog);

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    void PlaceInMainWindow();
    void BindMessages();
    void OnClose();

    QLabel* m_caption;
    QProgressBar* m_bar;
    CColorButton* m_btnAbort;
    std::function<void()> m_onAbort;
    CWindowMessageMap m_messages;
};
