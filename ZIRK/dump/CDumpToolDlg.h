#pragma once
#include "dump/CUtf16TextSaver.h"
#include "ui/CThemedDialog.h"
#include "ui/CWindowMessageMap.h"

#include <functional>
#include <string>

class CColorButton;
class CDumpOutputView;
class INotifier;
class QLabel;
class QLineEdit;

// The frame of the dump dialogs: a dump path and an ELF path, each with a browse button, the
// output view, a busy line, OK, an optional "Save As", and Cancel. A change of either path
// clears the output. The dialog of a tool fills in the run; "Save As" goes to its
// controller's saver, whose end comes back as the window message saveDone.
// User-interface thread only.
class CDumpToolDlg : public CThemedDialog {
public:
    // Asks for a path: (caption, Qt filter, save) -> path, empty when the user cancelled.
    using AskPath = std::function<std::string(const QString& caption, const QString& filter, bool save)>;

    void SetAskPath(AskPath ask) { m_askPath = std::move(ask); }

    QLineEdit* DumpEdit() const { return m_dump; }
    QLineEdit* ElfEdit() const { return m_elf; }
    CDumpOutputView* Output() const { return m_output; }
    QLabel* BusyLabel() const { return m_busy; }
    CColorButton* OkButton() const { return m_ok; }
    CColorButton* SaveAsButton() const { return m_saveAs; }

    // OK: the tool's run.
    virtual void OnOk() = 0;
    void OnSaveAs();

protected:
    CDumpToolDlg(const QString& title, int fontPixels, bool withSaveAs, INotifier& notifier, unsigned saveDone,
                 QWidget* parent);
    ~CDumpToolDlg() override;

    bool event(QEvent* event) override;

    // The controller's save and its outcomes.
    virtual std::string StartSave(const std::string& path, const std::string& text) = 0;
    virtual bool TakeSaved(CUtf16TextSaver::Outcome& outcome) = 0;

    std::string DumpPath() const;
    std::string ElfPath() const;
    void SetBusy(bool busy);
    void Tell(const std::string& text, int icon);

    INotifier& m_notifier;
    CWindowMessageMap m_messages;

private:
    void Browse(QLineEdit* edit, const QString& caption, const QString& filter);
    void OnSaved();

    AskPath m_askPath;
    QLineEdit* m_dump = nullptr;
    QLineEdit* m_elf = nullptr;
    CDumpOutputView* m_output = nullptr;
    QLabel* m_busy = nullptr;
    CColorButton* m_ok = nullptr;
    CColorButton* m_saveAs = nullptr;
    CColorButton* m_cancel = nullptr;
};
