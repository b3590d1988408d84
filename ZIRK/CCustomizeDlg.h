#pragma once
#include "CMainMenu.h"

#include "ui/CThemedDialog.h"

#include <QPointer>

#include <functional>
#include <optional>
#include <vector>

class CColorButton;
class CMainToolBars;
class INotifier;
class QComboBox;
class QListWidget;
class QTabWidget;
class QToolBar;

// "Customize", the main window's toolbar customisation (modeless). "Commands": every command of
// the menu bar's menus (the modules' merged menus included, scanned again each time the dialog
// is shown) by its menu, dragged onto a toolbar or added to the chosen one with "Add".
// "Toolbars": the standard, device and user toolbars, shown or hidden by their check boxes;
// "New..." names a user toolbar, "Rename..." and "Delete" act on user toolbars, "Reset" puts a
// built-in toolbar's buttons back. While it is shown, toolbar buttons move without the Alt key.
// The toolbars and their rules are CMainToolBars'; the dialog shows them and forwards.
class CCustomizeDlg : public CThemedDialog {
public:
    using MenuScan = std::function<std::vector<CMainMenu::Category>()>;
    // Asks for a toolbar's name; none when cancelled.
    using NameAsker = std::function<std::optional<QString>(QWidget* parent, const QString& current)>;

    CCustomizeDlg(CMainToolBars& toolbars, MenuScan scan, INotifier& notifier, QWidget* parent = nullptr);
    ~CCustomizeDlg() override;

    // The name box of New... and Rename...; tests put their own in its place.
    void SetNameAsker(NameAsker asker) { m_askName = std::move(asker); }

    QTabWidget* Pages() const { return m_pages; }
    QListWidget* Categories() const { return m_categories; }
    QListWidget* CommandList() const { return m_commands; }
    QComboBox* TargetBox() const { return m_target; }
    CColorButton* AddButton() const { return m_add; }
    QListWidget* ToolBarList() const { return m_toolbarList; }
    CColorButton* NewButton() const { return m_new; }
    CColorButton* RenameButton() const { return m_rename; }
    CColorButton* DeleteButton() const { return m_delete; }
    CColorButton* ResetButton() const { return m_reset; }
    // The toolbar of a row of the toolbar list or of the target box.
    QToolBar* ToolBarOfRow(int row) const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* MakeCommandsPage();
    QWidget* MakeToolBarsPage();
    void ScanMenus();
    void ShowCategory(int row);
    void FillToolBars();
    void UpdateButtons();
    QToolBar* SelectedToolBar() const;
    QAction* SelectedCommand() const;
    void OnAdd();
    void OnNew();
    void OnRename();
    void OnDelete();
    void OnReset();

    CMainToolBars& m_toolbars;
    MenuScan m_scan;
    INotifier& m_notifier;
    NameAsker m_askName;
    struct Menu {
        QString name;
        std::vector<QPointer<QAction>> commands;
    };
    std::vector<Menu> m_menus;
    std::vector<QToolBar*> m_shown; // the toolbars in the list's order
    bool m_filling = false;
    QPoint m_pressAt;

    QTabWidget* m_pages;
    QListWidget* m_categories;
    QListWidget* m_commands;
    QComboBox* m_target;
    CColorButton* m_add;
    QListWidget* m_toolbarList;
    CColorButton* m_new;
    CColorButton* m_rename;
    CColorButton* m_delete;
    CColorButton* m_reset;
};
