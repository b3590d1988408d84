#pragma once
#include "dump/CRamDumpController.h"
#include "ui/CThemedDialog.h"
#include "ui/CWindowMessageMap.h"

#include <functional>
#include <memory>
#include <string>

class CColorButton;
class CXMLAdapter;
class INotifier;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;

// "RamDump": prepares a TRACE32 run on a captured RAM dump. The dump's form and cells are
// shown once its path is finished or browsed; OK hands the dump, the ELF file of the chosen
// family (and core, for "MV400 Series") and the TRACE32 program to CRamDumpController, whose
// worker writes the scripts and starts TRACE32; the dialog closes when that succeeded and
// shows the messages otherwise. Paths holding a control character are refused as they come.
// User-interface thread only; the destructor waits for a running look.
class CRamDumpDlg : public CThemedDialog {
public:
    static constexpr unsigned WM_RAMDUMP_LOOK_DONE = WM_USER + 234; // wParam: the look's request
    static constexpr unsigned WM_RAMDUMP_GENERATED = WM_USER + 235; // the preparation's outcome waits

    using AskPath = std::function<std::string(const QString& caption, const QString& filter)>;

    CRamDumpDlg(CXMLAdapter& config, CT32ScriptWriter::Folders folders, INotifier& notifier,
                const std::string& dumpPath, QWidget* parent = nullptr);
    ~CRamDumpDlg() override;

    void SetAskPath(AskPath ask) { m_askPath = std::move(ask); }

    QLineEdit* DumpEdit() const { return m_dump; }
    QLineEdit* T32Edit() const { return m_t32; }
    // The ELF edit of the checked family.
    QLineEdit* ElfEdit() const;
    QRadioButton* Cat1Radio() const { return m_cat1; }
    QRadioButton* Mv400Radio() const { return m_mv400; }
    QComboBox* CoreList() const { return m_cores; }
    QLabel* LookLabel() const { return m_look; }

    void OnDumpFinished();
    void OnBrowseDump();
    void OnBrowseElf();
    void OnBrowseT32();
    void OnOk();
    // A look or a preparation under way.
    bool IsBusy() const;

protected:
    bool event(QEvent* event) override;

private:
    void ShowFamily();
    void StartLook();
    void OnLookDone(uint64_t request);
    void OnGenerated();
    void Tell(const std::string& text);

    INotifier& m_notifier;
    CWindowMessageMap m_messages;
    AskPath m_askPath;
    QLineEdit* m_dump = nullptr;
    QLineEdit* m_t32 = nullptr;
    QRadioButton* m_cat1 = nullptr;
    QRadioButton* m_mv400 = nullptr;
    QComboBox* m_cores = nullptr;
    QLabel* m_coreLabel = nullptr;
    QLineEdit* m_cat1Elf = nullptr;
    QLineEdit* m_mv400Elf = nullptr;
    QLabel* m_look = nullptr;
    QLabel* m_busy = nullptr;
    CColorButton* m_ok = nullptr;
    std::string m_looked; // the dump path of the look shown or under way
    std::unique_ptr<CRamDumpController> m_controller;
};
