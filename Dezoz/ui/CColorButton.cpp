/*
 * Paints a push button itself: the face first, then a bevel, and last the label, which the style
 * draws. Pointer events set a flag and ask for a repaint; the paint code turns that flag, the down
 * state and the focus into a face colour and an edge.
 */
#include "CColorButton.h"

#include <QEnterEvent>
#include <QPainter>
#include <QStyleOptionButton>

CColorButton::CColorButton(QWidget* parent) : CColorButton(QString(), parent) {}

CColorButton::CColorButton(const QString& text, QWidget* parent) : QPushButton(text, parent)
{
    setAttribute(Qt::WA_Hover);
}

CColorButton::~CColorButton() = default;

COLORREF CColorButton::FaceColor(bool highlighted, bool pressed, bool focused)
{
    if (highlighted || pressed)
        return kHotColor;
    return focused ? kFocusColor : kFaceColor;
}

void CColorButton::enterEvent(QEnterEvent* event)
{
    m_hot = true;
    update();
    QPushButton::enterEvent(event);
}

void CColorButton::leaveEvent(QEvent* event)
{
    m_hot = false;
    update();
    QPushButton::leaveEvent(event);
}

void CColorButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Stored before the fill, which reads it; WasFocused therefore tells the focus as of the last
    // paint.
    m_focused = hasFocus();
    OnFillBackground(painter, rect());
    OnDrawBorder(painter, rect());

    QStyleOptionButton option;
    initStyleOption(&option);
    const QColor text = ToQColor(kTextColor);
    // The two groups set here cover active and inactive windows; a disabled button keeps its
    // palette's own text colour.
    option.palette.setColor(QPalette::Active, QPalette::ButtonText, text);
    option.palette.setColor(QPalette::Inactive, QPalette::ButtonText, text);
    style()->drawControl(QStyle::CE_PushButtonLabel, &option, &painter, this);
}

void CColorButton::OnFillBackground(QPainter& painter, const QRect& rect)
{
    painter.fillRect(rect, ToQColor(FaceColor(IsHighlighted(), IsPressed(), m_focused)));
}

void CColorButton::OnDrawBorder(QPainter& painter, const QRect& rect)
{
    const bool pressed = IsPressed();
    if (!pressed && !IsHighlighted())
        return;
    const QColor shadow = palette().color(QPalette::Dark);
    const QColor light = palette().color(QPalette::Light);
    // Light edges at the top and left look raised; swapping the two colours while pressed makes
    // the button look sunken.
    const QColor& topLeft = pressed ? shadow : light;
    const QColor& bottomRight = pressed ? light : shadow;
    const QRect r = rect.adjusted(0, 0, -1, -1);
    painter.setPen(topLeft);
    painter.drawLine(r.topLeft(), r.topRight());
    painter.drawLine(r.topLeft(), r.bottomLeft());
    painter.setPen(bottomRight);
    painter.drawLine(r.bottomLeft(), r.bottomRight());
    painter.drawLine(r.topRight(), r.bottomRight());
}
