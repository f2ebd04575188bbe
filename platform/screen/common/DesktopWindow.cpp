#include "DesktopWindow.h"

#include <win32/Gdi.h>
#include <win32/Kernel.h>
#include <win32/Screen.h>
#include <win32/User.h>

namespace screen {
namespace {

constexpr wchar_t kDesktopClass[] = L"Progman";
constexpr wchar_t kDesktopTitle[] = L"Program Manager";

LRESULT CALLBACK DesktopProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_PAINT: {
        PAINTSTRUCT ps{};
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_ERASEBKGND:
        return 1;
    case WM_ACTIVATE:
        if (LOWORD(wParam) != WA_INACTIVE) {
            HWND focus = GetFocus();
            if (!focus || focus == hwnd)
                for (HWND c = GetWindow(hwnd, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
                    if (IsWindowVisible(c) && IsWindowEnabled(c)) {
                        SetFocus(c);
                        break;
                    }
        }
        return 0;
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

} // namespace

HWND OpenDesktop(SIZE size) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DesktopProc;
    wc.hInstance = instance;
    wc.lpszClassName = kDesktopClass;
    RegisterClassExW(&wc);
    HWND desktop = CreateWindowExW(0, kDesktopClass, kDesktopTitle, WS_POPUP | WS_VISIBLE, 0, 0,
                                   size.cx, size.cy, nullptr, nullptr, instance, nullptr);
    if (desktop)
        win32::DropWindowSurface(desktop); // nothing shows its pixels
    return desktop;
}

void CloseDesktop(HWND desktop) {
    if (desktop && IsWindow(desktop))
        DestroyWindow(desktop);
    UnregisterClassW(kDesktopClass, GetModuleHandleW(nullptr));
}

} // namespace screen
