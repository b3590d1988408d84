#pragma once
#include "ui/CThemedDialog.h"

#include <QList>
#include <QPointer>

class CColorButton;
class QListWidget;
class QMdiArea;
class QMdiSubWindow;

// "Windows": the open documents of the tabbed area, in tab order. "Activate" brings the chosen
// one forward and closes the dialog; "Close" closes the chosen ones (the list follows); "Save"
// stays disabled, as documents here have nothing to save; "OK" closes the dialog.
class CWindowsDlg : public CThemedDialog {
public:
    explicit CWindowsDlg(QMdiArea& area, QWidget* parent = nullptr);
    ~CWindowsDlg() override;

    QListWidget* List() const { return m_list; }
    CColorButton* ActivateButton() const { return m_activate; }
    CColorButton* SaveButton() const { return m_save; }
    CColorButton* CloseButton() const { return m_close; }
    CColorButton* OkButton() const { return m_ok; }

private:
    void Fill();
    void UpdateButtons();
    QList<QMdiSubWindow*> Chosen() const;
    void OnActivate();
    void OnCloseWindows();

    QMdiArea& m_area;
    QList<QPointer<QMdiSubWindow>> m_documents; // in the list's order
    QListWidget* m_list;
    CColorButton* m_activate;
    CColorButton* m_save;
    CColorButton* m_close;
    CColorButton* m_ok;
};
