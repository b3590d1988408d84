#pragma once
// A balloon label on one point of a series: its text in a rounded box above the point, with a
// line down to it. The series keeps its labels and moves them with their points.
// User-interface thread.
#include "core/ChartTypes.h"

#include <QFont>
#include <QPainter>
#include <QString>

#include <cstddef>
#include <string>

class CChartBalloonLabel {
public:
    CChartBalloonLabel(std::size_t index, const std::string& text);

    std::size_t Index() const { return m_index; }
    void SetIndex(std::size_t index) { m_index = index; }
    QString Text() const { return m_text; }
    void SetColours(ChartColor line, ChartColor back, ChartColor text);
    void SetFont(const QFont& font) { m_font = font; }
    // The label of the point drawn at `anchor`.
    void Draw(QPainter& painter, QPointF anchor) const;

private:
    std::size_t m_index;
    QString m_text;
    QFont m_font;
    QColor m_line{255, 255, 255};
    QColor m_back{255, 255, 225};
    QColor m_textColour{0, 0, 0};
};
