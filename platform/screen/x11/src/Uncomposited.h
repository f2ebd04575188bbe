#pragma once

// The screen without a compositor: ARGB windows show their raw colours, so a
// display window's transparent pixels would be black. There the window is
// cut to the picture's alpha with a bounding shape, and what is half
// transparent (the shadow) is blended over the desktop picture beneath it.
// The compositor's manager selection is watched, so that the screen switches
// ways when one starts or stops.

#include <cstdint>
#include <vector>
#include <win32/Screen.h>

#include "WindowSet.h"

namespace screen::x11 {

class Connection;

class Uncomposited {
public:
    explicit Uncomposited(Connection& connection);

    // Asks for the events that say a compositor came or went and the desktop
    // picture changed.
    void Watch();
    // True while no compositor runs: the fallback is in use.
    bool Active() const { return m_active; }

    enum class Change { Nothing, Compositor, Background };
    Change Handle(const XEvent& e);

    // What lies beneath `rect` on the desktop, one opaque pixel each: the
    // root's picture (_XROOTPMAP_ID or ESETROOT_PMAP_ID, as desktop widgets
    // read it) or black where there is none. Read once per rectangle.
    const std::vector<std::uint32_t>& Beneath(XWin& w, const RECT& rect);

    // Cuts `display` (and `input`, the window under it, when it has the same
    // size) to the picture's alpha. The alpha is looked at again only when
    // `alphaChanged` or a window is not cut yet; nothing is sent when the
    // shape stays the same.
    void Shape(XWin& display, XWin* input, const win32::WindowPictureView& picture,
               bool alphaChanged);
    // Back to rectangles, for a compositor.
    void Unshape(XWin& w);

    // The ground of a window that draws nothing (the input window): clear
    // for a compositor; without one, none at all, so that the screen keeps
    // what lay there instead of showing the clear pixels' black.
    void SetGround(const XWin& w);

private:
    // The desktop picture and its size and depth, looked up once until it
    // changes (a moving window reads beneath itself on every move).
    struct RootPicture {
        ::Window pixmap = 0;
        unsigned width = 0, height = 0;
        int depth = 0;
    };
    const RootPicture& Root();
    ::Window RootPixmap();
    void SetShape(XWin& w, const std::vector<Span>& spans);

    Connection& m_c;
    bool m_active = false;
    bool m_known = false;
    RootPicture m_root;
};

} // namespace screen::x11
