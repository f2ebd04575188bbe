#pragma once

// What the desktop and package tests ask an X server about the gadget: its
// windows' properties and places, and the screen's pixels. Include it after
// the other headers: X11's macros (None, Bool, ...) must not reach them.

#include "Pixels.h"
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <algorithm>
#include <cstdint>
#include <optional>
#include <sys/types.h>
#include <vector>

namespace desktop {

struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
};

// A property of 32-bit items; empty when the window has none.
inline std::vector<long> Cardinals(Display* dpy, Window w, Atom property) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<long> out;
    if (XGetWindowProperty(dpy, w, property, 0, 64, False, AnyPropertyType, &type, &format, &count,
                           &after, &data) == Success &&
        data) {
        if (format == 32)
            out.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + count);
        XFree(data);
    }
    return out;
}

// Every window of the process, however deep a manager framed it.
inline std::vector<Window> WindowsOf(Display* dpy, pid_t pid) {
    const Atom netPid = XInternAtom(dpy, "_NET_WM_PID", False);
    std::vector<Window> out;
    std::vector<Window> todo{DefaultRootWindow(dpy)};
    while (!todo.empty()) {
        const Window w = todo.back();
        todo.pop_back();
        Window r = 0, parent = 0, *children = nullptr;
        unsigned n = 0;
        if (!XQueryTree(dpy, w, &r, &parent, &children, &n))
            continue;
        for (unsigned i = 0; i < n; ++i) {
            todo.push_back(children[i]);
            const auto p = Cardinals(dpy, children[i], netPid);
            if (!p.empty() && p[0] == pid)
                out.push_back(children[i]);
        }
        if (children)
            XFree(children);
    }
    return out;
}

// Where the window stands on the screen, while it is shown.
inline std::optional<Geometry> Viewable(Display* dpy, Window w) {
    XWindowAttributes a{};
    if (!w || !XGetWindowAttributes(dpy, w, &a) || a.map_state != IsViewable)
        return std::nullopt;
    Geometry g{0, 0, a.width, a.height};
    Window child = 0;
    XTranslateCoordinates(dpy, w, DefaultRootWindow(dpy), 0, 0, &g.x, &g.y, &child);
    return g;
}

// The gadget's display window: override-redirect, 32 bits deep, shown.
inline Window DisplayWindowOf(Display* dpy, pid_t pid) {
    for (Window w : WindowsOf(dpy, pid)) {
        XWindowAttributes a{};
        if (XGetWindowAttributes(dpy, w, &a) && a.override_redirect && a.depth == 32 &&
            a.map_state == IsViewable)
            return w;
    }
    return 0;
}

// A message box may say so with its window type.
inline bool IsBox(Display* dpy, Window w) {
    const Atom type = XInternAtom(dpy, "_NET_WM_WINDOW_TYPE", False);
    const Atom dialog = XInternAtom(dpy, "_NET_WM_WINDOW_TYPE_DIALOG", False);
    const auto types = Cardinals(dpy, w, type);
    return std::find(types.begin(), types.end(), static_cast<long>(dialog)) != types.end();
}

// What the X server's root shows, 0xRRGGBB per pixel row by row, whatever
// the root's depth; empty when the rectangle is off the screen.
inline std::vector<std::uint32_t> GrabRoot(Display* dpy, Geometry g) {
    std::vector<std::uint32_t> out;
    const int screen = DefaultScreen(dpy);
    g.width = std::min(g.width, DisplayWidth(dpy, screen) - g.x);
    g.height = std::min(g.height, DisplayHeight(dpy, screen) - g.y);
    if (g.x < 0 || g.y < 0 || g.width <= 0 || g.height <= 0)
        return out;
    const Visual* visual = DefaultVisual(dpy, screen);
    const unsigned long masks[3] = {visual->red_mask, visual->green_mask, visual->blue_mask};
    XImage* image = XGetImage(dpy, DefaultRootWindow(dpy), g.x, g.y, static_cast<unsigned>(g.width),
                              static_cast<unsigned>(g.height), AllPlanes, ZPixmap);
    if (!image)
        return out;
    out.resize(static_cast<std::size_t>(g.width) * g.height);
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x) {
            const unsigned long value = XGetPixel(image, x, y);
            std::uint32_t rgb = 0;
            for (const unsigned long mask : masks) {
                const int shift = __builtin_ctzl(mask);
                const unsigned long max = mask >> shift;
                const unsigned long v = (value & mask) >> shift;
                rgb = rgb << 8 | static_cast<std::uint32_t>((v * 255 + max / 2) / max);
            }
            out[static_cast<std::size_t>(y) * g.width + x] = rgb;
        }
    XDestroyImage(image);
    return out;
}

} // namespace desktop
