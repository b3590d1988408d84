#pragma once
#include "ui/CThemedDialog.h"

class CColorButton;
class CListColumn;
class CTextLogSavedJob;
class CThemedTreeCtrl;
class INotifier;
class QLineEdit;

// The export's modal "Select Columns" dialog: the columns to write, ticked in a tree (Index
// first, then the catalogue's names in byte order; shown columns come ticked), and the range
// of message numbers, from the log's first to its last. Save checks the range and the ticks
// (CSaveColumnsRules) and, when both hold, sets them on the export job and closes with OK.
class CDlgSaveColumns : public CThemedDialog {
public:
    static constexpr COLORREF kTreeBackground = 0xA98A77;
    static constexpr COLORREF kTreeText = 0xDCDCDC;

    // job may be null: Save then only says so.
    CDlgSaveColumns(CTextLogSavedJob* job, const CListColumn& columns, INotifier& notifier, QWidget* parent = nullptr);

    CThemedTreeCtrl& Tree() const { return *m_tree; }
    QLineEdit& FromEdit() const { return *m_from; }
    QLineEdit& ToEdit() const { return *m_to; }
    CColorButton& SaveButton() const { return *m_btnSave; }
    void CheckAll(bool checked);

    void accept() override;

private:
    CTextLogSavedJob* m_job;
    INotifier& m_notifier;
    CThemedTreeCtrl* m_tree;
    QLineEdit* m_from;
    QLineEdit* m_to;
    CColorButton* m_btnSave;
};
