// What a window carries: its procedure, styles, id, user data and extra
// slots, and its text.

#include "Internal.h"
#include "Threads.h"
#include "WindowTable.h"

#include <algorithm>
#include <mutex>
#include <win32/Kernel.h>

using namespace win32::detail;

namespace {

// Maps a byte offset into the window's extra bytes to a pointer-sized slot. The offset must be
// non-negative and a multiple of sizeof(LONG_PTR), and the slot must exist. With 8-byte slots and
// two slots, offset 8 gives slot 1, while offsets 4, 16 and -8 all give null.
LONG_PTR* ExtraSlot(Window& w, int index) {
    if (index < 0 || index % static_cast<int>(sizeof(LONG_PTR)) != 0)
        return nullptr;
    const std::size_t slot = static_cast<std::size_t>(index) / sizeof(LONG_PTR);
    return slot < w.extra.size() ? &w.extra[slot] : nullptr;
}

} // namespace

LONG_PTR GetWindowLongW(HWND hwnd, int index) {
    // An empty optional, not 0, marks an index that matched nothing, so a stored value of 0 still
    // comes back as a success without an error being set.
    std::optional<LONG_PTR> value;
    if (!Windows().WithWindow(hwnd, [&](Window& w) {
            switch (index) {
            case GWL_WNDPROC:
                value = reinterpret_cast<LONG_PTR>(w.proc);
                break;
            case GWL_HINSTANCE:
                value = reinterpret_cast<LONG_PTR>(w.instance);
                break;
            case GWL_HWNDPARENT:
                // Reports a child's parent and otherwise the owner, so a top-level window yields
                // its owner or null.
                value = reinterpret_cast<LONG_PTR>(w.parent ? w.parent : w.owner);
                break;
            case GWL_ID:
                value = w.id;
                break;
            case GWL_STYLE:
                value = static_cast<LONG_PTR>(w.style);
                break;
            case GWL_EXSTYLE:
                value = static_cast<LONG_PTR>(w.exStyle);
                break;
            case GWL_USERDATA:
                value = w.userData;
                break;
            default:
                // An index with no case of its own is read as an offset into the extra slots.
                if (const LONG_PTR* slot = ExtraSlot(w, index))
                    value = *slot;
            }
        })) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (!value) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return *value;
}

// Changes one field under the table's lock and returns its previous value. Indexes with no case
// here, such as GWL_HINSTANCE and GWL_HWNDPARENT, fall to the extra-slot path and are rejected
// unless they form a valid slot offset.
LONG_PTR SetWindowLongW(HWND hwnd, int index, LONG_PTR value) {
    LONG_PTR old = 0;
    bool restyled = false;
    bool badIndex = false;
    if (!Windows().WithWindow(hwnd, [&](Window& w) {
            switch (index) {
            case GWL_WNDPROC:
                old = reinterpret_cast<LONG_PTR>(w.proc);
                w.proc = reinterpret_cast<WNDPROC>(value);
                break;
            case GWL_ID:
                old = w.id;
                w.id = value;
                break;
            case GWL_STYLE:
                old = static_cast<LONG_PTR>(w.style);
                w.style = static_cast<DWORD>(value);
                restyled = true;
                break;
            case GWL_EXSTYLE:
                old = static_cast<LONG_PTR>(w.exStyle);
                w.exStyle = static_cast<DWORD>(value);
                // The XOR is nonzero when WS_EX_LAYERED is turned either on or off, so both
                // directions clear the layered state. Other extended-style changes keep it.
                if ((static_cast<DWORD>(old) ^ w.exStyle) & WS_EX_LAYERED) {
                    // A window that becomes layered shows nothing until it is
                    // given attributes or a picture.
                    w.layeredAttributes = false;
                    w.layeredPicture = false;
                }
                restyled = true;
                break;
            case GWL_USERDATA:
                old = w.userData;
                w.userData = value;
                break;
            default:
                if (LONG_PTR* slot = ExtraSlot(w, index)) {
                    old = *slot;
                    *slot = value;
                    break;
                }
                badIndex = true;
            }
        })) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (badIndex) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The screen is told only after WithWindow has let go of the table's lock, since no lock may
    // be held while the screen runs.
    if (restyled)
        NotifyWindowChanged(hwnd);
    return old;
}

// Gets the text through the window's own procedure on its owning thread, and from the stored text
// on any other thread.
int GetWindowTextW(HWND hwnd, LPWSTR buffer, int maxCount) {
    if (!buffer || maxCount <= 0)
        return 0;
    DWORD owner = GetWindowThreadProcessId(hwnd, nullptr);
    // A thread id of 0 means the handle names no window, and the buffer is still given an empty
    // string.
    if (owner == 0) {
        buffer[0] = 0;
        return 0;
    }
    // WM_GETTEXT lets the procedure supply its text, and SendMessageW's result is returned as the
    // count copied.
    if (owner == CurrentThreadId())
        return static_cast<int>(SendMessageW(hwnd, WM_GETTEXT, static_cast<WPARAM>(maxCount),
                                             reinterpret_cast<LPARAM>(buffer)));
    // Another thread's window: its stored text, without waiting on its owner.
    const std::wstring text = Windows().Read(hwnd, &Window::text).value_or(std::wstring());
    // The copy keeps one place for the terminator: text "Hello" with maxCount 4 copies "Hel" and
    // returns 3. If the window went away after the thread check, the text is empty and 0 is
    // returned.
    const int n = std::min<int>(static_cast<int>(text.size()), maxCount - 1);
    std::wmemcpy(buffer, text.data(), static_cast<std::size_t>(n));
    buffer[n] = 0;
    return n;
}

int GetWindowTextLengthW(HWND hwnd) {
    DWORD owner = GetWindowThreadProcessId(hwnd, nullptr);
    if (owner == 0)
        return 0;
    if (owner == CurrentThreadId())
        return static_cast<int>(SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0));
    // If the window disappears after the thread check, the length stays 0.
    int length = 0;
    Windows().WithWindow(hwnd, [&](Window& w) { length = static_cast<int>(w.text.size()); });
    return length;
}

BOOL SetWindowTextW(HWND hwnd, LPCWSTR text) {
    if (!IsWindow(hwnd))
        return FALSE;
    return SendMessageW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) ? TRUE : FALSE;
}

BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text) {
    HWND item = GetDlgItem(dialog, id);
    if (!item)
        return FALSE;
    return SendMessageW(item, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) ? TRUE : FALSE;
}

UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR buffer, int maxCount) {
    HWND item = GetDlgItem(dialog, id);
    // An unknown item still leaves an empty string in a usable buffer, as GetWindowTextW does for
    // an unknown window.
    if (!item) {
        if (buffer && maxCount > 0)
            buffer[0] = 0;
        return 0;
    }
    return static_cast<UINT>(GetWindowTextW(item, buffer, maxCount));
}
