#include "Uncomposited.h"

#include <algorithm>

#include "Connection.h"

namespace screen::x11 {

Uncomposited::Uncomposited(Connection& connection) : m_c(connection) {
    m_active = !m_c.Composited();
}

void Uncomposited::Watch() {
    if (m_c.haveFixes)
        XFixesSelectSelectionInput(m_c.dpy, m_c.root, m_c.atoms.netWmCm,
                                   XFixesSetSelectionOwnerNotifyMask |
                                       XFixesSelectionWindowDestroyNotifyMask |
                                       XFixesSelectionClientCloseNotifyMask);
}

Uncomposited::Change Uncomposited::Handle(const XEvent& e) {
    if (m_c.haveFixes && e.type == m_c.fixesEvent + XFixesSelectionNotify) {
        const bool active = !m_c.Composited();
        if (active == m_active)
            return Change::Nothing;
        m_active = active;
        return Change::Compositor;
    }
    if (e.type == PropertyNotify && e.xproperty.window == m_c.root &&
        (e.xproperty.atom == m_c.atoms.xrootpmapId ||
         e.xproperty.atom == m_c.atoms.esetrootPmapId)) {
        m_known = false;
        return Change::Background;
    }
    return Change::Nothing;
}

::Window Uncomposited::RootPixmap() {
    for (Atom property : {m_c.atoms.xrootpmapId, m_c.atoms.esetrootPmapId}) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        ::Window pixmap = 0;
        if (XGetWindowProperty(m_c.dpy, m_c.root, property, 0, 1, False, XA_PIXMAP, &type, &format,
                               &count, &after, &data) == Success &&
            data) {
            if (type == XA_PIXMAP && format == 32 && count == 1)
                pixmap = static_cast<::Window>(*reinterpret_cast<unsigned long*>(data));
            XFree(data);
        }
        if (pixmap)
            return pixmap;
    }
    return 0;
}

const Uncomposited::RootPicture& Uncomposited::Root() {
    if (m_known)
        return m_root;
    m_known = true;
    m_root = RootPicture{};
    ::Window rootReturn = 0;
    int x = 0, y = 0;
    unsigned border = 0, depth = 0;
    m_root.pixmap = RootPixmap();
    if (m_root.pixmap && !XGetGeometry(m_c.dpy, m_root.pixmap, &rootReturn, &x, &y, &m_root.width,
                                       &m_root.height, &border, &depth))
        m_root.pixmap = 0;
    m_root.depth = static_cast<int>(depth);
    return m_root;
}

const std::vector<std::uint32_t>& Uncomposited::Beneath(XWin& w, const RECT& rect) {
    const int width = std::max<int>(0, rect.right - rect.left);
    const int height = std::max<int>(0, rect.bottom - rect.top);
    const std::size_t n = static_cast<std::size_t>(width) * height;
    if (w.background.size() == n && w.backgroundRect.left == rect.left &&
        w.backgroundRect.top == rect.top && w.backgroundRect.right == rect.right &&
        w.backgroundRect.bottom == rect.bottom)
        return w.background;
    w.background.assign(n, 0xFF000000u);
    w.backgroundRect = rect;
    const RootPicture& root = Root();
    if (!root.pixmap || root.depth != m_c.defaultDepth)
        return w.background;
    const ::Window pixmap = root.pixmap;
    const unsigned pw = root.width, ph = root.height;
    // The part of the rectangle the picture covers.
    const int x0 = std::max<int>(0, rect.left), y0 = std::max<int>(0, rect.top);
    const int x1 = std::min<int>(static_cast<int>(pw), rect.right);
    const int y1 = std::min<int>(static_cast<int>(ph), rect.bottom);
    if (x1 <= x0 || y1 <= y0)
        return w.background;
    XImage* image = XGetImage(m_c.dpy, pixmap, x0, y0, static_cast<unsigned>(x1 - x0),
                              static_cast<unsigned>(y1 - y0), AllPlanes, ZPixmap);
    if (!image)
        return w.background;
    const raster::PixelConverter decode(m_c.defaultFormat);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            w.background[static_cast<std::size_t>(y - rect.top) * width + (x - rect.left)] =
                decode.Decode(static_cast<std::uint32_t>(XGetPixel(image, x - x0, y - y0))) |
                0xFF000000u;
    XDestroyImage(image);
    return w.background;
}

void Uncomposited::SetShape(XWin& w, const std::vector<Span>& spans) {
    if (w.shaped && w.shape == spans)
        return;
    std::vector<XRectangle> rects;
    rects.reserve(spans.size());
    for (const Span& s : spans)
        rects.push_back(XRectangle{static_cast<short>(s.x), static_cast<short>(s.y),
                                   static_cast<unsigned short>(s.width),
                                   static_cast<unsigned short>(s.height)});
    XShapeCombineRectangles(m_c.dpy, w.xid, ShapeBounding, 0, 0, rects.data(),
                            static_cast<int>(rects.size()), ShapeSet, YXBanded);
    w.shape = spans;
    w.shaped = true;
}

void Uncomposited::Shape(XWin& display, XWin* input, const win32::WindowPictureView& picture,
                         bool alphaChanged) {
    if (!picture.pixels)
        return;
    if (input && (input->rect.right - input->rect.left != picture.width ||
                  input->rect.bottom - input->rect.top != picture.height))
        input = nullptr;
    if (!alphaChanged && display.shaped) {
        if (input && !(input->shaped && input->shape == display.shape))
            SetShape(*input, std::vector<Span>(display.shape));
        return;
    }
    const auto spans = ShapeFromAlpha(picture.pixels, picture.width, picture.height,
                                      picture.constantAlpha, picture.perPixelAlpha);
    SetShape(display, spans);
    if (input)
        SetShape(*input, spans);
}

void Uncomposited::SetGround(const XWin& w) {
    if (w.kind != Kind::InputSink || !w.xid)
        return;
    if (m_active)
        XSetWindowBackgroundPixmap(m_c.dpy, w.xid, 0);
    else
        XSetWindowBackground(m_c.dpy, w.xid, 0);
    XClearArea(m_c.dpy, w.xid, 0, 0, 0, 0, False);
}

void Uncomposited::Unshape(XWin& w) {
    if (!w.shaped)
        return;
    XShapeCombineMask(m_c.dpy, w.xid, ShapeBounding, 0, 0, 0, ShapeSet);
    w.shape.clear();
    w.shaped = false;
}

} // namespace screen::x11
