/*
 * Paints one point's balloon: the text is measured in the label's font, and the box, its line and
 * the text are all placed from that size and the anchor.
 */
#include "CChartBalloonLabel.h"

#include "CChartFonts.h"

#include <QFontMetrics>

CChartBalloonLabel::CChartBalloonLabel(std::size_t index, const std::string& text)
    : m_index(index), m_text(QString::fromStdString(text)),
      m_font(CChartFonts::Font(QStringLiteral("Microsoft Sans Serif"), 8))
{
}

void CChartBalloonLabel::SetColours(ChartColor line, ChartColor back, ChartColor text)
{
    m_line = CChartFonts::Colour(line);
    m_back = CChartFonts::Colour(back);
    m_textColour = CChartFonts::Colour(text);
}

void CChartBalloonLabel::Draw(QPainter& painter, QPointF anchor) const
{
    const QRect text = QFontMetrics(m_font).boundingRect(m_text);
    QRectF box(0, 0, text.width() + 10, text.height() + 6);
    // Moving the centre up by half the height leaves the box's bottom edge 24 pixels above the
    // anchor: with the anchor at y 100, a box 20 high spans 56 to 76.
    box.moveCenter(QPointF(anchor.x(), anchor.y() - 24 - box.height() / 2));
    painter.setPen(QPen(m_line, 1));
    painter.drawLine(anchor, QPointF(anchor.x(), box.bottom()));
    painter.setBrush(m_back);
    painter.drawRoundedRect(box, 4, 4);
    painter.setPen(m_textColour);
    painter.setFont(m_font);
    painter.drawText(box, Qt::AlignCenter, m_text);
}
