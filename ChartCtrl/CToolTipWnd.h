#pragma once
// The chart's tooltip: a tip window over its chart with an icon (32 x 32, a PNG from the
// resources), a bold title (the tool text) and a description at most 200 pixels wide, white on
// RGB(82, 98, 120). Activate(true) shows it at the pointer after 100 ms and hides it again
// after 8,000 ms; Activate(false) hides it. An icon that cannot be loaded is left out.
// User-interface thread.
#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include <string>

class CToolTipWnd : public QWidget {
    Q_OBJECT
public:
    static constexpr int kIconSize = 32;
    static constexpr int kInitialDelayMs = 100;
    static constexpr int kAutoPopDelayMs = 8000;
    static constexpr int kMaxDescriptionWidth = 200;
    static constexpr const char* kDefaultIcon = ":/ChartCtrl/chart-tip.png";

    explicit CToolTipWnd(QWidget* owner);

    QWidget* Owner() const { return m_owner; }
    // The icon's resource path (a module sets its own, the kit has kDefaultIcon); false when
    // it cannot be loaded.
    bool SetIconResource(const QString& path);
    bool HasIcon() const { return !m_icon.isNull(); }
    void SetToolText(const std::string& title);
    void SetDescription(const std::string& description);
    const QString& ToolText() const { return m_title; }
    const QString& Description() const { return m_description; }

    void Activate(bool active);
    bool IsActive() const { return m_active; }
    // Shows the tip at a global position now (no delay), as Activate does after its delay.
    void ShowAt(QPoint global);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSize Layout(QRect& title, QRect& description) const;
    void ShowAtPointer();

    QWidget* m_owner;
    QPixmap m_icon;
    QString m_title = QStringLiteral("Tooltips");
    QString m_description;
    bool m_active = false;
    QTimer m_showTimer;
    QTimer m_hideTimer;
};
