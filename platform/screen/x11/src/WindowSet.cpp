#include <algorithm>
#include <string>
#include <unistd.h>
#include <win32/User.h>
#include <win32/Utf8.h>

#include "Connection.h"
#include "Pictures.h"
#include "WindowSet.h"

namespace screen::x11 {

XWin* WindowSet::Find(HWND hwnd) {
    auto it = m_windows.find(hwnd);
    return it == m_windows.end() || !it->second.xid ? nullptr : &it->second;
}

XWin* WindowSet::ByXid(::Window xid) {
    auto it = m_byXid.find(xid);
    return it == m_byXid.end() ? nullptr : Find(it->second);
}

HWND WindowSet::HwndOf(::Window xid) const {
    auto it = m_byXid.find(xid);
    return it == m_byXid.end() ? nullptr : it->second;
}

XWin* WindowSet::XWinOf(HWND hwnd) {
    for (HWND h = hwnd; h; h = GetParent(h)) {
        if (XWin* w = Find(h))
            return w;
        if (!(GetWindowLongW(h, GWL_STYLE) & WS_CHILD))
            break;
    }
    return nullptr;
}

void WindowSet::SetTitle(::Window xid, HWND hwnd) {
    wchar_t text[512]{};
    GetWindowTextW(hwnd, text, 512);
    const std::string utf8 = win32::ToUtf8(text);
    XChangeProperty(m_c.dpy, xid, m_c.atoms.netWmName, m_c.atoms.utf8String, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(utf8.data()),
                    static_cast<int>(utf8.size()));
    XStoreName(m_c.dpy, xid, utf8.c_str());
}

void WindowSet::SetIdentity(::Window xid) {
    XClassHint cls{};
    char name[] = "tarvik";
    char klass[] = "Tarvik";
    cls.res_name = name;
    cls.res_class = klass;
    XSetClassHint(m_c.dpy, xid, &cls);
    const long pid = static_cast<long>(::getpid());
    XChangeProperty(m_c.dpy, xid, m_c.atoms.netWmPid, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
}

// What a window on the desktop tells a window manager: below normal windows,
// on every workspace, in no taskbar or pager.
void WindowSet::SetDesktopHints(::Window xid) {
    const Atom state[3] = {m_c.atoms.netWmStateBelow, m_c.atoms.netWmStateSkipTaskbar,
                           m_c.atoms.netWmStateSkipPager};
    XChangeProperty(m_c.dpy, xid, m_c.atoms.netWmState, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(state), 3);
    const long allDesktops = 0xFFFFFFFF;
    XChangeProperty(m_c.dpy, xid, m_c.atoms.netWmDesktop, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&allDesktops), 1);
}

// Placed where the layer says, also under a window manager, and of the
// layer's size only: the layer draws at its own size and never follows a
// manager's resize. A window of fixed size is also one that a tiling manager
// (sway) floats instead of stretching it over its tile.
void WindowSet::SetSizeHints(::Window xid, const RECT& r) {
    XSizeHints size{};
    size.flags = PPosition | USPosition | PSize | PMinSize | PMaxSize;
    size.x = r.left;
    size.y = r.top;
    size.width = std::max<int>(1, r.right - r.left);
    size.height = std::max<int>(1, r.bottom - r.top);
    size.min_width = size.max_width = size.width;
    size.min_height = size.max_height = size.height;
    XSetWMNormalHints(m_c.dpy, xid, &size);
}

void WindowSet::Create(HWND hwnd, XWin& w, Kind kind, bool onDesktop, const RECT& r, bool box) {
    Display* dpy = m_c.dpy;
    const auto width = static_cast<unsigned>(std::max<int>(1, r.right - r.left));
    const auto height = static_cast<unsigned>(std::max<int>(1, r.bottom - r.top));
    const long events = ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask |
                        KeyReleaseMask | StructureNotifyMask | ExposureMask | FocusChangeMask;
    XSetWindowAttributes attrs{};
    attrs.event_mask = events;
    if (kind == Kind::Surface) {
        attrs.background_pixel = WhitePixel(dpy, m_c.screen);
        w.xid = XCreateWindow(dpy, m_c.root, r.left, r.top, width, height, 0, CopyFromParent,
                              InputOutput, CopyFromParent, CWEventMask | CWBackPixel, &attrs);
        w.gc = XCreateGC(dpy, w.xid, 0, nullptr);
        w.converter.emplace(m_c.defaultFormat);
    } else {
        // 32 bits deep, transparent until drawn: with a compositor the input
        // window shows nothing, the display window only its picture.
        attrs.colormap = m_c.argbColormap;
        attrs.border_pixel = 0;
        attrs.background_pixel = 0;
        unsigned long mask = CWColormap | CWBorderPixel | CWBackPixel | CWEventMask;
        if (kind == Kind::Picture) {
            attrs.override_redirect = True;
            attrs.event_mask = ExposureMask | StructureNotifyMask;
            mask |= CWOverrideRedirect;
        }
        w.xid = XCreateWindow(dpy, m_c.root, r.left, r.top, width, height, 0, 32, InputOutput,
                              m_c.argbVisual, mask, &attrs);
        if (kind == Kind::Picture) {
            // No input region at all: the mouse falls through to what is below.
            XShapeCombineRectangles(dpy, w.xid, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
            w.gc = XCreateGC(dpy, w.xid, 0, nullptr);
            w.converter.emplace(m_c.argbFormat);
        }
    }
    if (kind == Kind::InputSink || onDesktop) {
        // Undecorated: the picture above it is all there is to see.
        const unsigned long hints[5] = {2, 0, 0, 0, 0}; // flags: decorations; decorations: none
        XChangeProperty(dpy, w.xid, m_c.atoms.motifWmHints, m_c.atoms.motifWmHints, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(hints), 5);
    }
    if (onDesktop)
        SetDesktopHints(w.xid);
    if (box)
        XChangeProperty(dpy, w.xid, m_c.atoms.netWmWindowType, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&m_c.atoms.netWmWindowTypeDialog),
                        1);
    if (kind != Kind::Picture) {
        // It takes the keyboard: the manager may give it the focus, and so
        // may we.
        XWMHints wm{};
        wm.flags = InputHint;
        wm.input = True;
        XSetWMHints(dpy, w.xid, &wm);
    }
    SetSizeHints(w.xid, r);
    XSetWMProtocols(dpy, w.xid, &m_c.atoms.wmDeleteWindow, 1);
    SetTitle(w.xid, hwnd);
    SetIdentity(w.xid);
    w.kind = kind;
    w.onDesktop = onDesktop;
    w.rect = r;
    w.frame = w.xid;
    m_byXid[w.xid] = hwnd;
}

void WindowSet::Destroy(XWin& w, bool alive) {
    if (!w.xid)
        return;
    FreeImage(m_c, w.image);
    if (w.gc)
        XFreeGC(m_c.dpy, w.gc);
    m_byXid.erase(w.xid);
    if (alive)
        XDestroyWindow(m_c.dpy, w.xid);
    w = XWin{};
}

void WindowSet::Erase(HWND hwnd) {
    auto it = m_windows.find(hwnd);
    if (it == m_windows.end())
        return;
    Destroy(it->second);
    m_windows.erase(it);
}

::Window WindowSet::FrameOf(::Window xid) {
    ::Window current = xid;
    for (int depth = 0; depth < 16; ++depth) {
        ::Window rootReturn = 0, parent = 0;
        ::Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(m_c.dpy, current, &rootReturn, &parent, &children, &count))
            return xid;
        if (children)
            XFree(children);
        if (parent == m_c.root || !parent)
            return current;
        current = parent;
    }
    return xid;
}

} // namespace screen::x11
