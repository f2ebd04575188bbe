#include "ControlPaint.h"
#include "Internal.h"
#include "WindowTable.h"

#include <win32/Gdi.h>

namespace win32::detail {
namespace {

// A push button under the left mouse button. Up: at rest. Held: drawn pushed
// in by BM_SETSTATE alone. Down: pressed, the pointer over it. Out: pressed,
// the pointer dragged off it, drawn up; a release back over it still clicks.
enum class ButtonState : unsigned char { Up, Held, Down, Out };

// In and Out say whether the pointer is over the client area at that input;
// Push and Unpush are BM_SETSTATE's TRUE and FALSE.
enum class ButtonInput : unsigned char {
    Press,
    MoveIn,
    MoveOut,
    ReleaseIn,
    ReleaseOut,
    CaptureLost,
    Push,
    Unpush
};

// Done in this order after the state is set: the new state is in place
// before WM_CAPTURECHANGED comes back, and the parent hears of the click
// last, once the button is at rest (its handler may end the dialog).
enum ButtonEffect : unsigned {
    kNothing = 0,
    kCapture = 1,   // take the mouse and the focus
    kRepaint = 2,   // invalidate the whole button
    kUncapture = 4, // give the mouse back if it is ours
    kClick = 8,     // BN_CLICKED to the parent
};

struct ButtonRow {
    ButtonState state;
    ButtonInput input;
    ButtonState next;
    unsigned effects;
};

// A pair not listed changes nothing.
// clang-format off
constexpr ButtonRow kButtonTable[] = {
    // state            input                     next               effects
    {ButtonState::Up,   ButtonInput::Press,       ButtonState::Down, kCapture | kRepaint},
    {ButtonState::Up,   ButtonInput::ReleaseIn,   ButtonState::Up,   kRepaint | kUncapture},
    {ButtonState::Up,   ButtonInput::ReleaseOut,  ButtonState::Up,   kRepaint | kUncapture},
    {ButtonState::Up,   ButtonInput::Push,        ButtonState::Held, kRepaint},
    {ButtonState::Up,   ButtonInput::Unpush,      ButtonState::Up,   kRepaint},
    {ButtonState::Held, ButtonInput::Press,       ButtonState::Down, kCapture | kRepaint},
    {ButtonState::Held, ButtonInput::ReleaseIn,   ButtonState::Up,   kRepaint | kUncapture},
    {ButtonState::Held, ButtonInput::ReleaseOut,  ButtonState::Up,   kRepaint | kUncapture},
    {ButtonState::Held, ButtonInput::CaptureLost, ButtonState::Up,   kRepaint},
    {ButtonState::Held, ButtonInput::Push,        ButtonState::Held, kRepaint},
    {ButtonState::Held, ButtonInput::Unpush,      ButtonState::Up,   kRepaint},
    {ButtonState::Down, ButtonInput::Press,       ButtonState::Down, kCapture | kRepaint},
    {ButtonState::Down, ButtonInput::MoveOut,     ButtonState::Out,  kRepaint},
    {ButtonState::Down, ButtonInput::ReleaseIn,   ButtonState::Up,   kRepaint | kUncapture | kClick},
    {ButtonState::Down, ButtonInput::ReleaseOut,  ButtonState::Up,   kRepaint | kUncapture},
    {ButtonState::Down, ButtonInput::CaptureLost, ButtonState::Up,   kRepaint},
    {ButtonState::Down, ButtonInput::Push,        ButtonState::Down, kRepaint},
    {ButtonState::Down, ButtonInput::Unpush,      ButtonState::Out,  kRepaint},
    {ButtonState::Out,  ButtonInput::Press,       ButtonState::Down, kCapture | kRepaint},
    {ButtonState::Out,  ButtonInput::MoveIn,      ButtonState::Down, kRepaint},
    {ButtonState::Out,  ButtonInput::ReleaseIn,   ButtonState::Up,   kRepaint | kUncapture | kClick},
    {ButtonState::Out,  ButtonInput::ReleaseOut,  ButtonState::Up,   kRepaint | kUncapture},
    {ButtonState::Out,  ButtonInput::CaptureLost, ButtonState::Up,   kRepaint},
    {ButtonState::Out,  ButtonInput::Push,        ButtonState::Down, kRepaint},
    {ButtonState::Out,  ButtonInput::Unpush,      ButtonState::Out,  kRepaint},
};
// clang-format on

ButtonRow ButtonStep(ButtonState state, ButtonInput input) {
    for (const ButtonRow& row : kButtonTable)
        if (row.state == state && row.input == input)
            return row;
    return {state, input, state, kNothing};
}

struct EditState {
    std::size_t caret = 0; // position in the text
};

template <class T>
T& StateOf(HWND hwnd) {
    T* state = nullptr;
    Windows().WithWindow(hwnd, [&](Window& w) {
        if (!w.classData)
            w.classData = std::make_shared<T>();
        state = static_cast<T*>(w.classData.get());
    });
    static thread_local T none;
    return state ? *state : none = T{};
}

DWORD StyleOf(HWND hwnd) {
    return static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
}

void Paint(HWND hwnd, void (*paint)(HWND, HDC)) {
    PAINTSTRUCT ps{};
    HDC hdc = BeginPaint(hwnd, &ps);
    if (hdc)
        paint(hwnd, hdc);
    EndPaint(hwnd, &ps);
}

bool Inside(HWND hwnd, LPARAM lParam) {
    RECT rc{};
    GetClientRect(hwnd, &rc);
    const int x = GET_X_LPARAM(lParam);
    const int y = GET_Y_LPARAM(lParam);
    return x >= rc.left && x < rc.right && y >= rc.top && y < rc.bottom;
}

// Whether the window's text is `text` (null counts as empty).
bool ShowsText(HWND hwnd, LPCWSTR text) {
    bool same = false;
    Windows().WithWindow(hwnd, [&](Window& w) { same = w.text == (text ? text : L""); });
    return same;
}

bool DrawnPushed(ButtonState state) {
    return state == ButtonState::Held || state == ButtonState::Down;
}

void PaintButtonNow(HWND hwnd, HDC hdc) {
    PaintButton(hwnd, hdc, DrawnPushed(StateOf<ButtonState>(hwnd)), GetFocus() == hwnd);
}

void NotifyClicked(HWND hwnd) {
    if (HWND parent = GetParent(hwnd))
        SendMessageW(parent, WM_COMMAND,
                     MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(hwnd)), BN_CLICKED),
                     reinterpret_cast<LPARAM>(hwnd));
}

// Runs one row of the button's table.
void Feed(HWND hwnd, ButtonInput input) {
    ButtonState& state = StateOf<ButtonState>(hwnd);
    const ButtonRow row = ButtonStep(state, input);
    state = row.next;
    if (row.effects & kCapture) {
        SetCapture(hwnd);
        if (GetFocus() != hwnd)
            SetFocus(hwnd);
    }
    if (row.effects & kRepaint)
        InvalidateRect(hwnd, nullptr, TRUE);
    if ((row.effects & kUncapture) && GetCapture() == hwnd)
        ReleaseCapture();
    if (row.effects & kClick)
        NotifyClicked(hwnd);
}

} // namespace

LRESULT CALLBACK StaticProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_NCHITTEST:
        // Without SS_NOTIFY a static control lets presses reach its parent.
        if (!(StyleOf(hwnd) & SS_NOTIFY))
            return HTTRANSPARENT;
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_SETTEXT: {
        // The text it already shows paints the very same pixels: no repaint.
        const bool same = ShowsText(hwnd, reinterpret_cast<LPCWSTR>(lParam));
        const LRESULT r = DefWindowProcW(hwnd, msg, wParam, lParam);
        if (!same)
            InvalidateRect(hwnd, nullptr, TRUE);
        return r;
    }
    case WM_PAINT:
        Paint(hwnd, PaintStatic);
        return 0;
    case WM_PRINTCLIENT:
        PaintStatic(hwnd, reinterpret_cast<HDC>(wParam));
        return 0;
    case WM_ERASEBKGND:
        return TRUE; // the paint fills the background with the parent's brush
    case WM_GETDLGCODE:
        return DLGC_STATIC;
    case WM_ENABLE:
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

LRESULT CALLBACK ButtonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_LBUTTONDOWN:
        Feed(hwnd, ButtonInput::Press);
        return 0;
    case WM_MOUSEMOVE:
        Feed(hwnd, Inside(hwnd, lParam) ? ButtonInput::MoveIn : ButtonInput::MoveOut);
        return 0;
    case WM_LBUTTONUP:
        Feed(hwnd, Inside(hwnd, lParam) ? ButtonInput::ReleaseIn : ButtonInput::ReleaseOut);
        return 0;
    case WM_CAPTURECHANGED:
        Feed(hwnd, ButtonInput::CaptureLost);
        return 0;
    case BM_SETSTATE:
        Feed(hwnd, wParam ? ButtonInput::Push : ButtonInput::Unpush);
        return 0;
    case WM_KEYDOWN:
        if (wParam == VK_SPACE)
            SendMessageW(hwnd, BM_CLICK, 0, 0);
        return 0;
    case BM_CLICK:
        NotifyClicked(hwnd);
        return 0;
    case BM_GETSTATE:
        return (DrawnPushed(StateOf<ButtonState>(hwnd)) ? BST_PUSHED : 0) |
               (GetFocus() == hwnd ? BST_FOCUS : 0);
    case BM_SETSTYLE:
        SetWindowLongW(hwnd, GWL_STYLE,
                       static_cast<LONG_PTR>((StyleOf(hwnd) & ~0xFFFFu) | (wParam & 0xFFFF)));
        if (lParam)
            InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_ENABLE:
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_SETTEXT: {
        const LRESULT r = DefWindowProcW(hwnd, msg, wParam, lParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        return r;
    }
    case WM_PAINT:
        Paint(hwnd, PaintButtonNow);
        return 0;
    case WM_PRINTCLIENT:
        PaintButtonNow(hwnd, reinterpret_cast<HDC>(wParam));
        return 0;
    case WM_ERASEBKGND:
        return TRUE;
    case WM_GETDLGCODE: {
        const DWORD type = StyleOf(hwnd) & BS_TYPEMASK;
        return DLGC_BUTTON | (type == BS_DEFPUSHBUTTON ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
    }
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

LRESULT CALLBACK EditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_SETFOCUS: {
        RECT rc{};
        GetClientRect(hwnd, &rc);
        CreateCaret(hwnd, nullptr, 1, rc.bottom > 4 ? rc.bottom - 4 : rc.bottom);
        SetCaretPos(2, 2);
        ShowCaret(hwnd);
        return 0;
    }
    case WM_KILLFOCUS:
        HideCaret(hwnd);
        DestroyCaret();
        return 0;
    case WM_CHAR: {
        wchar_t text[1024]{};
        GetWindowTextW(hwnd, text, 1024);
        std::wstring s = text;
        EditState& state = StateOf<EditState>(hwnd);
        state.caret = std::min(state.caret, s.size());
        if (wParam == 8) {
            if (state.caret > 0)
                s.erase(--state.caret, 1);
        } else if (wParam >= 0x20) {
            s.insert(state.caret++, 1, static_cast<wchar_t>(wParam));
        }
        DefWindowProcW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(s.c_str()));
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    }
    case WM_SETTEXT: {
        const LRESULT r = DefWindowProcW(hwnd, msg, wParam, lParam);
        const auto* text = reinterpret_cast<const wchar_t*>(lParam);
        StateOf<EditState>(hwnd).caret = text ? std::wcslen(text) : 0;
        InvalidateRect(hwnd, nullptr, TRUE);
        return r;
    }
    case WM_LBUTTONDOWN:
        SetFocus(hwnd);
        return 0;
    case WM_PAINT:
        Paint(hwnd, PaintEdit);
        return 0;
    case WM_PRINTCLIENT:
        PaintEdit(hwnd, reinterpret_cast<HDC>(wParam));
        return 0;
    case WM_ERASEBKGND:
        return TRUE;
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_HASSETSEL;
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

} // namespace win32::detail
