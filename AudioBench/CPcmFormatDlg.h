#pragma once
#include "ui/CThemedDialog.h"

class CColorButton;
class CPCMTarget;
class INotifier;
class QLineEdit;
class QListWidget;
class QRadioButton;

// The "PCM Data Format" dialog: the sample rate (typed, or picked from the list, which copies
// the entry into the edit box), channels ("Mono" always checked, "Stereo" disabled),
// resolution and byte order. OK hands the choices to PcmFormatRule, which stores them into
// the record and accepts; a refused rate is told through the notifier and the dialog stays
// open. Cancel changes nothing. User-interface thread.
class CPcmFormatDlg : public CThemedDialog {
public:
    static constexpr const char* kCaption = "PCM Data Format";

    CPcmFormatDlg(CPCMTarget& target, INotifier& notifier, QWidget* parent = nullptr);
    ~CPcmFormatDlg() override;

    QLineEdit& RateEdit() const { return *m_rate; }
    QListWidget& RateList() const { return *m_rates; }
    CColorButton& OkButton() const { return *m_ok; }

    void accept() override;

private:
    void BuildControls();
    void ShowTarget();

    CPCMTarget& m_target;
    INotifier& m_notifier;
    QLineEdit* m_rate = nullptr;
    QListWidget* m_rates = nullptr;
    QRadioButton* m_mono = nullptr;
    QRadioButton* m_stereo = nullptr;
    QRadioButton* m_bits8 = nullptr;
    QRadioButton* m_bits16 = nullptr;
    QRadioButton* m_bits32 = nullptr;
    QRadioButton* m_little = nullptr;
    QRadioButton* m_big = nullptr;
    CColorButton* m_ok = nullptr;
    CColorButton* m_cancel = nullptr;
};
