#pragma once
#include "ui/CThemedDialog.h"

class CColorButton;
class QLineEdit;

// "Alias": the name of this workstation, kept in Common\AliasName and shown in the main
// window's title.
class CAddAliasDlg : public CThemedDialog {
public:
    static constexpr int kMaxLength = 200;

    explicit CAddAliasDlg(QWidget* parent = nullptr);
    ~CAddAliasDlg() override;

    QLineEdit* AliasEdit() const { return m_alias; }
    CColorButton* OkButton() const { return m_ok; }
    CColorButton* CancelButton() const { return m_cancel; }

private:
    void OnOK();

    QLineEdit* m_alias = nullptr;
    CColorButton* m_ok = nullptr;
    CColorButton* m_cancel = nullptr;
};
