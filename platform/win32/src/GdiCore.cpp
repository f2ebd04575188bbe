#include "Gdi.h"

#include "Internal.h"
#include "WindowTable.h"

#include <algorithm>
#include <cstring>
#include <raster/Ops.h>
#include <utility>
#include <win32/Kernel.h>

namespace win32::detail {

GdiTable& Gdi() {
    static GdiTable* table = new GdiTable;
    return *table;
}

void* GdiTable::Add(std::shared_ptr<GdiObject> object) {
    void* handle = reinterpret_cast<void*>(m_next += 4);
    if (!object->stock)
        ++counted;
    objects[handle] = std::move(object);
    return handle;
}

RECT Intersect(const RECT& a, const RECT& b) {
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    if (r.right < r.left)
        r.right = r.left;
    if (r.bottom < r.top)
        r.bottom = r.top;
    return r;
}

namespace {

// Classic colours of the platform's standard scheme.
COLORREF SysColor(int index) {
    switch (index) {
    case COLOR_SCROLLBAR:
        return RGB(212, 208, 200);
    case COLOR_BACKGROUND:
        return RGB(58, 110, 165);
    case COLOR_WINDOW:
        return RGB(255, 255, 255);
    case COLOR_WINDOWFRAME:
    case COLOR_WINDOWTEXT:
    case COLOR_BTNTEXT:
        return RGB(0, 0, 0);
    case COLOR_3DFACE:
    case COLOR_3DLIGHT:
        return RGB(212, 208, 200);
    case COLOR_3DSHADOW:
    case COLOR_GRAYTEXT:
        return RGB(128, 128, 128);
    case COLOR_3DHIGHLIGHT:
        return RGB(255, 255, 255);
    case COLOR_3DDKSHADOW:
        return RGB(64, 64, 64);
    default:
        return RGB(212, 208, 200);
    }
}

struct Stock {
    HGDIOBJ objects[20]{};
    HGDIOBJ sysBrushes[32]{};
    HBITMAP defaultBitmap = nullptr; // what a new memory DC holds: 1 × 1
};

// Under the table's lock.
Stock& Stocks(GdiTable& table) {
    static Stock* stock = nullptr;
    if (stock)
        return *stock;
    stock = new Stock;
    auto brush = [&](COLORREF c, bool hollow = false) {
        auto b = std::make_shared<BrushObject>();
        b->stock = true;
        b->color = c;
        b->hollow = hollow;
        return table.Add(b);
    };
    auto pen = [&](COLORREF c, bool null = false) {
        auto p = std::make_shared<PenObject>();
        p->stock = true;
        p->color = c;
        p->null = null;
        return table.Add(p);
    };
    auto font = [&](const wchar_t* face, LONG height) {
        auto f = std::make_shared<FontObject>();
        f->stock = true;
        f->logFont.lfHeight = height;
        f->logFont.lfCharSet = DEFAULT_CHARSET;
        std::wcsncpy(f->logFont.lfFaceName, face, LF_FACESIZE - 1);
        return table.Add(f);
    };
    stock->objects[WHITE_BRUSH] = brush(RGB(255, 255, 255));
    stock->objects[LTGRAY_BRUSH] = brush(RGB(192, 192, 192));
    stock->objects[GRAY_BRUSH] = brush(RGB(128, 128, 128));
    stock->objects[DKGRAY_BRUSH] = brush(RGB(64, 64, 64));
    stock->objects[BLACK_BRUSH] = brush(RGB(0, 0, 0));
    stock->objects[NULL_BRUSH] = brush(0, true);
    stock->objects[WHITE_PEN] = pen(RGB(255, 255, 255));
    stock->objects[BLACK_PEN] = pen(RGB(0, 0, 0));
    stock->objects[NULL_PEN] = pen(0, true);
    stock->objects[SYSTEM_FONT] = font(L"MS Shell Dlg", -16);
    stock->objects[DEFAULT_GUI_FONT] = font(L"MS Shell Dlg", -11);
    for (int i = 0; i < 32; ++i)
        stock->sysBrushes[i] = brush(SysColor(i));
    auto bitmap = std::make_shared<BitmapObject>();
    bitmap->stock = true;
    bitmap->width = 1;
    bitmap->height = 1;
    bitmap->storage = TakePixels(1);
    bitmap->bits = bitmap->storage.get();
    if (bitmap->bits) // else a DC on it has nothing to draw on
        bitmap->bits[0] = 0xFF000000u;
    stock->defaultBitmap = static_cast<HBITMAP>(table.Add(bitmap));
    return *stock;
}

} // namespace

HDC NewDc(DcKind kind, HWND hwnd) {
    auto& table = Gdi();
    std::lock_guard lock(table.mutex);
    Stock& stock = Stocks(table);
    auto dc = std::make_shared<DcObject>();
    dc->dcKind = kind;
    dc->hwnd = hwnd;
    dc->state.brush = static_cast<HBRUSH>(stock.objects[WHITE_BRUSH]);
    dc->state.pen = static_cast<HPEN>(stock.objects[BLACK_PEN]);
    dc->state.font = static_cast<HFONT>(stock.objects[SYSTEM_FONT]);
    if (kind == DcKind::Memory)
        dc->state.bitmap = stock.defaultBitmap;
    return static_cast<HDC>(table.Add(dc));
}

bool EraseDc(HDC hdc) {
    auto& table = Gdi();
    std::lock_guard lock(table.mutex);
    auto it = table.objects.find(hdc);
    if (it == table.objects.end() || it->second->kind != GdiKind::Dc)
        return false;
    auto* dc = static_cast<DcObject*>(it->second.get());
    if (auto* bmp = table.Find<BitmapObject>(dc->state.bitmap, GdiKind::Bitmap))
        bmp->selectedInto = nullptr;
    table.objects.erase(it);
    --table.counted;
    return true;
}

DrawTarget::~DrawTarget() = default;

DrawTarget& DrawTarget::operator=(DrawTarget&& other) noexcept {
    if (this == &other)
        return *this;
    // The lock goes before what it locks may be let go.
    m_lock = std::unique_lock<std::mutex>();
    m_keep = std::move(other.m_keep);
    m_lock = std::move(other.m_lock);
    m_rowZero = std::exchange(other.m_rowZero, nullptr);
    m_width = std::exchange(other.m_width, 0);
    m_height = std::exchange(other.m_height, 0);
    m_stride = std::exchange(other.m_stride, 0);
    m_clip = other.m_clip;
    m_origin = other.m_origin;
    m_window = std::exchange(other.m_window, nullptr);
    return *this;
}

DrawTarget AcquireTarget(HDC hdc) {
    DrawTarget target;
    DcState state;
    DcKind kind;
    HWND hwnd = nullptr;
    std::shared_ptr<GdiObject> bitmapHold;
    {
        auto& gdi = Gdi();
        std::lock_guard lock(gdi.mutex);
        auto* dc = gdi.Find<DcObject>(hdc, GdiKind::Dc);
        if (!dc)
            return target;
        state = dc->state;
        kind = dc->dcKind;
        hwnd = dc->hwnd;
        if (kind == DcKind::Memory) {
            auto* bmp = gdi.Find<BitmapObject>(state.bitmap, GdiKind::Bitmap);
            if (!bmp || !bmp->bits || !bmp->Unshare())
                return target;
            // A selected bitmap cannot be deleted, and only its DC's thread
            // draws into it: no lock is needed past this point.
            target.m_rowZero = bmp->Row(0);
            target.m_width = bmp->width;
            target.m_height = bmp->height;
            target.m_stride = bmp->bottomUp ? -bmp->width : bmp->width;
            target.m_clip = RECT{0, 0, bmp->width, bmp->height};
        }
    }
    if (kind != DcKind::Memory) {
        // Where the window lies in its top-level window's surface, read
        // under the table's lock; the drawing then holds only the surface.
        std::shared_ptr<Surface> surface;
        POINT offset{};
        RECT clip{};
        HWND topHandle = nullptr;
        const bool found = Windows().WithWindow(hwnd, [&](Window& w, LockedWindows& windows) {
            topHandle = windows.TopLevelOf(hwnd);
            Window* top = windows.Find(topHandle);
            if (!top)
                return;
            surface = top->surface;
            const POINT topOrigin = windows.ScreenOrigin(*top);
            const POINT origin = windows.ScreenOrigin(w);
            offset = POINT{origin.x - topOrigin.x, origin.y - topOrigin.y};
            clip = RECT{offset.x, offset.y, offset.x + (w.rect.right - w.rect.left),
                        offset.y + (w.rect.bottom - w.rect.top)};
            // Clipped by every ancestor.
            for (Window* p = w.parent ? windows.Find(w.parent) : nullptr; p && p != top;
                 p = p->parent ? windows.Find(p->parent) : nullptr) {
                const POINT po = windows.ScreenOrigin(*p);
                clip = Intersect(clip, RECT{po.x - topOrigin.x, po.y - topOrigin.y,
                                            po.x - topOrigin.x + (p->rect.right - p->rect.left),
                                            po.y - topOrigin.y + (p->rect.bottom - p->rect.top)});
            }
        });
        if (!found || !surface || surface->width <= 0 || surface->height <= 0)
            return DrawTarget{};
        target.m_lock = std::unique_lock(surface->mutex);
        target.m_rowZero = surface->pixels.data();
        target.m_width = surface->width;
        target.m_height = surface->height;
        target.m_stride = surface->width;
        target.m_clip = Intersect(clip, RECT{0, 0, surface->width, surface->height});
        target.m_window = topHandle;
        target.m_keep = std::move(surface);
        state.origin.x += offset.x;
        state.origin.y += offset.y;
        if (state.clip) {
            RECT c = *state.clip;
            c.left += offset.x;
            c.right += offset.x;
            c.top += offset.y;
            c.bottom += offset.y;
            state.clip = c;
        }
    }
    if (state.clip)
        target.m_clip = Intersect(target.m_clip, *state.clip);
    target.m_origin = state.origin;
    return target;
}

std::optional<DcState> StateOf(HDC hdc) {
    auto& gdi = Gdi();
    std::lock_guard lock(gdi.mutex);
    auto* dc = gdi.Find<DcObject>(hdc, GdiKind::Dc);
    if (!dc)
        return std::nullopt;
    return dc->state;
}

bool ReadPixels(HDC hdc, int x, int y, int width, int height, std::vector<std::uint32_t>& out) {
    DrawTarget target = AcquireTarget(hdc);
    if (!target.Valid() || width <= 0 || height <= 0)
        return false;
    // Whole rows at a time; what lies outside the target reads as 0. The
    // caller's buffer is reused when it is large enough.
    out.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    const long long dx = static_cast<long long>(target.Origin().x) + x;
    const long long dy = static_cast<long long>(target.Origin().y) + y;
    const long long from = std::clamp<long long>(dx, 0, target.Width());
    const long long to = std::clamp<long long>(dx + width, 0, target.Width());
    const std::size_t before = static_cast<std::size_t>(std::max(0LL, from - dx));
    const std::size_t inside = static_cast<std::size_t>(std::max(0LL, to - from));
    const std::size_t after = static_cast<std::size_t>(width) - before - inside;
    for (int row = 0; row < height; ++row) {
        std::uint32_t* dst = out.data() + static_cast<std::size_t>(row) * width;
        const long long sy = dy + row;
        if (sy < 0 || sy >= target.Height() || inside == 0) {
            std::memset(dst, 0, sizeof(std::uint32_t) * static_cast<std::size_t>(width));
            continue;
        }
        std::memset(dst, 0, sizeof(std::uint32_t) * before);
        std::memcpy(dst + before, target.Row(static_cast<int>(sy)) + from,
                    sizeof(std::uint32_t) * inside);
        std::memset(dst + before + inside, 0, sizeof(std::uint32_t) * after);
    }
    return true;
}

std::optional<HBITMAP> SelectedBitmap(HDC hdc) {
    auto& gdi = Gdi();
    std::lock_guard lock(gdi.mutex);
    auto* dc = gdi.Find<DcObject>(hdc, GdiKind::Dc);
    if (!dc)
        return std::nullopt;
    if (dc->dcKind != DcKind::Memory)
        return HBITMAP{};
    auto* bitmap = gdi.Find<BitmapObject>(dc->state.bitmap, GdiKind::Bitmap);
    if (!bitmap || bitmap->stock)
        return std::nullopt;
    return dc->state.bitmap;
}

bool ReadBitmap(HBITMAP handle, const BitmapReader& read) {
    auto& gdi = Gdi();
    std::lock_guard lock(gdi.mutex);
    auto* bitmap = gdi.Find<BitmapObject>(handle, GdiKind::Bitmap);
    if (!bitmap || !bitmap->bits || bitmap->width <= 0 || bitmap->height <= 0)
        return false;
    bitmap->Settle();
    read(bitmap->Row(0), bitmap->width, bitmap->height,
         bitmap->bottomUp ? -static_cast<std::ptrdiff_t>(bitmap->width) : bitmap->width);
    return true;
}

std::optional<COLORREF> BrushColor(HBRUSH brush) {
    const auto value = reinterpret_cast<std::uintptr_t>(brush);
    if (value > 0 && value <= 32)
        return SysColor(static_cast<int>(value) - 1);
    auto& gdi = Gdi();
    std::lock_guard lock(gdi.mutex);
    auto* b = gdi.Find<BrushObject>(brush, GdiKind::Brush);
    if (!b || b->hollow)
        return std::nullopt;
    return b->color;
}

void ReleaseWindowDCs(HWND hwnd) {
    std::vector<HDC> leftovers;
    {
        auto& gdi = Gdi();
        std::lock_guard lock(gdi.mutex);
        for (auto& [handle, object] : gdi.objects)
            if (object->kind == GdiKind::Dc && static_cast<DcObject*>(object.get())->hwnd == hwnd)
                leftovers.push_back(static_cast<HDC>(handle));
    }
    for (HDC hdc : leftovers)
        EraseDc(hdc);
}

} // namespace win32::detail

namespace win32 {
std::size_t GdiObjectCount() {
    auto& gdi = detail::Gdi();
    std::lock_guard lock(gdi.mutex);
    return gdi.counted;
}
} // namespace win32

using namespace win32::detail;

HDC CreateCompatibleDC(HDC) {
    return NewDc(DcKind::Memory, nullptr);
}

BOOL DeleteDC(HDC hdc) {
    {
        auto& gdi = Gdi();
        std::lock_guard lock(gdi.mutex);
        auto* dc = gdi.Find<DcObject>(hdc, GdiKind::Dc);
        if (!dc || dc->dcKind != DcKind::Memory)
            return FALSE;
    }
    return EraseDc(hdc) ? TRUE : FALSE;
}

HBITMAP CreateCompatibleBitmap(HDC, int width, int height) {
    if (width <= 0 || height <= 0 || width > 32768 || height > 32768)
        return nullptr;
    auto bitmap = std::make_shared<BitmapObject>();
    bitmap->width = width;
    bitmap->height = height;
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    bitmap->storage = TakePixels(count);
    if (!bitmap->storage)
        return nullptr;
    bitmap->bits = bitmap->storage.get();
    bitmap->blackPending = true; // as a new screen-compatible bitmap is
    auto& gdi = Gdi();
    std::lock_guard lock(gdi.mutex);
    return static_cast<HBITMAP>(gdi.Add(bitmap));
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                         DWORD) {
    if (bits)
        *bits = nullptr;
    if (!info || usage != DIB_RGB_COLORS || section)
        return nullptr;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biBitCount != 32 || h.biCompression != BI_RGB ||
        h.biPlanes != 1 || h.biWidth <= 0 || h.biHeight == 0 || h.biWidth > 32768 ||
        h.biHeight > 32768 || h.biHeight < -32768)
        return nullptr;
    auto bitmap = std::make_shared<BitmapObject>();
    bitmap->dib = true;
    bitmap->width = h.biWidth;
    bitmap->height = h.biHeight > 0 ? h.biHeight : -h.biHeight;
    bitmap->bottomUp = h.biHeight > 0;
    const std::size_t count = static_cast<std::size_t>(bitmap->width) * bitmap->height;
    bitmap->storage = TakePixels(count);
    if (!bitmap->storage)
        return nullptr;
    bitmap->bits = bitmap->storage.get();
    // Zero, as fresh section memory is: pooled memory holds an old picture.
    std::memset(bitmap->bits, 0, sizeof(std::uint32_t) * count);
    if (bits)
        *bits = bitmap->bits;
    auto& gdi = Gdi();
    std::lock_guard lock(gdi.mutex);
    return static_cast<HBITMAP>(gdi.Add(bitmap));
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object) {
    auto& gdi = Gdi();
    std::lock_guard lock(gdi.mutex);
    auto* dc = gdi.Find<DcObject>(hdc, GdiKind::Dc);
    auto it = gdi.objects.find(object);
    if (!dc || it == gdi.objects.end())
        return nullptr;
    switch (it->second->kind) {
    case GdiKind::Bitmap: {
        if (dc->dcKind != DcKind::Memory)
            return nullptr;
        auto* bmp = static_cast<BitmapObject*>(it->second.get());
        if (bmp->selectedInto && bmp->selectedInto != hdc && !bmp->stock)
            return nullptr; // a bitmap lives in one DC at a time
        HBITMAP old = dc->state.bitmap;
        if (auto* prev = gdi.Find<BitmapObject>(old, GdiKind::Bitmap))
            prev->selectedInto = nullptr;
        bmp->selectedInto = bmp->stock ? nullptr : hdc;
        dc->state.bitmap = static_cast<HBITMAP>(object);
        return old;
    }
    case GdiKind::Brush:
        return std::exchange(dc->state.brush, static_cast<HBRUSH>(object));
    case GdiKind::Pen:
        return std::exchange(dc->state.pen, static_cast<HPEN>(object));
    case GdiKind::Font:
        return std::exchange(dc->state.font, static_cast<HFONT>(object));
    default:
        return nullptr;
    }
}

BOOL DeleteObject(HGDIOBJ object) {
    auto& gdi = Gdi();
    std::lock_guard lock(gdi.mutex);
    auto it = gdi.objects.find(object);
    if (it == gdi.objects.end() || it->second->kind == GdiKind::Dc)
        return FALSE;
    if (it->second->stock)
        return TRUE;
    if (it->second->kind == GdiKind::Bitmap &&
        static_cast<BitmapObject*>(it->second.get())->selectedInto)
        return FALSE;
    gdi.objects.erase(it);
    --gdi.counted;
    return TRUE;
}

int GetObjectW(HGDIOBJ object, int size, LPVOID buffer) {
    auto& gdi = Gdi();
    std::lock_guard lock(gdi.mutex);
    auto it = gdi.objects.find(object);
    if (it == gdi.objects.end())
        return 0;
    if (it->second->kind == GdiKind::Bitmap) {
        auto* bmp = static_cast<BitmapObject*>(it->second.get());
        if (!buffer)
            return sizeof(BITMAP);
        if (size < static_cast<int>(sizeof(BITMAP)))
            return 0;
        BITMAP info{
            0, bmp->width, bmp->height, bmp->width * 4, 1, 32, bmp->dib ? bmp->bits : nullptr};
        std::memcpy(buffer, &info, sizeof info);
        return sizeof(BITMAP);
    }
    if (it->second->kind == GdiKind::Font) {
        if (!buffer)
            return sizeof(LOGFONTW);
        if (size < static_cast<int>(sizeof(LOGFONTW)))
            return 0;
        std::memcpy(buffer, &static_cast<FontObject*>(it->second.get())->logFont, sizeof(LOGFONTW));
        return sizeof(LOGFONTW);
    }
    return 0;
}

DWORD GetObjectType(HGDIOBJ object) {
    auto& gdi = Gdi();
    std::lock_guard lock(gdi.mutex);
    auto it = gdi.objects.find(object);
    if (it == gdi.objects.end())
        return 0;
    switch (it->second->kind) {
    case GdiKind::Bitmap:
        return OBJ_BITMAP;
    case GdiKind::Brush:
        return OBJ_BRUSH;
    case GdiKind::Pen:
        return OBJ_PEN;
    case GdiKind::Font:
        return OBJ_FONT;
    case GdiKind::Dc:
        return static_cast<DcObject*>(it->second.get())->dcKind == DcKind::Memory ? OBJ_MEMDC
                                                                                  : OBJ_DC;
    }
    return 0;
}

HGDIOBJ GetStockObject(int index) {
    if (index < 0 || index >= 20)
        return nullptr;
    auto& gdi = Gdi();
    std::lock_guard lock(gdi.mutex);
    return Stocks(gdi).objects[index];
}

DWORD GetSysColor(int index) {
    return SysColor(index);
}

HBRUSH GetSysColorBrush(int index) {
    if (index < 0 || index >= 32)
        return nullptr;
    auto& gdi = Gdi();
    std::lock_guard lock(gdi.mutex);
    return static_cast<HBRUSH>(Stocks(gdi).sysBrushes[index]);
}

HBRUSH CreateSolidBrush(COLORREF color) {
    auto brush = std::make_shared<BrushObject>();
    brush->color = color & 0x00FFFFFF;
    auto& gdi = Gdi();
    std::lock_guard lock(gdi.mutex);
    return static_cast<HBRUSH>(gdi.Add(brush));
}

HPEN CreatePen(int style, int width, COLORREF color) {
    auto pen = std::make_shared<PenObject>();
    pen->style = style;
    pen->width = std::max(width, 1);
    pen->color = color & 0x00FFFFFF;
    pen->null = style == 5; // PS_NULL
    auto& gdi = Gdi();
    std::lock_guard lock(gdi.mutex);
    return static_cast<HPEN>(gdi.Add(pen));
}
