#pragma once

#include <cstdint>
#include <memory>
#include <raster/Bitmap.h>
#include <raster/Ops.h>
#include <win32/GdiInternal.h>

namespace Gdiplus::detail {

// An image's pixels, premultiplied ARGB, never empty. A picture made from a
// GDI bitmap shares that bitmap's memory until one of them writes: its fourth
// bytes are then not read (a GDI bitmap counts as opaque), and a write goes
// to a copy unless nobody else holds the memory any more.
class Picture {
public:
    // Where its transparent and opaque runs lie is found once, here.
    static std::unique_ptr<Picture> Of(raster::Bitmap pixels);
    // Every pixel has alpha 255.
    static std::unique_ptr<Picture> OfOpaque(raster::Bitmap pixels);
    static std::unique_ptr<Picture> Sharing(win32::detail::SharedPixels shared);

    int Width() const { return m_view.Width(); }
    int Height() const { return m_view.Height(); }
    raster::ConstPixelView View() const { return m_view; }
    // Alpha is taken as 255 whatever the memory holds: drawing it 1:1 is a copy.
    bool AlphaIgnored() const { return m_alphaIgnored; }
    // Unchecked, as it counts: alpha 255 where it is not read.
    raster::Pixel At(int x, int y) const {
        return m_view.At(x, y) | (m_alphaIgnored ? 0xFF000000u : 0u);
    }
    const raster::AlphaRuns& Runs();

    // False when memory for a copy is short; nothing is changed then.
    bool Set(int x, int y, raster::Pixel premultiplied);

private:
    Picture(std::shared_ptr<raster::Pixel> memory, raster::PixelView view, raster::AlphaRuns runs,
            bool alphaIgnored);
    bool MakeOwn();

    std::shared_ptr<raster::Pixel> m_memory; // keeps m_view's pixels
    raster::PixelView m_view;
    raster::AlphaRuns m_runs;
    bool m_runsStale = false;
    bool m_alphaIgnored = false;
};

} // namespace Gdiplus::detail
