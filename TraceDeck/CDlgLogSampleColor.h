#pragma once
#include "ui/CThemedDialog.h"

#include <array>
#include <functional>

class CColorButton;
class CLogColors;
class QLabel;
class QPushButton;

// Dialog 3000 "Omnitrace Sample Color": the five log-source colours of the list's rows, each
// with a sample "AaBbCc" on the list's background and a colour button. A button changes its
// palette entry at once; Apply saves, Reset restores the defaults, OK saves and hides,
// Cancel (Esc) hides without saving (the chosen colours stay for the run). After Apply,
// Reset and OK the owner's change handler runs (the frame shows the page again). Modeless;
// centred in the screen's work area whenever it is shown or resized.
//
// Threading: the user-interface thread.
class CDlgLogSampleColor : public CThemedDialog {
public:
    static constexpr int kSampleFirstId = 3059;
    static constexpr int kButtonFirstId = 3065;
    static constexpr COLORREF kSampleBack = 0x695547;

    CDlgLogSampleColor(CLogColors& colors, QWidget* parent = nullptr);

    void SetChangeHandler(std::function<void()> onChange) { m_onChange = std::move(onChange); }
    // A colour button's choice, as the colour picker gives it.
    void ChooseColor(int index, COLORREF color);
    QPushButton& ColorButton(int index) const { return *m_buttons[static_cast<size_t>(index)]; }
    QLabel& Sample(int index) const { return *m_samples[static_cast<size_t>(index)]; }
    CColorButton& ApplyButton() const { return *m_btnApply; }
    CColorButton& ResetButton() const { return *m_btnReset; }
    CColorButton& OkButton() const { return *m_btnOK; }

    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void ShowColors();
    void Changed();
    void Centre();

    CLogColors& m_colors;
    std::function<void()> m_onChange;
    std::array<QLabel*, 5> m_samples{};
    std::array<QPushButton*, 5> m_buttons{};
    CColorButton* m_btnApply;
    CColorButton* m_btnReset;
    CColorButton* m_btnOK;
};
