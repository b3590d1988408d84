#pragma once
#include <QAbstractButton>
#include <QPixmap>

#include <utility>
#include <vector>

class QMenu;

// A picture button of the audio path pane: sized to its picture, drawn from its top-left
// corner with no margin, the hover picture while the pointer is over it. With a menu, a right
// press first sends the owner WM_AB_PATH_RBUTTON with the button's id (synchronously, so the
// owner knows the button before the menu opens), then shows the menu at the button's
// bottom-left corner and posts the chosen command to the owner as WM_AB_PATH_COMMAND.
//
// User-interface thread.
class CAudioPathButton : public QAbstractButton {
public:
    using MenuItems = std::vector<std::pair<int, QString>>;

    CAudioPathButton(int id, QWidget* parent);
    ~CAudioPathButton() override;

    int Id() const { return m_id; }
    void SetBitmaps(const QPixmap& hover, const QPixmap& normal);
    void SetMenu(QObject* owner, MenuItems items);
    bool ShowsHover() const { return m_hover; }
    bool ShowsMenu() const { return m_menuShown; }
    // The menu while it is open (tests close it), else null.
    QMenu* OpenMenu() const { return m_open; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void ShowMenu();

    int m_id;
    QPixmap m_normal;
    QPixmap m_hoverPicture;
    QObject* m_owner = nullptr;
    MenuItems m_items;
    bool m_hover = false;
    bool m_menuShown = false;
    QMenu* m_open = nullptr;
};
