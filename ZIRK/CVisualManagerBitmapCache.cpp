/*
 * Draws each state of a renderer once into an image of the requested size and afterwards paints
 * from those images. A caller looks a size up, adds it on a miss, and fetches the item by index.
 * m_items and m_keys are parallel vectors, so an index found in one holds for the other until
 * RemoveAll. Items sit behind unique_ptr, so a pointer from ItemAt survives later additions but
 * not RemoveAll.
 */
#include "CVisualManagerBitmapCache.h"

#include "CStyleImageRenderer.h"

#include <QPainter>

#include <algorithm>

void CVisualManagerBitmapCache::CVisualManagerBitmapCacheItem::DrawImage(QPainter& painter, const QRect& rect,
                                                                         int index, qreal alpha) const
{
    if (index < 0 || index >= Count())
        return;
    // The alpha multiplies the painter's current opacity: 0.5 on the painter and 0.5 here draw at
    // 0.25.
    const qreal before = painter.opacity();
    painter.setOpacity(before * alpha);
    painter.drawImage(rect.topLeft(), m_images[index]);
    painter.setOpacity(before);
}

void CVisualManagerBitmapCache::CVisualManagerBitmapCacheItem::DrawThreeSlice(QPainter& painter, const QRect& rect,
                                                                              int left, int right, int index,
                                                                              qreal alpha) const
{
    if (index < 0 || index >= Count() || rect.isEmpty())
        return;
    const QImage& image = m_images[index];
    const int w = image.width();
    const int h = image.height();
    // The slices are cut so that they cannot overlap in the image: on one 10 pixels wide, left 7
    // and right 6 become 7 and 3, with no middle.
    left = std::clamp(left, 0, w);
    right = std::clamp(right, 0, w - left);
    // A mirrored item shows the image's right end at the left edge and its left end at the right.
    const QRect fromLeft = m_mirrored ? QRect(w - left, 0, left, h) : QRect(0, 0, left, h);
    const QRect fromRight = m_mirrored ? QRect(0, 0, right, h) : QRect(w - right, 0, right, h);
    const QRect fromMiddle(m_mirrored ? right : left, 0, w - left - right, h);
    // Zero or negative when the target is no wider than the two slices; the middle is then
    // skipped.
    const int middle = rect.width() - left - right;
    const qreal before = painter.opacity();
    painter.setOpacity(before * alpha);
    if (left > 0)
        painter.drawImage(QRect(rect.left(), rect.top(), left, rect.height()), image, fromLeft);
    if (middle > 0 && fromMiddle.width() > 0)
        painter.drawImage(QRect(rect.left() + left, rect.top(), middle, rect.height()), image, fromMiddle);
    if (right > 0)
        painter.drawImage(QRect(rect.left() + rect.width() - right, rect.top(), right, rect.height()), image,
                          fromRight);
    painter.setOpacity(before);
}

int CVisualManagerBitmapCache::FindBySize(QSize size) const
{
    const auto it = std::find(m_keys.begin(), m_keys.end(), size);
    return it == m_keys.end() ? -1 : static_cast<int>(it - m_keys.begin());
}

int CVisualManagerBitmapCache::AddForSize(QSize size, const CStyleImageRenderer& renderer)
{
    if (FindBySize(size) != -1 || size.isEmpty())
        return -1;
    auto item = std::make_unique<CVisualManagerBitmapCacheItem>();
    item->m_mirrored = renderer.Mirrored();
    for (int state = 0; state < renderer.Count(); ++state) {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        // The item may end up with fewer images than the renderer has states; the draw methods
        // ignore an index beyond them.
        if (image.isNull())
            break; // keep the states made so far
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.Draw(painter, QRect(QPoint(0, 0), size), state);
        // The painter has to let go of the image before it is moved into the item.
        painter.end();
        item->m_images.push_back(std::move(image));
    }
    m_items.push_back(std::move(item));
    m_keys.push_back(size);
    return Count() - 1;
}

int CVisualManagerBitmapCache::AddForHeight(int height, const CStyleImageRenderer& renderer)
{
    return AddForSize(QSize(renderer.CellSize().width(), height), renderer);
}

const CVisualManagerBitmapCache::CVisualManagerBitmapCacheItem* CVisualManagerBitmapCache::ItemAt(int index) const
{
    return index >= 0 && index < Count() ? m_items[index].get() : nullptr;
}

void CVisualManagerBitmapCache::RemoveAll()
{
    m_items.clear();
    m_keys.clear();
}
