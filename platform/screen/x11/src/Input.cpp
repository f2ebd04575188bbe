#include <win32/Screen.h>
#include <win32/User.h>

#include "Input.h"
#include "WindowSet.h"

namespace screen::x11 {

UINT VirtualKeyOf(KeySym sym) {
    switch (sym) {
    case XK_Return:
    case XK_KP_Enter:
        return VK_RETURN;
    case XK_Escape:
        return VK_ESCAPE;
    case XK_Tab:
    case XK_ISO_Left_Tab:
        return VK_TAB;
    case XK_space:
        return VK_SPACE;
    default:
        if (sym >= XK_a && sym <= XK_z)
            return static_cast<UINT>('A' + (sym - XK_a));
        if (sym >= XK_A && sym <= XK_Z)
            return static_cast<UINT>('A' + (sym - XK_A));
        if (sym >= XK_0 && sym <= XK_9)
            return static_cast<UINT>('0' + (sym - XK_0));
        return 0;
    }
}

wchar_t CharOf(const char* text, int length) {
    if (length != 1)
        return 0;
    const auto c = static_cast<unsigned char>(text[0]);
    return c >= 0x20 && c < 0x7F ? static_cast<wchar_t>(c) : 0;
}

bool Input::Handle(XEvent& e) {
    switch (e.type) {
    case ButtonPress:
    case ButtonRelease: {
        m_lastTime = e.xbutton.time;
        if (e.xbutton.button != Button1 && e.xbutton.button != Button3)
            return true;
        const auto button =
            e.xbutton.button == Button1 ? win32::MouseButton::Left : win32::MouseButton::Right;
        if (e.type == ButtonPress)
            m_lastPress = POINT{e.xbutton.x_root, e.xbutton.y_root};
        // A press takes the keyboard, as a click on a window does.
        if (e.type == ButtonPress)
            if (XWin* w = m_windows.ByXid(e.xbutton.window); w && w->kind != Kind::Picture)
                XSetInputFocus(m_dpy, e.xbutton.window, RevertToParent, e.xbutton.time);
        win32::InjectMouse(e.xbutton.x_root, e.xbutton.y_root,
                           e.type == ButtonPress ? win32::MouseAction::Press
                                                 : win32::MouseAction::Release,
                           button);
        return true;
    }
    case MotionNotify:
        // Only the latest position matters.
        while (XCheckTypedEvent(m_dpy, MotionNotify, &e)) {
        }
        m_lastTime = e.xmotion.time;
        win32::InjectMouse(e.xmotion.x_root, e.xmotion.y_root, win32::MouseAction::Move,
                           win32::MouseButton::NoButton);
        return true;
    case KeyPress:
    case KeyRelease: {
        m_lastTime = e.xkey.time;
        if (const UINT vk = VirtualKeyOf(XLookupKeysym(&e.xkey, 0)))
            win32::InjectKey(vk, e.type == KeyPress);
        if (e.type == KeyPress) {
            char text[8]{};
            KeySym ignored = 0;
            const int n = XLookupString(&e.xkey, text, sizeof text, &ignored, nullptr);
            if (const wchar_t ch = CharOf(text, n))
                win32::InjectChar(ch);
        }
        return true;
    }
    default:
        return false;
    }
}

} // namespace screen::x11
