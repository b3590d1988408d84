#pragma once
#include <QImage>
#include <QSize>

#include <memory>
#include <vector>

class CStyleImageRenderer;
class QPainter;
class QRect;

// The states of an image entry pre-rendered at one size, for backgrounds that are stretched to
// a size that rarely changes and drawn often: each later drawing is a copy or a three-slice
// stretch of a ready image. Keys are exact sizes, at most one item each, in no order. Emptied
// at each reading of the style table. Used on the user-interface thread.
class CVisualManagerBitmapCache {
public:
    class CVisualManagerBitmapCacheItem {
    public:
        int Count() const { return static_cast<int>(m_images.size()); }
        bool Mirrored() const { return m_mirrored; }
        // Image `index` at the rectangle's top left, at the item's size.
        void DrawImage(QPainter& painter, const QRect& rect, int index, qreal alpha = 1.0) const;
        // Image `index` over `rect`: its first `left` pixels at the left edge and its last `right`
        // at the right edge unscaled, the middle stretched. A mirrored item takes the left slice
        // from the image's right end and the right slice from its left end.
        void DrawThreeSlice(QPainter& painter, const QRect& rect, int left, int right, int index,
                            qreal alpha = 1.0) const;

    private:
        friend class CVisualManagerBitmapCache;
        std::vector<QImage> m_images;
        bool m_mirrored = false;
    };

    // The index of the item of exactly this size, or -1.
    int FindBySize(QSize size) const;
    // Renders every state of `renderer` at `size` into a new item and returns its index; -1 when
    // the size is already there (look it up first).
    int AddForSize(QSize size, const CStyleImageRenderer& renderer);
    // AddForSize with the width of one of the renderer's images.
    int AddForHeight(int height, const CStyleImageRenderer& renderer);
    // The item at `index`, or none outside 0 .. count - 1.
    const CVisualManagerBitmapCacheItem* ItemAt(int index) const;
    int Count() const { return static_cast<int>(m_items.size()); }
    void RemoveAll();

private:
    std::vector<std::unique_ptr<CVisualManagerBitmapCacheItem>> m_items;
    std::vector<QSize> m_keys;
};
