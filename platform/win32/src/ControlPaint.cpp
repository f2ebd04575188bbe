// The built-in controls' looks. Each asks its parent for its colours first
// (the parent sets the DC's text colour and returns the background brush),
// then draws with the control's font, cut to the control's rectangle. The
// DC's state is restored afterwards: WM_PRINTCLIENT hands us the caller's DC.

#include "ControlPaint.h"

#include "Canvas.h"
#include "Gdi.h"
#include "WindowTable.h"

#include <memory>
#include <string>
#include <win32/Gdi.h>

namespace win32::detail {
namespace {

bool IsBrush(HBRUSH brush) {
    const auto value = reinterpret_cast<UINT_PTR>(brush);
    return (value > 0 && value <= 32) || GetObjectType(brush) == OBJ_BRUSH;
}

// The brush the parent hands out for `message`; a control without a parent
// gets the default answer, which also sets the DC's colours.
HBRUSH ColourBrush(HWND hwnd, HDC hdc, UINT message) {
    const auto wParam = reinterpret_cast<WPARAM>(hdc);
    const auto lParam = reinterpret_cast<LPARAM>(hwnd);
    HWND parent = GetParent(hwnd);
    auto brush = reinterpret_cast<HBRUSH>(parent ? SendMessageW(parent, message, wParam, lParam)
                                                 : DefWindowProcW(hwnd, message, wParam, lParam));
    return IsBrush(brush) ? brush : nullptr;
}

std::wstring TextOf(HWND hwnd) {
    const int length = GetWindowTextLengthW(hwnd);
    if (length <= 0)
        return {};
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(hwnd, text.data(), length + 1)));
    return text;
}

HFONT FontOfControl(HWND hwnd) {
    auto font = reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0));
    return font ? font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

// Saves the DC, cuts it to the control and selects the control's font.
class ControlDc {
public:
    ControlDc(HWND hwnd, HDC hdc) : m_hdc(hdc), m_saved(SaveDC(hdc)) {
        GetClientRect(hwnd, &m_client);
        IntersectClipRect(hdc, 0, 0, m_client.right, m_client.bottom);
        SelectObject(hdc, FontOfControl(hwnd));
        SetBkMode(hdc, TRANSPARENT);
    }
    ~ControlDc() {
        if (m_saved)
            RestoreDC(m_hdc, m_saved);
    }
    ControlDc(const ControlDc&) = delete;
    ControlDc& operator=(const ControlDc&) = delete;
    const RECT& Client() const { return m_client; }

private:
    HDC m_hdc;
    int m_saved;
    RECT m_client{};
};

RECT Inset(RECT r, int by) {
    return RECT{r.left + by, r.top + by, r.right - by, r.bottom - by};
}

void DrawCaption(HWND hwnd, HDC hdc, RECT area, UINT format) {
    const std::wstring text = TextOf(hwnd);
    if (!text.empty())
        DrawTextW(hdc, text.c_str(), static_cast<int>(text.size()), &area, format);
}

// What a static control's painting depends on once its background is one
// colour: the same look gives the same pixels.
struct StaticLook {
    std::wstring text;
    HFONT font = nullptr; // handles are never reused, and a font never changes
    COLORREF textColor = 0;
    COLORREF fill = 0;
    int bkMode = TRANSPARENT;
    COLORREF bkColor = 0;
    UINT format = 0;
    int width = 0;
    int height = 0;
    bool operator==(const StaticLook&) const = default;
};

// The last painting of a static control, kept with the window. Glyphs are
// most of what a composition of a skinned dialog costs, and it prints every
// panel each time one of them changes.
struct StaticPainting {
    StaticLook look;
    Pixels pixels; // width x height, top row first; never written once kept
};

std::shared_ptr<StaticPainting> PaintingOf(HWND hwnd) {
    std::shared_ptr<StaticPainting> painting;
    Windows().WithWindow(hwnd, [&](Window& w) {
        if (!w.classData)
            w.classData = std::make_shared<StaticPainting>();
        painting = std::static_pointer_cast<StaticPainting>(w.classData);
    });
    return painting;
}

// Fills and writes the control's text into a bitmap of its own, then keeps
// the pixels.
bool Render(HBRUSH fill, const StaticLook& look, StaticPainting& painting) {
    HDC mem = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(nullptr, look.width, look.height);
    bool done = false;
    if (mem && bitmap) {
        HGDIOBJ oldBitmap = SelectObject(mem, bitmap);
        HGDIOBJ oldFont = SelectObject(mem, look.font);
        SetTextColor(mem, look.textColor);
        SetBkMode(mem, look.bkMode);
        SetBkColor(mem, look.bkColor);
        const RECT client{0, 0, look.width, look.height};
        FillRect(mem, &client, fill);
        RECT area = client;
        if (!look.text.empty())
            DrawTextW(mem, look.text.c_str(), static_cast<int>(look.text.size()), &area,
                      look.format);
        // The bitmap's own memory is kept: its pixels are not copied out.
        auto kept = ShareBitmap(bitmap);
        done = kept.has_value();
        painting.pixels = done ? std::move(kept->memory) : nullptr;
        SelectObject(mem, oldFont);
        SelectObject(mem, oldBitmap);
    }
    if (bitmap)
        DeleteObject(bitmap);
    if (mem)
        DeleteDC(mem);
    painting.look = done ? look : StaticLook{};
    return done;
}

// Paints from the kept pixels, rendering them again when the look changed.
// False when the background is not one colour or nothing could be kept.
bool PaintStaticLook(HWND hwnd, HDC hdc, HBRUSH fill, const RECT& client, UINT format) {
    const auto colour = BrushColor(fill);
    const auto state = StateOf(hdc);
    if (!colour || !state || client.right <= 0 || client.bottom <= 0)
        return false;
    auto painting = PaintingOf(hwnd);
    if (!painting)
        return false;
    StaticLook look{TextOf(hwnd),   state->font, state->textColor, *colour,      state->bkMode,
                    state->bkColor, format,      client.right,     client.bottom};
    if (painting->look != look || !painting->pixels) {
        if (!Render(fill, look, *painting))
            return false;
    }
    // A snapshot bitmap of the control's size shares the painting instead of
    // a copy of it.
    if (AdoptPixels(hdc, painting->pixels, look.width, look.height))
        return true;
    Canvas canvas(hdc);
    canvas.Copy(POINT{0, 0}, raster::ConstPixelView(painting->pixels.get(), look.width, look.height,
                                                    look.width));
    return true;
}

} // namespace

void PaintStatic(HWND hwnd, HDC hdc) {
    const DWORD style = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
    ControlDc dc(hwnd, hdc);
    HBRUSH brush = ColourBrush(hwnd, hdc, WM_CTLCOLORSTATIC);
    HBRUSH fill = brush ? brush : GetSysColorBrush(COLOR_3DFACE);

    UINT format = DT_EXPANDTABS | ((style & SS_NOPREFIX) ? DT_NOPREFIX : 0);
    switch (style & SS_TYPEMASK) {
    case SS_LEFT:
        format |= DT_LEFT | DT_WORDBREAK;
        break;
    case SS_CENTER:
        format |= DT_CENTER | DT_WORDBREAK;
        break;
    case SS_RIGHT:
        format |= DT_RIGHT | DT_WORDBREAK;
        break;
    case SS_LEFTNOWORDWRAP:
        format |= DT_LEFT;
        break;
    default:
        FillRect(hdc, &dc.Client(), fill);
        return; // pictures, frames and the like show no text
    }
    if (!IsWindowEnabled(hwnd))
        SetTextColor(hdc, GetSysColor(COLOR_GRAYTEXT));
    if (PaintStaticLook(hwnd, hdc, fill, dc.Client(), format))
        return;
    FillRect(hdc, &dc.Client(), fill);
    DrawCaption(hwnd, hdc, dc.Client(), format);
}

void PaintButton(HWND hwnd, HDC hdc, bool pressed, bool focused) {
    const DWORD style = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
    ControlDc dc(hwnd, hdc);
    RECT face = dc.Client();
    if (HBRUSH brush = ColourBrush(hwnd, hdc, WM_CTLCOLORBTN))
        FillRect(hdc, &face, brush);
    if ((style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) {
        FrameRect(hdc, &face, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        face = Inset(face, 1);
    }
    FillRect(hdc, &face, GetSysColorBrush(COLOR_BTNFACE));
    if (style & BS_FLAT) {
        FrameRect(hdc, &face, GetSysColorBrush(COLOR_WINDOWFRAME));
        face = Inset(face, 1);
    } else {
        DrawEdge(hdc, &face, pressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
        face = Inset(face, 2);
    }
    if (focused) {
        // A dotted rectangle just inside the edge, every other pixel; one
        // Canvas for all the dots, not one per dot.
        const RECT f = Inset(face, 1);
        const COLORREF ink = GetSysColor(COLOR_BTNTEXT);
        Canvas canvas(hdc);
        const auto dot = [&](LONG x, LONG y) { canvas.Fill(RECT{x, y, x + 1, y + 1}, ink); };
        for (LONG x = f.left; x < f.right; x += 2) {
            dot(x, f.top);
            dot(x, f.bottom - 1);
        }
        for (LONG y = f.top; y < f.bottom; y += 2) {
            dot(f.left, y);
            dot(f.right - 1, y);
        }
    }
    if (pressed)
        face = RECT{face.left + 1, face.top + 1, face.right + 1, face.bottom + 1};
    SetTextColor(hdc, GetSysColor(IsWindowEnabled(hwnd) ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    DrawCaption(hwnd, hdc, face, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

void PaintEdit(HWND hwnd, HDC hdc) {
    ControlDc dc(hwnd, hdc);
    RECT client = dc.Client();
    HBRUSH brush = ColourBrush(hwnd, hdc, WM_CTLCOLOREDIT);
    FillRect(hdc, &client, brush ? brush : GetSysColorBrush(COLOR_WINDOW));
    DrawEdge(hdc, &client, BDR_SUNKENOUTER, BF_RECT);
    DrawCaption(hwnd, hdc, Inset(client, 2), DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
}

void PaintMessageBoxBackground(HWND hwnd, HDC hdc) {
    RECT client{};
    GetClientRect(hwnd, &client);
    FillRect(hdc, &client, GetSysColorBrush(COLOR_3DFACE));
}

} // namespace win32::detail
