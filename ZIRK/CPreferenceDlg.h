#pragma once
#include "ui/CThemedDialog.h"

#include <vector>

class COptionsSettings;
class INotifier;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QToolButton;

// The "Save" page of the options: automatic saving of logs, its size limit and folder, and
// what zipped saves carry. The size, folder and their companions are enabled only while
// "AutoSave Log File" is checked.
class CPreferenceDlg : public CThemedDialog {
public:
    CPreferenceDlg(COptionsSettings& settings, INotifier& notifier, QWidget* parent = nullptr);
    ~CPreferenceDlg() override;

    // 0 when stored; else the refusal was shown and nothing stored.
    int SaveSettings() override;

    QCheckBox* AutoSaveBox() const { return m_autoSave; }
    QComboBox* SizeBox() const { return m_size; }
    QLineEdit* FolderEdit() const { return m_folder; }
    QToolButton* BrowseButton() const { return m_browse; }
    QCheckBox* DeleteOldZipsBox() const { return m_deleteOldZips; }
    QCheckBox* SaveOnExitBox() const { return m_saveOnExit; }
    QCheckBox* CsvBox() const { return m_csv; }
    QCheckBox* TextBox() const { return m_text; }

private:
    void UpdateEnabled();
    void OnBrowse();

    COptionsSettings& m_settings;
    INotifier& m_notifier;
    QCheckBox* m_autoSave = nullptr;
    QComboBox* m_size = nullptr;
    QLineEdit* m_folder = nullptr;
    QToolButton* m_browse = nullptr;
    QCheckBox* m_deleteOldZips = nullptr;
    QCheckBox* m_saveOnExit = nullptr;
    QCheckBox* m_csv = nullptr;
    QCheckBox* m_text = nullptr;
    std::vector<QLabel*> m_labels;
};
