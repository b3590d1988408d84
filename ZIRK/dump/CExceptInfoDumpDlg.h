#pragma once
#include "dump/CExceptInfoController.h"
#include "ui/CThemedDialog.h"
#include "ui/CWindowMessageMap.h"

#include <functional>
#include <memory>
#include <string>

class CColorButton;
class CDumpOutputView;
class INotifier;
class QLabel;
class QLineEdit;

// "Except Info": an exception-information dump decoded section by section into the output
// view, its typed records as structure trees. The decode starts when the path edit is
// finished or a file is browsed, on CExceptInfoController's worker; a newer path supersedes
// it. When the dump holds omnitrace data the dialog asks whether to save it, and the save
// runs on the controller's saver. "Stack Info" opens the stack dialog on the same file.
// User-interface thread only; the destructor waits for a running decode.
class CExceptInfoDumpDlg : public CThemedDialog {
public:
    static constexpr unsigned WM_EXCEPTINFO_RUN_DONE = WM_USER + 232;  // wParam: the decode's request
    static constexpr unsigned WM_EXCEPTINFO_SAVE_DONE = WM_USER + 233; // the saver's outcome waits

    // Asks for a path: (caption, Qt filter, save) -> path, empty when the user cancelled.
    using AskPath = std::function<std::string(const QString& caption, const QString& filter, bool save)>;
    // Asks whether to save the omnitrace data.
    using AskSave = std::function<bool()>;
    // Opens the stack dialog on the dump's path.
    using OpenStack = std::function<void(const std::string& dumpPath)>;

    CExceptInfoDumpDlg(int fontPixels, INotifier& notifier, CExceptInfoController::EnumSource enums,
                       QWidget* parent = nullptr, CExceptInfoController::LinesFactory lines = nullptr);
    ~CExceptInfoDumpDlg() override;

    void SetAskPath(AskPath ask) { m_askPath = std::move(ask); }
    void SetAskSave(AskSave ask) { m_askSave = std::move(ask); }
    void SetOpenStack(OpenStack open) { m_openStack = std::move(open); }

    QLineEdit* PathEdit() const { return m_path; }
    CDumpOutputView* Output() const { return m_output; }
    CColorButton* StackInfoButton() const { return m_stackInfo; }

    // The path edit is finished: decode the file it names.
    void OnPathFinished();
    void OnBrowse();
    void OnStackInfo();
    // A decode or a save under way, or output still going in.
    bool IsBusy() const;

protected:
    bool event(QEvent* event) override;

private:
    void StartDecode();
    void OnRunDone(uint64_t request);
    void OnSaved();
    void Tell(const std::string& text);

    INotifier& m_notifier;
    const int m_fontPixels;
    CWindowMessageMap m_messages;
    AskPath m_askPath;
    AskSave m_askSave;
    OpenStack m_openStack;
    QLineEdit* m_path = nullptr;
    CDumpOutputView* m_output = nullptr;
    QLabel* m_busy = nullptr;
    CColorButton* m_stackInfo = nullptr;
    std::string m_decoded; // the path of the decode shown or under way
    std::unique_ptr<CExceptInfoController> m_controller;
};
