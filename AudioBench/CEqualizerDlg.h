#pragma once
#include "ui/CThemedDialog.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class CChartCtrl;
class CColorButton;
class INotifier;
class QLabel;
class QLineEdit;
class QSlider;

// The graphic equaliser: one vertical slider (-60 .. 10, ticks every 5) with an edit box per
// band of AnsConfig_t's "eqBand", and a chart of the curve over frequency (logarithmic axis
// from 100 to the highest frequency + 500 Hz, -60 .. 10 dB). The numbers are the core's
// (EqualizerMath). The edit boxes take digits, backspace and "-"; a typed value counts once
// its box loses the focus; OK makes the gains from the sliders.
//
// Made by the caller with its 32 gains, the highest frequency and a title, run modally.
// User-interface thread.
class CEqualizerDlg : public CThemedDialog {
public:
    static constexpr int kFirstSlider = 13026;
    static constexpr int kFirstEdit = 13058;

    explicit CEqualizerDlg(INotifier& notifier, QWidget* parent = nullptr);
    ~CEqualizerDlg() override;

    // Before the dialog shows: exactly 32 gains (others are ignored), the chart's highest
    // frequency and the caption (empty: "Dialog").
    void SetBands(const std::vector<uint16_t>& gains);
    void SetHighestFrequency(double highest);
    void SetTitle(const std::string& title);
    // The gains: those given, or after OK those of the sliders.
    const std::vector<uint16_t>& Bands() const { return m_bands; }

    QSlider* Slider(int band) const { return m_sliders[band]; }
    QLineEdit* Edit(int band) const { return m_edits[band]; }
    CChartCtrl* Chart() const { return m_chart; }
    CColorButton* OkButton() const { return m_ok; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void accept() override;

private:
    void InitBands();
    void InitChart();
    void DrawChart();
    void OnSliderMoved(int band);
    void OnKillFocusEdit(int band);

    INotifier& m_notifier;
    CChartCtrl* m_chart = nullptr;
    std::array<QSlider*, 32> m_sliders{};
    std::array<QLineEdit*, 32> m_edits{};
    std::array<int, 32> m_lastPositions{};
    std::vector<uint16_t> m_bands;
    double m_highest = 0;
    std::string m_title;
    CColorButton* m_ok = nullptr;
    CColorButton* m_cancel = nullptr;
};
