/*
 * Paints the diagram and the button faces in code and holds the table of places they share. Layout
 * is the single source of positions: the background's arrows, names and ticks are computed from
 * it, and the dialog places its controls by it, so moving an entry moves both. Picture maps a
 * resource id to one of the drawing helpers and paints a new pixmap at each call. The end pictures
 * take their size from the layout, while the module faces use the block constants directly.
 */
#include "CAudioPathPictures.h"

#include "core/CAudioPathController.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kWidth = 1240, kHeight = 286;
constexpr int kTxTop = 48, kRxTop = 182, kBlockW = 96, kBlockH = 56;
// The signal lines run through the middle of the blocks: 48 + 28 = 76 for TX and 182 + 28 = 210
// for RX.
constexpr int kTxMid = kTxTop + kBlockH / 2, kRxMid = kRxTop + kBlockH / 2;
// The tall side pictures span both rows: 182 + 56 + 12 - 36 = 214 pixels high, from 36 to 249.
constexpr int kSideTop = 36, kSideH = kRxTop + kBlockH + 12 - kSideTop;
const QColor kFace(38, 44, 54), kLine(150, 170, 200), kText(235, 235, 235), kDim(150, 160, 175);

QRect Block(int x, bool tx)
{
    return {x, tx ? kTxTop : kRxTop, kBlockW, kBlockH};
}

// The point boxes sit above the TX row and below the RX row, over a tick to the signal line.
QRect PointBox(int x, bool tx)
{
    // An RX box starts at 182 + 56 + 18 = 256 and ends 20 pixels lower, still inside the height of
    // 286.
    return {x, tx ? 8 : kRxTop + kBlockH + 18, 46, 20};
}

// The ids mirror each other across the two chains, so both blocks of a pair share one name. The
// AEC exists on TX only.
const char* BlockName(int id)
{
    switch (id) {
    case 13004:
        return "AEC";
    case 13005:
    case 13011:
        return "ANS";
    case 13006:
    case 13012:
        return "DRC";
    case 13007:
    case 13010:
        return "EQ";
    case 13008:
    case 13009:
        return "AGC";
    default:
        return "";
    }
}

void Arrow(QPainter& p, QPoint from, QPoint to)
{
    p.drawLine(from, to);
    // The head's base lies 9 pixels back from the tip, against the direction of travel. An arrow
    // ending at (300, 76) from the left has its base corners at (291, 71) and (291, 81).
    const int dir = to.x() > from.x() ? -1 : 1;
    QPolygon head;
    head << to << QPoint(to.x() + dir * 9, to.y() - 5) << QPoint(to.x() + dir * 9, to.y() + 5);
    p.setBrush(kLine);
    p.drawPolygon(head);
    // Leaves the brush empty, so shapes drawn after an arrow are outlines unless the caller sets a
    // brush again.
    p.setBrush(Qt::NoBrush);
}

QPixmap Face(QSize size, QColor top, QColor bottom, QColor border)
{
    QPixmap pixmap(size);
    // A new pixmap's contents are undefined; the clear fill makes the corners outside the rounded
    // frame transparent.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, 0, size.height());
    gradient.setColorAt(0, top);
    gradient.setColorAt(1, bottom);
    p.setBrush(gradient);
    p.setPen(QPen(border, 2));
    // Inset by one pixel so that the 2-pixel border is not cut off at the edge.
    p.drawRoundedRect(QRectF(1, 1, size.width() - 2, size.height() - 2), 7, 7);
    return pixmap;
}

void Caption(QPixmap& pixmap, const QString& text, QColor colour, int pointSize, const QRect& area = {})
{
    QPainter p(&pixmap);
    QFont font = p.font();
    font.setPointSize(pointSize);
    font.setBold(true);
    p.setFont(font);
    p.setPen(colour);
    // A null area, the default, centres the text on the whole picture.
    p.drawText(area.isNull() ? pixmap.rect() : area, Qt::AlignCenter, text);
}

// Active: a lit green face with a straight signal line; bypassed: grey, the line arcs round.
QPixmap ModuleFace(bool active, bool hover)
{
    const QSize size(kBlockW, kBlockH);
    QPixmap pixmap = active ? Face(size, hover ? QColor(96, 200, 120) : QColor(66, 170, 96),
                                   hover ? QColor(40, 120, 70) : QColor(30, 100, 56), QColor(170, 240, 190))
                            : Face(size, hover ? QColor(120, 126, 138) : QColor(92, 98, 110),
                                   hover ? QColor(74, 80, 92) : QColor(58, 63, 74), QColor(150, 155, 165));
    {
        // This painter lives in its own block because Caption opens another on the same pixmap,
        // and a pixmap takes only one active painter at a time.
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(active ? QColor(230, 255, 235) : QColor(210, 210, 210), 2));
        const int y = kBlockH - 14;
        if (active) {
            p.drawLine(12, y, kBlockW - 12, y);
        } else {
            p.drawLine(12, y, 28, y);
            p.drawLine(kBlockW - 28, y, kBlockW - 12, y);
            // Qt counts arc angles in sixteenths of a degree, so this is the upper half of the
            // ellipse. Its box runs from x 28 to 68 and is centred on y, so the arc meets the
            // inner ends of both line stubs.
            p.drawArc(QRect(28, y - 10, kBlockW - 56, 20), 0, 180 * 16);
        }
    }
    // The caption's area ends at 28, above the top of the bypass arc at 32.
    Caption(pixmap, active ? "ON" : "BYPASS", active ? QColor(245, 255, 245) : QColor(225, 225, 225), 9,
            QRect(0, 4, kBlockW, 24));
    return pixmap;
}

QPixmap EndPicture(QSize size, const QString& text, QColor tint)
{
    QPixmap pixmap = Face(size, tint.lighter(130), tint.darker(160), tint.lighter(170));
    Caption(pixmap, text, kText, 9);
    return pixmap;
}

void DrawBackground(QPainter& p)
{
    QLinearGradient gradient(0, 0, 0, kHeight);
    gradient.setColorAt(0, QColor(31, 37, 46));
    gradient.setColorAt(1, QColor(22, 26, 33));
    p.fillRect(0, 0, kWidth, kHeight, gradient);
    p.setRenderHint(QPainter::Antialiasing);

    QFont font = p.font();
    font.setPointSize(8);
    font.setBold(true);
    p.setFont(font);
    p.setPen(kDim);
    p.drawText(QRect(12, kTxTop - 26, 160, 16), Qt::AlignLeft, "TX  uplink  \u2192");
    p.drawText(QRect(12, kRxTop + kBlockH + 10, 160, 16), Qt::AlignLeft, "RX  downlink  \u2190");

    // The signal lines: left to right on TX, right to left on RX, between the placed pictures.
    p.setPen(QPen(kLine, 2));
    const QRect codec = CAudioPathPictures::PlaceOf(13024);
    const QRect network = CAudioPathPictures::PlaceOf(13025);
    const QRect amr = CAudioPathPictures::PlaceOf(13013);
    Arrow(p, {CAudioPathPictures::PlaceOf(13015).right(), kTxMid}, {codec.left(), kTxMid});
    Arrow(p, {codec.left(), kRxMid}, {CAudioPathPictures::PlaceOf(13016).right(), kRxMid});
    // x carries the right edge of the last picture, so each arrow fills one gap: 175 to 300, then
    // 395 to 420. The ids must follow the places from left to right, which is why 13008 comes
    // before 13007.
    int x = codec.right();
    for (int id : {13004, 13005, 13006, 13008, 13007}) {
        Arrow(p, {x, kTxMid}, {CAudioPathPictures::PlaceOf(id).left(), kTxMid});
        x = CAudioPathPictures::PlaceOf(id).right();
    }
    Arrow(p, {x, kTxMid}, {amr.left(), kTxMid});
    Arrow(p, {amr.right(), kTxMid}, {network.left(), kTxMid});

    // RX: the network, the decoder (drawn here: it has no button), then the blocks.
    const QRect decoder(amr.left(), kRxTop, kBlockW, kBlockH);
    // The decoder takes the encoder's x position, so the two line up in their rows.
    p.setBrush(kFace);
    p.setPen(QPen(kDim, 1.5));
    p.drawRoundedRect(decoder, 7, 7);
    p.setPen(kText);
    p.drawText(decoder, Qt::AlignCenter, "AMR DEC");
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(kLine, 2));
    Arrow(p, {network.left(), kRxMid}, {decoder.right(), kRxMid});
    // Mirrored for RX: x is now the left edge of the last block and the ids run from right to
    // left, the first arrow going from 928 to 875.
    x = decoder.left();
    for (int id : {13010, 13009, 13012, 13011}) {
        Arrow(p, {x, kRxMid}, {CAudioPathPictures::PlaceOf(id).right(), kRxMid});
        x = CAudioPathPictures::PlaceOf(id).left();
    }
    Arrow(p, {x, kRxMid}, {codec.right(), kRxMid});
    // The echo canceller hears the downlink: its reference taken off the RX line.
    const QRect aec = CAudioPathPictures::PlaceOf(13004);
    p.setPen(QPen(kLine, 1.5, Qt::DashLine));
    // Drops from the AEC block's bottom edge to the RX line, which passes beneath it because no RX
    // block stands in that column.
    p.drawLine(aec.center().x(), kRxMid, aec.center().x(), aec.bottom());
    p.setPen(kDim);
    p.drawText(QRect(aec.left(), kRxMid - 24, kBlockW, 16), Qt::AlignCenter, "echo ref");

    // Block names over the TX row's buttons and under the RX row's.
    p.setPen(kText);
    for (int id = 13004; id <= 13012; ++id) {
        const QRect r = CAudioPathPictures::PlaceOf(id);
        // The row is read off the layout: a block whose top is not kTxTop counts as RX.
        const bool tx = r.top() == kTxTop;
        // The 16-pixel strips fit between blocks and point boxes: 30 to 45 on TX, below boxes
        // ending at 27, and 239 to 254 on RX, above boxes starting at 256.
        p.drawText(QRect(r.left(), tx ? r.top() - 18 : r.bottom() + 2, r.width(), 16), Qt::AlignCenter,
                   BlockName(id));
    }
    // Ticks from each log point to its line.
    p.setPen(QPen(QColor(230, 190, 90), 1.5));
    for (const auto& point : CAudioPathController::LogPoints()) {
        const QRect r = CAudioPathPictures::PlaceOf(point.id);
        const int cx = r.center().x();
        // The tick stops 4 pixels short of the line, leaving room for the ring of radius 3. On TX
        // it runs from 28 to 72, with the ring centred at 76.
        p.drawLine(cx, point.tx ? r.bottom() + 1 : r.top() - 1, cx, point.tx ? kTxMid - 4 : kRxMid + 4);
        p.drawEllipse(QPoint(cx, point.tx ? kTxMid : kRxMid), 3, 3);
    }
}

} // namespace

const std::vector<CAudioPathPictures::Place>& CAudioPathPictures::Layout()
{
    // Built once at the first call, so the returned reference stays valid. Lookups go by id, which
    // leaves the order of entries free.
    static const std::vector<Place> places = {
        {13015, {12, kTxTop, 76, kBlockH}},
        {13016, {12, kRxTop, 76, kBlockH}},
        {13024, {104, kSideTop, 72, kSideH}},
        {13004, Block(300, true)},
        {13005, Block(420, true)},
        {13006, Block(540, true)},
        {13008, Block(660, true)},
        {13007, Block(780, true)},
        {13013, Block(928, true)},
        {13025, {1080, kSideTop, 150, kSideH}},
        {13011, Block(420, false)},
        {13012, Block(540, false)},
        {13009, Block(660, false)},
        {13010, Block(780, false)},
        {13017, PointBox(184, true)},
        {13018, PointBox(240, true)},
        {13019, PointBox(879, true)},
        {13020, PointBox(1029, true)},
        {13021, PointBox(240, false)},
        {13022, PointBox(879, false)},
        {13023, PointBox(1029, false)},
    };
    return places;
}

QRect CAudioPathPictures::PlaceOf(int id)
{
    for (const Place& place : Layout())
        if (place.id == id)
            return place.rect;
    // An unknown id gives a null rectangle of size zero.
    return {};
}

QPixmap CAudioPathPictures::Picture(int resourceId)
{
    switch (resourceId) {
    case kBackground: {
        // Needs no clearing first, since the gradient covers the full width and height.
        QPixmap pixmap(kWidth, kHeight);
        QPainter p(&pixmap);
        DrawBackground(p);
        return pixmap;
    }
    case CAudioPathController::kActiveNormal:
        return ModuleFace(true, false);
    case CAudioPathController::kActiveHover:
        return ModuleFace(true, true);
    case CAudioPathController::kBypassedNormal:
        return ModuleFace(false, false);
    case CAudioPathController::kBypassedHover:
        return ModuleFace(false, true);
    case kCodecNormal:
    case kCodecHover:
        return EndPicture(PlaceOf(13024).size(), "CODEC\n\nADC\n\u2191\u2193\nDAC",
                          resourceId == kCodecHover ? QColor(90, 110, 160) : QColor(70, 86, 130));
    case kAmrNormal:
    case kAmrHover:
        return EndPicture(PlaceOf(13013).size(), "AMR ENC",
                          resourceId == kAmrHover ? QColor(150, 120, 70) : QColor(120, 96, 56));
    case kMicrophone:
        return EndPicture(PlaceOf(13015).size(), "MIC", QColor(60, 70, 86));
    case kSpeaker:
        return EndPicture(PlaceOf(13016).size(), "SPEAKER", QColor(60, 70, 86));
    case kNetwork:
        return EndPicture(PlaceOf(13025).size(), "MODEM\n\nto / from\nthe network", QColor(60, 70, 86));
    default:
        return {};
    }
}
