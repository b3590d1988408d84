#pragma once
#include "ui/ColorRef.h"

#include <QDialog>

#include <atomic>
#include <optional>

// The base of every dialog and dialog-based pane: light text on the theme's bar face
// (or on a dark brush of its own), check boxes, radio buttons and group boxes on a light brush.
class CThemedDialog : public QDialog {
public:
    static constexpr COLORREF kLightBrushColor = 0xA98A77; // 119, 138, 169
    static constexpr COLORREF kDarkBrushColor = 0x53443B;  // 59, 68, 83
    static constexpr COLORREF kTextColor = 0xF5F5F5;

    // How one control is to be drawn; no brush means the control keeps its default look.
    struct CtlColor {
        std::optional<COLORREF> brush;
        std::optional<COLORREF> text;
        bool transparent = false;
    };

    explicit CThemedDialog(QWidget* parent = nullptr);
    ~CThemedDialog() override;

    // The colours of a control of this dialog, or of the dialog itself.
    virtual CtlColor OnCtlColor(const QWidget* control) const;

    // Options pages check and store their settings here: 0 when done, else the user was told why not.
    virtual int SaveSettings() { return 0; }

    // The dark brush behind statics, edits, list boxes and the dialog face instead of the bar face.
    void SetDark(bool dark);
    bool IsDark() const { return m_dark.load(); }
    // A derived window may give the dark brush another colour.
    void SetDarkBrushColor(COLORREF color);

    // Applies the colours to every control; done when the dialog is shown and when the theme changes.
    void ApplyCtlColors();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    COLORREF DarkOrBarFace() const;
    void ApplyTo(QWidget* widget, const CtlColor& color);

    COLORREF m_lightBrush = kLightBrushColor;
    COLORREF m_darkBrush = kDarkBrushColor;
    std::atomic<bool> m_dark{false};
};
