// Image entries drawn as cells, nine-grids and frames, and the cache of pre-rendered backgrounds.
#include "CStyleImageRenderer.h"
#include "CVisualManagerBitmapCache.h"

#include <QPainter>
#include <gtest/gtest.h>

namespace {

// A strip of `cells` cells of `cell` one under another; cell n is filled with grey 10 * (n + 1),
// its left column red, its right column blue.
QImage MarkedStrip(QSize cell, int cells)
{
    QImage strip(cell.width(), cell.height() * cells, QImage::Format_ARGB32);
    for (int n = 0; n < cells; ++n) {
        // Every cell gets its own grey, so a sampled pixel tells which cell was drawn: cell 0
        // gives 10 and cell 1 gives 20, the value the tests below look for.
        const int grey = 10 * (n + 1);
        const QRect at(0, n * cell.height(), cell.width(), cell.height());
        for (int y = at.top(); y <= at.bottom(); ++y) {
            for (int x = 0; x < cell.width(); ++x)
                strip.setPixel(x, y, qRgb(grey, grey, grey));
            // The end columns are painted over the grey fill. They tell the left end of a cell
            // from its right end, which is how a mirrored or stretched drawing is recognised.
            strip.setPixel(0, y, qRgb(255, 0, 0));
            strip.setPixel(cell.width() - 1, y, qRgb(0, 0, 255));
        }
    }
    return strip;
}

// The size and cell count must match the strip given to the renderer with this entry. Corners of 1
// keep the one-pixel red and blue columns out of the stretched middle.
CStyleImage MarkedEntry(QSize cell, int cells)
{
    CStyleImage entry;
    entry.name = "TEST";
    entry.size = {cell.width(), cell.height()};
    entry.cells = cells;
    entry.corners = {1, 1, 1, 1};
    return entry;
}

QImage BlankThemeCanvas(QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A white ground is a colour no cell of the strip holds, so a pixel still white afterwards was
    // left undrawn.
    image.fill(Qt::white);
    return image;
}

TEST(ThemeBitmapCacheTest, CacheKeysAndItems)
{
    const CStyleImageRenderer renderer(MarkedEntry({8, 6}, 3), MarkedStrip({8, 6}, 3));
    CVisualManagerBitmapCache cache;
    EXPECT_EQ(cache.FindBySize({8, 20}), -1);
    // AddForHeight takes the width from the entry, 8 here, so the item is found under {8, 20} on
    // the next line.
    EXPECT_EQ(cache.AddForHeight(20, renderer), 0);
    EXPECT_EQ(cache.FindBySize({8, 20}), 0);
    EXPECT_EQ(cache.AddForSize({8, 20}, renderer), -1) << "a present size";
    EXPECT_EQ(cache.Count(), 1);
    EXPECT_EQ(cache.AddForSize({9, 20}, renderer), 1) << "keys differing only in width are separate";
    EXPECT_EQ(cache.FindBySize({9, 20}), 1);
    // Asserted because the next line dereferences the item.
    ASSERT_TRUE(cache.ItemAt(0));
    EXPECT_EQ(cache.ItemAt(0)->Count(), 3) << "every state rendered";
    EXPECT_FALSE(cache.ItemAt(-1));
    EXPECT_FALSE(cache.ItemAt(cache.Count()));
    cache.RemoveAll();
    EXPECT_EQ(cache.Count(), 0);
    EXPECT_EQ(cache.FindBySize({8, 20}), -1);
}

TEST(ThemeBitmapCacheTest, ThreeSliceKeepsTheEndsAndMirrors)
{
    CStyleImageRenderer renderer(MarkedEntry({8, 6}, 2), MarkedStrip({8, 6}, 2));
    CVisualManagerBitmapCache cache;
    const auto* plain = cache.ItemAt(cache.AddForHeight(6, renderer));
    renderer.SetMirrored(true);
    // A second cache, because both items have the same size, 8 by 6, and the size is the key.
    CVisualManagerBitmapCache mirroredCache;
    const auto* mirrored = mirroredCache.ItemAt(mirroredCache.AddForHeight(6, renderer));
    ASSERT_TRUE(plain && mirrored);
    EXPECT_TRUE(mirrored->Mirrored());
    QImage copy = BlankThemeCanvas({8, 6});
    QPainter copyPainter(&copy);
    mirrored->DrawImage(copyPainter, QRect(0, 0, 8, 6), 1);
    copyPainter.end();
    EXPECT_EQ(QColor(copy.pixel(0, 3)), QColor(0, 0, 255)) << "rendered right to left";

    for (const auto* item : {plain, mirrored}) {
        QImage out = BlankThemeCanvas({40, 6});
        QPainter painter(&out);
        // Cell index and both end widths are all 1. Over 40 pixels the ends stay one pixel wide at
        // x = 0 and x = 39, and the grey between them fills the other 38, so x = 20 shows cell 1's
        // grey.
        item->DrawThreeSlice(painter, QRect(0, 0, 40, 6), 1, 1, 1);
        painter.end();
        // The mirrored item was drawn right to left (blue column first); its left slice comes
        // from the image's right end, so the ends come out as in the plain one.
        EXPECT_EQ(QColor(out.pixel(0, 3)), QColor(255, 0, 0));
        EXPECT_EQ(QColor(out.pixel(39, 3)), QColor(0, 0, 255));
        EXPECT_EQ(QColor(out.pixel(20, 3)), QColor(20, 20, 20)) << "cell 1 stretched between";
    }
}

TEST(ThemeBitmapCacheTest, RendererCellsGridsAndKeys)
{
    CStyleImage entry = MarkedEntry({8, 6}, 2);
    // The key colour is the red of the left column, so that column alone drops out while the greys
    // and the blue stay.
    entry.transparent = StyleRgb{255, 0, 0};
    entry.sides = {1, 1, 1, 1};
    const CStyleImageRenderer renderer(entry, MarkedStrip({8, 6}, 2));
    ASSERT_EQ(renderer.Count(), 2);

    QImage out = BlankThemeCanvas({30, 12});
    QPainter painter(&out);
    EXPECT_TRUE(renderer.Draw(painter, QRect(0, 0, 30, 12), 1));
    // The cells are 0 and 1, so 2 is the first index past the end. It is drawn with the same
    // painter, so the pixel checks below also show that the refused call left cell 1's picture
    // alone.
    EXPECT_FALSE(renderer.Draw(painter, QRect(0, 0, 30, 12), 2)) << "no such cell";
    painter.end();
    EXPECT_EQ(QColor(out.pixel(0, 6)), QColor(Qt::white)) << "the colour key is transparent";
    EXPECT_EQ(QColor(out.pixel(29, 6)), QColor(0, 0, 255)) << "the right corner column unscaled";
    EXPECT_EQ(QColor(out.pixel(15, 6)), QColor(20, 20, 20));

    QImage frame = BlankThemeCanvas({30, 12});
    QPainter framePainter(&frame);
    EXPECT_TRUE(renderer.DrawFrame(framePainter, QRect(0, 0, 30, 12), 0));
    framePainter.end();
    EXPECT_EQ(QColor(frame.pixel(15, 6)), QColor(Qt::white)) << "only the frame";
    // The top side is still drawn, in the grey 10 of cell 0, although the middle is left out.
    EXPECT_EQ(QColor(frame.pixel(15, 0)), QColor(10, 10, 10));

    const CStyleImageRenderer empty(CStyleImage{}, QImage());
    EXPECT_TRUE(empty.Empty());
}

} // namespace
