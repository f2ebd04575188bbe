#pragma once

// What the desktop and package tests ask an X server about the gadget: its
// windows' properties and places, the screen's pixels, and whether the skin
// and text stand on the screen. Include it after the other headers: X11's
// macros (None, Bool, ...) must not reach them.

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

// The gadget's picture: the skin's size.
constexpr int kSkinWidth = 195;
constexpr int kSkinHeight = 413;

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

// Two 0xRRGGBB colours within the rounding of a blend.
inline bool Near(std::uint32_t a, std::uint32_t b, int tolerance = 3) {
    for (int shift = 0; shift < 24; shift += 8) {
        const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        if (d < -tolerance || d > tolerance)
            return false;
    }
    return true;
}

// Whether a picture of the gadget shows the skin's opaque pixels beside the
// panels: the picture, faded in, shows them within `tolerance`. `skinAt`
// gives the skin's 0xAARRGGBB pixel at x, y; `shot` is kSkinWidth wide.
template <class SkinAt>
bool ShowsSkin(const std::vector<std::uint32_t>& shot, SkinAt skinAt, int tolerance = 3) {
    if (shot.size() < static_cast<std::size_t>(kSkinWidth) * kSkinHeight)
        return false;
    int checked = 0;
    for (int y = 20; y < kSkinHeight - 20; y += 10)
        for (int x : {4, 10, 20, 160, 170, 180, 188}) {
            const std::uint32_t skin = skinAt(x, y);
            if ((skin >> 24) != 0xFF)
                continue;
            ++checked;
            if (!Near(shot[static_cast<std::size_t>(y) * kSkinWidth + x], skin & 0xFFFFFF,
                      tolerance))
                return false;
        }
    return checked > 20;
}

// Dark pixels of text on a light ground, with the in-between greys that
// real, smoothed glyphs have.
inline bool HasText(const std::vector<std::uint32_t>& pixels, int minimum) {
    int dark = 0, grey = 0;
    for (std::uint32_t p : pixels) {
        const int g = static_cast<int>((p >> 8) & 0xFF);
        if (g < 0x50)
            ++dark;
        else if (g < 0xB0)
            ++grey;
    }
    return dark >= minimum && grey >= minimum / 2;
}

} // namespace desktop
