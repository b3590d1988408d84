#pragma once
// The chart kit's chart: a widget over QCustomPlot holding up to four axes (left, bottom,
// right, top), the series drawn against them, a title, a legend (hidden at first), the chart's
// tooltip (CToolTipWnd), the active-chart frame and the highlight fill of the plotting area.
// - Drawing: every change queues one redraw; between EnableRefresh(false) and
//   EnableRefresh(true) changes only mark it, so a batch draws once. Series draw only their
//   visible points, decimated per pixel column.
// - Mouse: QCustomPlot's own dragging and zooming are off. Each mouse event goes to the element
//   under the pointer (title, legend, axis, a series hit within 5 pixels, the plotting area) and
//   to the chart's listener with the chart first, events 0 to 8 (wheel 7, leaving an element 8);
//   the series' listeners get their series' events; cursors get moves and left-button presses
//   and releases inside the plotting area.
// Owns its axes, series and cursors; not its listeners. User-interface thread only.
#include "core/ChartTypes.h"
#include "core/ChartUserDataHooks.h"

#include <QPoint>
#include <QRect>
#include <QWidget>

#include <array>
#include <memory>
#include <string>
#include <vector>

class CChartAxis;
class CChartBarSerie;
class CChartCursor;
class CChartLineSerie;
class CChartMouseListener;
class CChartPointsPlusLineSerie;
class CChartPointsSerie;
class CChartSerie;
class CChartVerLineSerie;
class CToolTipWnd;
class QCPAbstractPlottable;
class QCPTextElement;
class QCustomPlot;

class CChartCtrl : public QWidget {
    Q_OBJECT
public:
    static constexpr ChartColor kActiveFrameColour = ChartRgb(59, 68, 83);
    static constexpr ChartColor kHighlightColour = ChartRgb(59, 68, 83);

    explicit CChartCtrl(QWidget* parent = nullptr);
    ~CChartCtrl() override;

    // Axes: one per position; making one where one is replaces it (its series go with it).
    CChartAxis* CreateStandardAxis(EAxisPosition position);
    CChartAxis* CreateDateTimeAxis(EAxisPosition position);
    CChartAxis* CreateLogarithmicAxis(EAxisPosition position);
    CChartAxis* CreateTimeAxis(EAxisPosition position);
    CChartAxis* CreateSysTimeAxis(EAxisPosition position);
    CChartAxis* GetAxis(EAxisPosition position) const;
    CChartAxis* GetLeftAxis() const { return GetAxis(kLeftAxis); }
    CChartAxis* GetBottomAxis() const { return GetAxis(kBottomAxis); }

    // Series on a horizontal and a vertical axis (null when either does not exist).
    CChartPointsSerie* CreatePointsSerie(EAxisPosition horizontal = kBottomAxis, EAxisPosition vertical = kLeftAxis);
    CChartLineSerie* CreateLineSerie(EAxisPosition horizontal = kBottomAxis, EAxisPosition vertical = kLeftAxis);
    CChartBarSerie* CreateBarSerie(EAxisPosition horizontal = kBottomAxis, EAxisPosition vertical = kLeftAxis);
    CChartPointsPlusLineSerie* CreatePointsPlusLineSerie(EAxisPosition horizontal = kBottomAxis,
                                                         EAxisPosition vertical = kLeftAxis);
    CChartVerLineSerie* CreateVerLineSerie(EAxisPosition horizontal = kBottomAxis, EAxisPosition vertical = kLeftAxis);
    bool RemoveSerie(unsigned id);
    void RemoveAllSeries();
    CChartSerie* GetSerie(unsigned id) const;
    std::vector<CChartSerie*> Series() const;

    // Redraw: suspended while a count of EnableRefresh(false) is open.
    void EnableRefresh(bool enable);
    bool RefreshEnabled() const { return m_suspended == 0; }
    void RefreshCtrl();
    bool RedrawPending() const { return m_pending; }
    void ReplotNow();

    void SetTitle(const std::string& text);
    void AddTitleLine(const std::string& text);
    std::string Title() const;
    void SetTitleColor(ChartColor colour);
    void SetTitleFont(const QString& family, double pointSize, bool bold);
    void SetBackColor(ChartColor colour);
    void SetBorderColor(ChartColor colour);
    void SetLegendVisible(bool visible);
    void SetLegendFont(const QString& family, double pointSize);

    void SetMouseListener(CChartMouseListener* listener) { m_listener = listener; }
    CChartMouseListener* MouseListener() const { return m_listener; }
    // Takes the cursor; returns its id.
    unsigned AttachCustomCursor(std::unique_ptr<CChartCursor> cursor);
    bool RemoveCursor(unsigned id);

    void SetActive(bool active);
    bool IsActive() const { return m_active; }
    void SetHighlight(bool highlight);
    bool IsHighlighted() const { return m_highlight; }
    CToolTipWnd& ToolTip() const { return *m_toolTip; }
    void SetAxisTipShown(bool shown) { m_axisTip = shown; }
    bool AxisTipShown() const { return m_axisTip; }

    void SetUserData(std::unique_ptr<CChartChartUserData> data) { m_userData = std::move(data); }
    CChartChartUserData* GetUserData() const { return m_userData.get(); }

    QRect PlottingRect() const;
    QCustomPlot* Plot() const { return m_plot; }
    // The plot as a widget, for those that do not include QCustomPlot.
    QWidget* PlotWidget() const;
    // Feeds a mouse event as if it came from the plot (events 0 to 8; delta for the wheel).
    void MouseEvent(int event, QPoint point, int delta = 0);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // A chart that was hidden (a tab in the background) draws what it missed.
    void showEvent(QShowEvent* event) override;

private:
    struct Element {
        enum Kind { None, Title, Legend, Axis, Plot } kind = None;
        CChartAxis* axis = nullptr;
        bool operator==(const Element&) const = default;
    };
    struct SerieEntry {
        std::unique_ptr<CChartSerie> serie;
        QCPAbstractPlottable* plottable = nullptr;
    };

    CChartAxis* MakeAxis(EAxisPosition position, int kind);
    template <typename Serie>
    Serie* MakeSerie(EAxisPosition horizontal, EAxisPosition vertical);
    Element ElementAt(QPoint point) const;
    void Leave(const Element& element, QPoint point);
    void ToSeries(int event, QPoint point);
    void ToCursors(int event, QPoint point);
    void ShowScrollBars(const Element& element);
    void QueueReplot();
    void BeforeReplot();
    void AfterReplot();
    void UpdateBackgrounds();

    QCustomPlot* m_plot;
    QCPTextElement* m_title = nullptr;
    std::array<std::unique_ptr<CChartAxis>, 4> m_axes;
    std::vector<SerieEntry> m_series;
    unsigned m_nextSerieId = 0;
    std::vector<std::unique_ptr<CChartCursor>> m_cursors;
    unsigned m_nextCursorId = 1;
    CChartMouseListener* m_listener = nullptr;
    CToolTipWnd* m_toolTip;
    std::unique_ptr<CChartChartUserData> m_userData;
    int m_suspended = 0;
    bool m_pending = false;
    bool m_queued = false;
    bool m_active = false;
    bool m_highlight = false;
    bool m_axisTip = false;
    ChartColor m_back = ChartRgb(255, 255, 255);
    ChartColor m_border = ChartRgb(0, 0, 0);
    Element m_hover;
    CChartSerie* m_hoverSerie = nullptr;
};
