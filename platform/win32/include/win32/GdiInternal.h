#pragma once

// What GDI+ needs of the layer's GDI, offered on purpose to that module
// alone: where a DC's pixels are, which bitmap a memory DC holds, a bitmap's
// pixels, and the notice that a window's pixels changed. The system's own
// code never includes it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <win32/Gdi.h>

namespace win32::detail {

// Where a DC draws, in device pixels: `Row(y)` for 0 <= y < height, and the
// rectangle inside which drawing is allowed. While it lives, the pixels are
// safe to touch (a window surface is read by the screen from other threads,
// so a window DC's target holds that surface's lock: draw, then let go;
// never send a message or ask about windows while holding one).
class DrawTarget {
public:
    bool Valid() const { return m_rowZero != nullptr && m_width > 0 && m_height > 0; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    std::uint32_t* Row(int y) const {
        return m_rowZero + static_cast<std::ptrdiff_t>(y) * m_stride;
    }
    std::ptrdiff_t Stride() const { return m_stride; } // in pixels, negative for bottom-up
    RECT Clip() const { return m_clip; }
    POINT Origin() const { return m_origin; }
    // After drawing into a window DC: the screen gets to know.
    HWND Window() const { return m_window; }

    DrawTarget() = default;
    DrawTarget(DrawTarget&&) = default;
    DrawTarget& operator=(DrawTarget&&) noexcept;
    ~DrawTarget();

private:
    friend DrawTarget AcquireTarget(HDC);
    std::shared_ptr<void> m_keep;        // a window's surface, kept past its window
    std::unique_lock<std::mutex> m_lock; // after m_keep: let go first
    std::uint32_t* m_rowZero = nullptr;
    int m_width = 0;
    int m_height = 0;
    std::ptrdiff_t m_stride = 0;
    RECT m_clip{};
    POINT m_origin{};
    HWND m_window = nullptr;
};

// The DC's target with its clip and origin; invalid for an unknown DC or a
// memory DC without a bitmap.
DrawTarget AcquireTarget(HDC hdc);

// The bitmap a memory DC holds, or a null handle for a DC that draws
// elsewhere (a window); none when the DC is unknown or a memory DC holds only
// its default bitmap.
std::optional<HBITMAP> SelectedBitmap(HDC hdc);

// Calls `read` with a bitmap's pixels under the GDI table's lock: the top
// row, its size, and the distance between rows in pixels (negative for a
// bottom-up DIB). False for an unknown bitmap or one without pixels.
using BitmapReader =
    std::function<void(const std::uint32_t* top, int width, int height, std::ptrdiff_t stride)>;
bool ReadBitmap(HBITMAP bitmap, const BitmapReader& read);

// A compatible bitmap's pixels, top row first and `width` apart, held by
// `memory` for as long as the caller keeps it. Copy-on-write: the bitmap's
// next write through GDI goes to a copy of its own, so the caller sees the
// pixels as they were when shared; the caller copies before writing too.
struct SharedPixels {
    std::shared_ptr<std::uint32_t> memory;
    const std::uint32_t* top = nullptr;
    int width = 0;
    int height = 0;
};
// None for an unknown bitmap and for a DIB section, whose memory its owner
// writes directly at any time: those are read with ReadBitmap.
std::optional<SharedPixels> ShareBitmap(HBITMAP bitmap);

// A window's pixels changed: tells the installed screen. Call it with no
// lock held (a DrawTarget of the window let go first).
void NotifyContentChanged(HWND hwnd);

} // namespace win32::detail
