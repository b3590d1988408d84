#pragma once
// "Save series to csv file" (dialog 9020): the folder to export to (edit 9024, with a browse
// button for folders; the program folder at first) and the offered names, each a checked row
// of list 9023. Export checks the choice ("Please select series.", "Please select output path.",
// each leaving the dialog open) and closes it with the checked names in list order; the owner
// then runs the export, whose thread makes a missing folder. The dialog touches no file.
// User-interface thread only.
#include "ui/CThemedDialog.h"

#include <string>
#include <vector>

class CListColor;
class INotifier;
class QLineEdit;
class QPushButton;

class CDlgExportSeriesInfo : public CThemedDialog {
public:
    static constexpr const char* kCaption = "Save series to csv file";
    static constexpr const char* kSelectSeries = "Please select series.";
    static constexpr const char* kSelectPath = "Please select output path.";

    CDlgExportSeriesInfo(const std::vector<std::string>& names, const std::string& folder, INotifier& notifier,
                         QWidget* parent = nullptr);

    // Export: true, and the dialog accepted, when the choice holds.
    bool OnBnClickedExport();
    void SetChecked(int row, bool checked);
    void SetFolder(const std::string& folder);

    const std::vector<std::string>& ChosenNames() const { return m_chosen; }
    const std::string& ChosenFolder() const { return m_folder; }
    CListColor& List() const { return *m_list; }
    QPushButton& ExportButton() const { return *m_export; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void OnBrowse();
    void FitColumn();

    INotifier& m_notifier;
    QLineEdit* m_path;
    CListColor* m_list;
    QPushButton* m_export;
    std::vector<std::string> m_chosen;
    std::string m_folder;
};
