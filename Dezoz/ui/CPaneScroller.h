#pragma once
#include <QMetaObject>

#include <array>

class QRect;
class QScrollBar;
class QWidget;

// Scroll state of a window larger than the docking pane that hosts it. The scroller gives
// the pane's client window a viewport (where the hosted window goes) and two scroll bars laid
// over its right and bottom edges, shown only while the contents do not fit. The owner
// forwards size and wheel events; the bars report their own requests.
class CPaneScroller {
public:
    enum Bar { SB_HORZ = 0, SB_VERT = 1 };
    // Scroll requests, with their usual numbers.
    enum Code {
        SB_LINEUP = 0,
        SB_LINEDOWN = 1,
        SB_PAGEUP = 2,
        SB_PAGEDOWN = 3,
        SB_THUMBPOSITION = 4,
        SB_THUMBTRACK = 5,
        SB_ENDSCROLL = 8,
    };
    static constexpr int kLineStep = 60;

    // One bar after a size change. max is the range maximum (content - 1, 0 without
    // scrolling); amount is how far the contents move (positive: right or down).
    struct BarSetting {
        int page = 0;
        int position = 0;
        int max = 0;
        int amount = 0;
        bool operator==(const BarSetting&) const = default;
    };
    // What one wheel event does: `count` times the scroll request `code`.
    struct WheelScroll {
        int code = SB_LINEDOWN;
        int count = 1;
        bool operator==(const WheelScroll&) const = default;
    };

    CPaneScroller() = default;
    ~CPaneScroller();
    CPaneScroller(const CPaneScroller&) = delete;
    CPaneScroller& operator=(const CPaneScroller&) = delete;

    // Makes the window the scrolled one: adds the viewport and the bars to it.
    void SetWindow(QWidget* window);
    QWidget* Window() const { return m_window; }
    // Where the hosted window belongs; null until a window is set.
    QWidget* Viewport() const { return m_viewport; }
    QScrollBar* ScrollBar(Bar bar) const { return m_bars[bar]; }
    void SetContentSize(int width, int height);

    int PageWidth() const { return m_pageWidth; }
    int PageHeight() const { return m_pageHeight; }
    int ContentWidth() const { return m_contentWidth; }
    int ContentHeight() const { return m_contentHeight; }
    int HorzPosition() const { return m_horzPosition; }
    int VertPosition() const { return m_vertPosition; }

    // Recomputes both bars for the window's current size.
    void OnSize();
    void OnHScroll(int code);
    void OnVScroll(int code);
    // Scrolls by the wheel delta (120 a notch); false when there is nothing to scroll.
    bool OnMouseWheel(int delta);
    int GetTrackPos(Bar bar) const;
    void UpdateBar(Bar bar, int client, int content, int& page, int& position, int& amount);
    // The window's area as if no scroll bar were shown (the bars lie over it).
    static void GetAvailableClientRect(const QWidget* window, QRect& rect);

    static BarSetting ComputeBar(int client, int content, int page, int position, int barPosition);
    // The position a scroll request leads to, within 0 .. content - page; requests other
    // than the six line, page and thumb codes leave it where it is.
    static int ScrollTarget(int code, int position, int page, int content, int trackPosition);
    // wheelLines is the system's lines per notch, -1 for a page per notch.
    static WheelScroll PlanWheel(int wheelLines, int delta);

private:
    void Scroll(Bar bar, int code);
    void ApplyBar(Bar bar, const BarSetting& setting);
    void LayoutBars();
    void OnBarAction(Bar bar, int action);

    QWidget* m_window = nullptr;
    QWidget* m_viewport = nullptr;
    std::array<QScrollBar*, 2> m_bars{};
    std::array<QMetaObject::Connection, 2> m_connections;
    int m_pageWidth = 0;
    int m_pageHeight = 0;
    int m_contentWidth = 0;
    int m_contentHeight = 0;
    int m_horzPosition = 0;
    int m_vertPosition = 0;
};
