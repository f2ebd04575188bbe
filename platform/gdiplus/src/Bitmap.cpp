#include "Picture.h"
#include "Runtime.h"

#include <gdiplus/Bitmap.h>
#include <mutex>
#include <new>
#include <raster/Ops.h>
#include <win32/GdiInternal.h>

namespace Gdiplus {
namespace {

// A DIB section's memory is written by its owner directly, where no copy can
// be made in time: its pixels are copied now.
Status CopyOpaque(HBITMAP handle, std::unique_ptr<detail::Picture>& out) {
    Status status = Ok;
    const bool known = win32::detail::ReadBitmap(
        handle, [&](const std::uint32_t* top, int width, int height, std::ptrdiff_t stride) {
            auto copy = raster::Bitmap::CreateUninitialized(width, height);
            if (!copy) {
                status = OutOfMemory;
                return;
            }
            const raster::ConstPixelView from(top, width, height, stride);
            raster::CopyOpaque(copy->View(), copy->View().Bounds(), {0, 0}, from, from.Bounds());
            out = detail::Picture::OfOpaque(std::move(*copy));
        });
    return known ? status : InvalidParameter;
}

Status PictureOf(HBITMAP handle, std::unique_ptr<detail::Picture>& out) {
    if (auto shared = win32::detail::ShareBitmap(handle)) {
        out = detail::Picture::Sharing(std::move(*shared));
        return Ok;
    }
    return CopyOpaque(handle, out);
}

} // namespace

Bitmap::Bitmap(HBITMAP bitmap, HPALETTE) {
    if (SetStatus(detail::RunningStatus()) != Ok)
        return;
    std::unique_ptr<detail::Picture> picture;
    try {
        if (SetStatus(PictureOf(bitmap, picture)) == Ok)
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
    if (!color || !picture || x < 0 || y < 0 || x >= picture->Width() || y >= picture->Height())
        return SetStatus(InvalidParameter);
    color->SetValue(raster::Unpremultiplied(picture->At(x, y)));
    return Ok;
}

Status Bitmap::SetPixel(INT x, INT y, const Color& color) {
    if (SetStatus(detail::RunningStatus()) != Ok)
        return GdiplusNotInitialized;
    detail::Picture* picture = GetPicture();
    if (!picture || x < 0 || y < 0 || x >= picture->Width() || y >= picture->Height())
        return SetStatus(InvalidParameter);
    if (!picture->Set(x, y, raster::Premultiplied(color.GetValue())))
        return SetStatus(OutOfMemory);
    return Ok;
}

} // namespace Gdiplus
