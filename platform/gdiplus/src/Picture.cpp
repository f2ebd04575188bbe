#include "Picture.h"

#include <new>
#include <utility>

namespace Gdiplus::detail {
namespace {

std::shared_ptr<raster::Pixel> Hold(raster::Bitmap pixels) {
    auto holder = std::make_shared<raster::Bitmap>(std::move(pixels));
    return std::shared_ptr<raster::Pixel>(holder, holder->Data());
}

} // namespace

Picture::Picture(std::shared_ptr<raster::Pixel> memory, raster::PixelView view,
                 raster::AlphaRuns runs, bool alphaIgnored)
    : m_memory(std::move(memory)), m_view(view), m_runs(std::move(runs)),
      m_alphaIgnored(alphaIgnored) {}

std::unique_ptr<Picture> Picture::Of(raster::Bitmap pixels) {
    const int w = pixels.Width();
    const int h = pixels.Height();
    auto runs = raster::AlphaRuns::Of(pixels.View());
    auto memory = Hold(std::move(pixels));
    const raster::PixelView view = raster::PixelView::TopDown(memory.get(), w, h);
    return std::unique_ptr<Picture>(new Picture(std::move(memory), view, std::move(runs), false));
}

std::unique_ptr<Picture> Picture::OfOpaque(raster::Bitmap pixels) {
    const int w = pixels.Width();
    const int h = pixels.Height();
    auto memory = Hold(std::move(pixels));
    const raster::PixelView view = raster::PixelView::TopDown(memory.get(), w, h);
    return std::unique_ptr<Picture>(
        new Picture(std::move(memory), view, raster::AlphaRuns::AllOpaque(w, h), false));
}

std::unique_ptr<Picture> Picture::Sharing(win32::detail::SharedPixels shared) {
    // Only read through the view until MakeOwn has made the memory ours.
    const raster::PixelView view = raster::PixelView::TopDown(
        const_cast<raster::Pixel*>(shared.top), shared.width, shared.height);
    return std::unique_ptr<Picture>(
        new Picture(std::move(shared.memory), view,
                    raster::AlphaRuns::AllOpaque(shared.width, shared.height), true));
}

const raster::AlphaRuns& Picture::Runs() {
    if (m_runsStale) {
        m_runs = raster::AlphaRuns::Of(m_view);
        m_runsStale = false;
    }
    return m_runs;
}

bool Picture::MakeOwn() {
    if (!m_alphaIgnored && m_memory.use_count() == 1)
        return true;
    if (m_memory.use_count() == 1) {
        // Ours alone now: the alpha bytes become what they were taken as.
        for (int y = 0; y < Height(); ++y) {
            raster::Pixel* row = m_view.Row(y);
            for (int x = 0; x < Width(); ++x)
                row[x] |= 0xFF000000u;
        }
        m_alphaIgnored = false;
        return true;
    }
    auto copy = raster::Bitmap::CreateUninitialized(Width(), Height());
    if (!copy)
        return false;
    if (m_alphaIgnored)
        raster::CopyOpaque(copy->View(), copy->View().Bounds(), {0, 0}, m_view, m_view.Bounds());
    else
        raster::Copy(copy->View(), copy->View().Bounds(), {0, 0}, m_view, m_view.Bounds());
    const int w = Width();
    const int h = Height();
    m_memory = Hold(std::move(*copy));
    m_view = raster::PixelView::TopDown(m_memory.get(), w, h);
    m_alphaIgnored = false;
    return true;
}

bool Picture::Set(int x, int y, raster::Pixel premultiplied) {
    try {
        if (!MakeOwn())
            return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    m_view.At(x, y) = premultiplied;
    if (raster::AlphaOf(premultiplied) != 255 || !m_runs.IsAllOpaque())
        m_runsStale = true;
    return true;
}

} // namespace Gdiplus::detail
