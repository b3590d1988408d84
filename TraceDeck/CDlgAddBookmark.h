#pragma once
#include "ui/CThemedDialog.h"

#include <string>

class CColorButton;
class QLineEdit;

// Dialog 322: asks for a bookmark's name or description. The caller presets m_strDescription
// and reads it after OK. Modal; user-interface thread.
class CDlgAddBookmark : public CThemedDialog {
public:
    explicit CDlgAddBookmark(QWidget* parent = nullptr);

    // Runs the dialog with the description preset; false (description unchanged) on Cancel.
    static bool Ask(QWidget* parent, std::string& description);

    std::string m_strDescription;

    QLineEdit& Edit() const { return *m_edit; }
    CColorButton& OkButton() const { return *m_btnOK; }

    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* m_edit;
    CColorButton* m_btnOK;
};
