#pragma once
// The base of the kit's series: a name, a colour, visibility, the points (CChartPoints: x, y,
// colour and reference-counted user data each), the per-point-colour switch (on from
// construction; off draws every point in the series colour), balloon labels, the series' user
// data and its mouse listener. The chart creates, owns, draws and hit-tests its series; a
// change to the points queues one redraw of the chart (one per batch while the chart's refresh
// is suspended). Drawing covers only the visible points, decimated per pixel column.
// User-interface thread.
#include "CChartBalloonLabel.h"
#include "core/CAxisMap.h"
#include "core/CChartPoints.h"
#include "core/ChartUserDataHooks.h"

#include <QPainter>
#include <QRectF>

#include <memory>
#include <string>
#include <vector>

class CChartAxis;
class CChartCtrl;
class CChartSeriesMouseListener;

class CChartSerie {
public:
    virtual ~CChartSerie();
    CChartSerie(const CChartSerie&) = delete;
    CChartSerie& operator=(const CChartSerie&) = delete;

    unsigned GetSerieId() const { return m_id; }
    CChartCtrl& Chart() const { return m_chart; }
    CChartAxis* HorizontalAxis() const { return m_horizontal; }
    CChartAxis* VerticalAxis() const { return m_vertical; }

    void SetName(const std::string& name);
    const std::string& GetName() const { return m_name; }
    void SetColor(ChartColor colour);
    ChartColor GetColor() const { return m_colour; }
    void SetVisible(bool visible);
    bool IsVisible() const { return m_visible; }
    void SetPerPointColour(bool on);
    bool PerPointColour() const { return m_perPointColour; }

    // Points: a point takes over the caller's reference to `user`.
    void AddPoint(double x, double y);
    void AddPoint(double x, double y, ChartColor colour, SChartPointUserData* user = nullptr);
    void SetPoints(const double* x, const double* y, std::size_t count);
    void SetPointUserData(std::size_t index, SChartPointUserData* user);
    void RemovePointsFromBegin(std::size_t count);
    void ClearSerie();
    const CChartPoints& Points() const { return m_points; }
    std::size_t GetPointsCount() const { return m_points.Size(); }
    // The index of the first point the series has not drawn yet.
    std::size_t FirstUndrawn() const { return m_firstUndrawn; }

    CChartBalloonLabel* AttachBalloonLabel(std::size_t index, const std::string& text);
    const std::vector<CChartBalloonLabel>& BalloonLabels() const { return m_labels; }

    void SetUserData(std::unique_ptr<SChartSerieUserData> data) { m_userData = std::move(data); }
    SChartSerieUserData* GetUserData() const { return m_userData.get(); }

    void RegisterMouseListener(CChartSeriesMouseListener* listener) { m_listener = listener; }
    CChartSeriesMouseListener* MouseListener() const { return m_listener; }
    void NotifyMouseClickEnabled(bool on) { m_notifyClick = on; }
    void NotifyMouseMoveEnabled(bool on) { m_notifyMove = on; }
    bool NotifiesClicks() const { return m_notifyClick; }
    bool NotifiesMoves() const { return m_notifyMove; }

    // Called by the chart.
    void Draw(QPainter& painter, const CAxisMap& x, const CAxisMap& y);
    virtual void DrawLegend(QPainter& painter, const QRectF& rect) const;
    virtual ChartHit HitTest(const CAxisMap& x, const CAxisMap& y, QPointF mouse) const = 0;
    // The range the series adds to its axes (finite points only); false when it has none.
    virtual bool KeyRange(ChartRange& range) const { return m_points.KeyRange(range); }
    virtual bool ValueRange(ChartRange& range) const { return m_points.ValueRange(range); }

protected:
    CChartSerie(CChartCtrl& chart, unsigned id, CChartAxis* horizontal, CChartAxis* vertical);

    // Draws the visible points [first, last); the base draws the balloon labels afterwards.
    virtual void DrawPoints(QPainter& painter, const CAxisMap& x, const CAxisMap& y, std::size_t first, std::size_t last) = 0;
    std::pair<std::size_t, std::size_t> Visible(const CAxisMap& x) const;
    ChartColor ColourOf(std::size_t index) const { return m_perPointColour ? m_points[index].colour : m_colour; }
    void Changed();

private:
    CChartCtrl& m_chart;
    unsigned m_id;
    CChartAxis* m_horizontal;
    CChartAxis* m_vertical;
    std::string m_name;
    ChartColor m_colour = 0;
    bool m_visible = true;
    bool m_perPointColour = true;
    CChartPoints m_points;
    std::size_t m_firstUndrawn = 0;
    std::vector<CChartBalloonLabel> m_labels;
    std::unique_ptr<SChartSerieUserData> m_userData;
    CChartSeriesMouseListener* m_listener = nullptr;
    bool m_notifyClick = false;
    bool m_notifyMove = false;
};
