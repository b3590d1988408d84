#pragma once
#include "ui/CThemedDialog.h"

#include <map>
#include <vector>

class CColorButton;
class COptionsSettings;
class CTreeCtrlEx;
class INotifier;
class QFrame;
class QTreeWidgetItem;

// "Options": a tree of settings pages on the left, the chosen page on the right. Every page is
// made at opening, hidden; the ones shown are listed in the order of their first showing, and
// OK saves the listed pages in that order, stopping (the dialog open) at the first that refuses.
// Pages never shown are not saved.
class COptionsDlg : public CThemedDialog {
public:
    COptionsDlg(COptionsSettings& settings, INotifier& notifier, QWidget* parent = nullptr);
    ~COptionsDlg() override;

    // The leaf's page, or its first child's for a node with children (a click on the tree).
    void ShowPageOf(QTreeWidgetItem* item);
    const std::vector<CThemedDialog*>& ShownPages() const { return m_shown; }
    CThemedDialog* PageOf(const QString& leaf) const;
    CTreeCtrlEx* Tree() const { return m_tree; }
    CColorButton* OkButton() const { return m_ok; }
    CColorButton* CancelButton() const { return m_cancel; }

private:
    QTreeWidgetItem* AddLeaf(QTreeWidgetItem* root, const QString& text, CThemedDialog* page);
    void ShowPage(CThemedDialog* page);
    void OnOK();

    CTreeCtrlEx* m_tree = nullptr;
    QFrame* m_frame = nullptr;
    CColorButton* m_ok = nullptr;
    CColorButton* m_cancel = nullptr;
    std::map<QTreeWidgetItem*, CThemedDialog*> m_pages;
    std::vector<CThemedDialog*> m_shown;
};
