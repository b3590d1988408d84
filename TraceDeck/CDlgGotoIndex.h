#pragma once
#include "ui/CThemedDialog.h"

#include <cstdint>

class CColorButton;
class INotifier;
class QLineEdit;

// The modal "Go to index" dialog: asks for a message number. OK takes only decimal digits up
// to 2^64 - 1; anything else is refused with a box and the dialog stays open.
class CDlgGotoIndex : public CThemedDialog {
public:
    static constexpr const char* kRefusedText = "Please enter a message number from 0 to 18446744073709551615.";
    explicit CDlgGotoIndex(INotifier& notifier, QWidget* parent = nullptr);

    // The number taken by OK.
    uint64_t Index() const { return m_nIndex; }
    QLineEdit& Edit() const { return *m_edit; }
    CColorButton& OkButton() const { return *m_btnOK; }

    void accept() override;

private:
    INotifier& m_notifier;
    QLineEdit* m_edit;
    CColorButton* m_btnOK;
    uint64_t m_nIndex = 0;
};
