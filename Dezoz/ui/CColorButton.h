#pragma once
#include "ui/ColorRef.h"

#include <QPushButton>

// A push button painted in the program's colours: blue-grey at rest, darker under the
// pointer or while pressed, darkest while it has the focus; light text.
class CColorButton : public QPushButton {
public:
    static constexpr COLORREF kTextColor = 0xF5F5F5;
    static constexpr COLORREF kFaceColor = RGB(119, 138, 169);
    static constexpr COLORREF kHotColor = RGB(41, 49, 61);
    static constexpr COLORREF kFocusColor = RGB(34, 41, 51);

    explicit CColorButton(QWidget* parent = nullptr);
    explicit CColorButton(const QString& text, QWidget* parent = nullptr);
    ~CColorButton() override;

    // The face colour for a state: hot or pressed wins over focused.
    static COLORREF FaceColor(bool highlighted, bool pressed, bool focused);
    bool WasFocused() const { return m_focused; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

    virtual void OnFillBackground(QPainter& painter, const QRect& rect);
    virtual void OnDrawBorder(QPainter& painter, const QRect& rect);

private:
    bool IsHighlighted() const { return m_hot; }
    bool IsPressed() const { return isDown(); }

    bool m_focused = false;
    bool m_hot = false;
};
