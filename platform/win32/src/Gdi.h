#pragma once

// The GDI object table and what a drawing call needs of a DC: where its
// pixels are, its clip and origin, and its selected objects.

#include "PixelPool.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>
#include <win32/Gdi.h>
#include <win32/GdiInternal.h>
#include <win32/User.h>

namespace win32::detail {

enum class GdiKind { Bitmap, Brush, Pen, Font, Dc };

struct GdiObject {
    virtual ~GdiObject() = default;
    GdiKind kind;
    bool stock = false; // stock objects and system brushes are never deleted or counted
    explicit GdiObject(GdiKind k) : kind(k) {}
};

// 32 bits per pixel, B G R A in memory. A DIB section's pixels are the
// caller's memory view (bottom-up for a positive height); a compatible
// bitmap's are its own, top-down, and may be shared with GDI+ images made
// from it until either side writes.
struct BitmapObject : GdiObject {
    BitmapObject() : GdiObject(GdiKind::Bitmap) {}
    int width = 0;
    int height = 0;
    bool dib = false;
    bool bottomUp = false;
    Pixels storage;
    std::uint32_t* bits = nullptr; // first row in memory
    HDC selectedInto = nullptr;
    // A new compatible bitmap is black, but is filled only when first read or
    // written: pixels adopted whole make the fill moot.
    bool blackPending = false;

    // Under the table's lock, before the pixels are read.
    void Settle();
    // Under the table's lock, before any write through GDI: settled, and
    // pixels still shared are copied to a block of the bitmap's own. False
    // when memory is short (nothing may be written then).
    bool Unshare();

    std::uint32_t* Row(int y) {
        return bottomUp ? bits + static_cast<std::ptrdiff_t>(height - 1 - y) * width
                        : bits + static_cast<std::ptrdiff_t>(y) * width;
    }
};

struct BrushObject : GdiObject {
    BrushObject() : GdiObject(GdiKind::Brush) {}
    COLORREF color = 0;
    bool hollow = false;
};

struct PenObject : GdiObject {
    PenObject() : GdiObject(GdiKind::Pen) {}
    int style = PS_SOLID;
    int width = 1;
    COLORREF color = 0;
    bool null = false;
};

// The font back end keeps its own data behind this pointer.
struct FontObject : GdiObject {
    FontObject() : GdiObject(GdiKind::Font) {}
    LOGFONTW logFont{};
    std::shared_ptr<void> face;
};

enum class DcKind { Memory, Window, Paint };

struct DcState {
    HBITMAP bitmap = nullptr;
    HBRUSH brush = nullptr;
    HPEN pen = nullptr;
    HFONT font = nullptr;
    COLORREF textColor = RGB(0, 0, 0);
    COLORREF bkColor = RGB(255, 255, 255);
    int bkMode = OPAQUE;
    POINT origin{0, 0};       // viewport origin: logical (0,0) in device pixels
    std::optional<RECT> clip; // in device pixels; none: the whole target
    POINT penPosition{0, 0};
};

struct DcObject : GdiObject {
    DcObject() : GdiObject(GdiKind::Dc) {}
    DcKind dcKind = DcKind::Memory;
    HWND hwnd = nullptr; // window and paint DCs
    DcState state;
    std::vector<DcState> saved;
};

class GdiTable {
public:
    std::mutex mutex;
    std::unordered_map<void*, std::shared_ptr<GdiObject>> objects;
    std::size_t counted = 0;

    void* Add(std::shared_ptr<GdiObject> object); // under the lock
    template <class T>
    T* Find(void* handle, GdiKind kind) {
        auto it = objects.find(handle);
        if (it == objects.end() || it->second->kind != kind)
            return nullptr;
        return static_cast<T*>(it->second.get());
    }

private:
    std::uintptr_t m_next = 0x2000;
};

GdiTable& Gdi();

// A new DC in the table, holding the stock objects (and, for a memory DC,
// the default 1 x 1 bitmap); EraseDc takes one out, letting go of its bitmap.
HDC NewDc(DcKind kind, HWND hwnd);
bool EraseDc(HDC hdc);

// The part of `a` inside `b`; empty (not inverted) when they do not meet.
RECT Intersect(const RECT& a, const RECT& b);

// A copy of the DC's state (selected objects, colours, origin).
std::optional<DcState> StateOf(HDC hdc);

// The pixels of a rectangle of a DC's target, top row first (for
// UpdateLayeredWindow and GDI+). False when the DC has no pixels.
bool ReadPixels(HDC hdc, int x, int y, int width, int height, std::vector<std::uint32_t>& out);

// Copying `pixels` (width x height, top row first, never written while
// shared) to the DC's logical (0, 0) would overwrite every pixel of the
// compatible bitmap it holds: the bitmap takes them as its own instead,
// copy-on-write, and its old memory goes. False, with nothing changed, when
// the copy would not cover the bitmap exactly (another size, an origin or a
// clip in the way, a DIB section, a window DC): the caller copies.
bool AdoptPixels(HDC hdc, const Pixels& pixels, int width, int height);

// Brush colour of a brush handle, including the (COLOR_xxx + 1) form.
std::optional<COLORREF> BrushColor(HBRUSH brush);

inline std::uint32_t ToPixel(COLORREF c) {
    return 0xFF000000u | (static_cast<std::uint32_t>(GetRValue(c)) << 16) |
           (static_cast<std::uint32_t>(GetGValue(c)) << 8) | GetBValue(c);
}

} // namespace win32::detail
