/*
 * Draws a button as one of two pictures and, when it has an owner and menu items, turns a right
 * press into a menu whose result goes to the owner as messages. Hover state comes from the enter
 * and leave events, menu state from ShowMenu, and paintEvent combines both. Left presses keep the
 * base button's behaviour.
 */
#include "CAudioPathButton.h"

#include "core/AudioBenchMessages.h"
#include "ui/CWindowMessageEvent.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

CAudioPathButton::CAudioPathButton(int id, QWidget* parent) : QAbstractButton(parent), m_id(id)
{
    setObjectName(QString::number(id));
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
}

CAudioPathButton::~CAudioPathButton() = default;

void CAudioPathButton::SetBitmaps(const QPixmap& hover, const QPixmap& normal)
{
    m_hoverPicture = hover;
    m_normal = normal;
    resize(m_normal.deviceIndependentSize().toSize());
    update();
}

void CAudioPathButton::SetMenu(QObject* owner, MenuItems items)
{
    m_owner = owner;
    m_items = std::move(items);
}

QSize CAudioPathButton::sizeHint() const
{
    return m_normal.deviceIndependentSize().toSize();
}

void CAudioPathButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The menu flag keeps the hover picture up while the pointer is over the menu. Without a hover
    // picture the normal one is used.
    const QPixmap& picture = (m_hover || m_menuShown) && !m_hoverPicture.isNull() ? m_hoverPicture : m_normal;
    painter.drawPixmap(0, 0, picture);
}

void CAudioPathButton::enterEvent(QEnterEvent* event)
{
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void CAudioPathButton::leaveEvent(QEvent* event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void CAudioPathButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton && m_owner && !m_items.empty()) {
        event->accept();
        ShowMenu();
        return;
    }
    QAbstractButton::mousePressEvent(event);
}

void CAudioPathButton::ShowMenu()
{
    SendWindowMessage(m_owner, WM_AB_PATH_RBUTTON, static_cast<WPARAM>(m_id), 0);
    m_menuShown = true;
    update();
    QMenu menu(this);
    for (const auto& [command, text] : m_items)
        menu.addAction(text)->setData(command);
    m_open = &menu;
    // exec runs its own event loop until the menu closes, so repaints and other events arrive
    // inside this call.
    const QAction* chosen = menu.exec(mapToGlobal(rect().bottomLeft()));
    m_open = nullptr;
    m_menuShown = false;
    update();
    // Dismissing the menu gives null and posts nothing.
    if (chosen)
        PostWindowMessage(m_owner, WM_AB_PATH_COMMAND, static_cast<WPARAM>(chosen->data().toInt()), 0);
}
