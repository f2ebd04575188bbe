#include "Picture.h"
#include "Runtime.h"

#include <gdiplus/Bitmap.h>
#include <mutex>
#include <new>
#include <raster/Ops.h>
#include <win32/GdiInternal.h>

namespace Gdiplus {
namespace {

Status CopyOpaque(HBITMAP handle, std::unique_ptr<detail::Picture>& out) {
    Status status = Ok;
    const bool known = win32::detail::ReadBitmap(handle, [&](const std::uint32_t* top, int width,
                                                             int height, std::ptrdiff_t stride) {
        auto copy = raster::Bitmap::CreateUninitialized(width, height);
        if (!copy) {
            status = OutOfMemory;
            return;
        }
        const raster::ConstPixelView from(top, width, height, stride);
        raster::CopyOpaque(copy->View(), copy->View().Bounds(), {0, 0}, from, from.Bounds());
        // Opaque by construction: drawing it is a copy.
        auto runs = raster::AlphaRuns::AllOpaque(copy->Width(), copy->Height());
        out = std::make_unique<detail::Picture>(detail::Picture{std::move(*copy), std::move(runs)});
    });
    return known ? status : InvalidParameter;
}

} // namespace

Bitmap::Bitmap(HBITMAP bitmap, HPALETTE) {
    if (SetStatus(detail::RunningStatus()) != Ok)
        return;
    std::unique_ptr<detail::Picture> picture;
    try {
        if (SetStatus(CopyOpaque(bitmap, picture)) == Ok)
            SetPicture(std::move(picture));
    } catch (const std::bad_alloc&) {
        SetStatus(OutOfMemory);
    }
}

Bitmap* Bitmap::FromHBITMAP(HBITMAP bitmap, HPALETTE palette) {
    return new (std::nothrow) Bitmap(bitmap, palette);
}

Status Bitmap::GetPixel(INT x, INT y, Color* color) const {
    if (SetStatus(detail::RunningStatus()) != Ok)
        return GdiplusNotInitialized;
    const detail::Picture* picture = GetPicture();
    if (!color || !picture || x < 0 || y < 0 || x >= picture->pixels.Width() ||
        y >= picture->pixels.Height())
        return SetStatus(InvalidParameter);
    color->SetValue(raster::Unpremultiplied(picture->pixels.At(x, y)));
    return Ok;
}

} // namespace Gdiplus
