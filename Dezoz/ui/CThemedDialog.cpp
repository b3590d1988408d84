/*
 * Colours a dialog and its controls by writing to their palettes. ApplyCtlColors walks the dialog
 * and its descendants, asks the virtual OnCtlColor for each one's colours and lets ApplyTo put
 * them into the palette roles that kind of widget paints with. It runs on showing, on an
 * application palette change and after each setter, so controls added later are coloured at the
 * next of these.
 */
#include "CThemedDialog.h"

#include "CThemeColors.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTextEdit>

namespace {

// The control classes the colour requests tell apart.
enum class CtlKind { CheckOrGroup, Static, Edit, ListBox, Other };

CtlKind KindOf(const QWidget* w)
{
    if (qobject_cast<const QCheckBox*>(w) || qobject_cast<const QRadioButton*>(w) ||
        qobject_cast<const QGroupBox*>(w))
        return CtlKind::CheckOrGroup;
    if (qobject_cast<const QLabel*>(w) || qobject_cast<const QSlider*>(w))
        return CtlKind::Static;
    if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w) ||
        qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w))
        return CtlKind::Edit;
    // A list box; the report lists and trees draw themselves.
    if (qobject_cast<const QListView*>(w))
        return CtlKind::ListBox;
    // Push buttons, combo boxes, trees and plain containers end here and get no brush, so ApplyTo
    // leaves their palette alone.
    return CtlKind::Other;
}

} // namespace

CThemedDialog::CThemedDialog(QWidget* parent) : QDialog(parent) {}

CThemedDialog::~CThemedDialog() = default;

COLORREF CThemedDialog::DarkOrBarFace() const
{
    return m_dark.load() ? m_darkBrush : CThemeColors::BarFace();
}

CThemedDialog::CtlColor CThemedDialog::OnCtlColor(const QWidget* control) const
{
    // Tested first, since KindOf would class the dialog as Other and leave it without a brush.
    if (control == this)
        return {DarkOrBarFace(), std::nullopt, true};
    switch (KindOf(control)) {
    case CtlKind::CheckOrGroup:
        // No text colour is given, so these controls keep the one in their palette.
        return {m_lightBrush, std::nullopt, true};
    case CtlKind::Static:
    case CtlKind::Edit:
    case CtlKind::ListBox:
        return {DarkOrBarFace(), kTextColor, true};
    case CtlKind::Other:
        break;
    }
    return {};
}

void CThemedDialog::SetDark(bool dark)
{
    m_dark.store(dark);
    ApplyCtlColors();
}

void CThemedDialog::SetDarkBrushColor(COLORREF color)
{
    m_darkBrush = color;
    ApplyCtlColors();
}

void CThemedDialog::ApplyTo(QWidget* widget, const CtlColor& color)
{
    if (!color.brush)
        return;
    QPalette palette = widget->palette();
    const QColor brush = ToQColor(*color.brush);
    const bool editLike = KindOf(widget) == CtlKind::Edit || KindOf(widget) == CtlKind::ListBox;
    // Edits and lists paint their inner area with Base; other widgets show the brush through their
    // background role, which needs the automatic fill switched on below.
    palette.setColor(editLike ? QPalette::Base : widget->backgroundRole(), brush);
    if (color.text) {
        const QColor text = ToQColor(*color.text);
        palette.setColor(widget->foregroundRole(), text);
        palette.setColor(QPalette::Text, text);
    }
    widget->setPalette(palette);
    widget->setAutoFillBackground(!editLike);
}

void CThemedDialog::ApplyCtlColors()
{
    ApplyTo(this, OnCtlColor(this));
    for (QWidget* child : findChildren<QWidget*>()) {
        // Controls of a nested themed pane follow that pane's own colours.
        QWidget* owner = child->parentWidget();
        while (owner && owner != this && !dynamic_cast<CThemedDialog*>(owner))
            owner = owner->parentWidget();
        if (owner != this)
            continue;
        ApplyTo(child, OnCtlColor(child));
    }
}

void CThemedDialog::showEvent(QShowEvent* event)
{
    ApplyCtlColors();
    QDialog::showEvent(event);
}

void CThemedDialog::changeEvent(QEvent* event)
{
    // The bar face comes from the application palette and has to be read again. The setPalette
    // calls this causes send PaletteChange, a different event, so the handler does not call itself
    // in a circle.
    if (event->type() == QEvent::ApplicationPaletteChange)
        ApplyCtlColors();
    QDialog::changeEvent(event);
}
