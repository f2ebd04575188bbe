#pragma once

// The X windows of the layer's top-level windows, and the hints that tell a
// window manager what each one is.

#include <chrono>
#include <cstdint>
#include <optional>
#include <raster/VisualFormat.h>
#include <unordered_map>
#include <vector>
#include <win32/Types.h>

#include "Geometry.h"
#include "Xlib.h"

namespace screen::x11 {

class Connection;

// What an X window is made of a layer window:
// - Picture: a layered, click-through window fed with a picture: an
//   override-redirect ARGB window with an empty input shape, so that the
//   mouse falls through and no window manager touches it.
// - InputSink: a layered window at an alpha too small to see (the dialog
//   under its display window): an ordinary ARGB window, transparent, that
//   every window manager manages and that takes the input.
// - Surface: everything else (message boxes): a managed window of the
//   screen's own depth showing the window's surface.
enum class Kind { Picture, InputSink, Surface };

// The pixels of a window as the server last got them, in the window's own
// layout: a shared segment (MIT-SHM) or a plain buffer sent with each put.
struct Image {
    XShmSegmentInfo shm{};
    XImage* image = nullptr;
    bool shared = false;
    std::vector<char> plain; // when not shared
    bool inFlight = false;   // a shared put the server has not finished reading
    bool stale = false;      // a newer picture came while one was in flight
    std::chrono::steady_clock::time_point sentAt;
    // The window shows what `image` holds; false until the first put, and
    // when the window's contents may have gone (exposed while a put was in
    // flight, a compositor came or went): the next put then sends it all.
    bool synced = false;
    bool wholeAgain = false; // the last put sent all for a reason: so does the next
    // How `image` was made from its picture; a picture made another way
    // changes every pixel.
    struct Way {
        std::uint8_t alpha = 255;
        bool opaque = false;
        bool blended = false;
        bool asIs = false; // `image` holds the picture's own words
        bool operator==(const Way&) const = default;
    } way;
    // The picture `image` was made from, when it does not hold it as it is
    // and the next picture is compared with it (a picture without damage,
    // or the cut asking whether alpha changed).
    std::vector<std::uint32_t> source;
    // The layer's damage taken but not yet written into `image` (a push
    // that could not stage): the next band covers it too.
    RECT damage{};
};

struct XWin {
    ::Window xid = 0;
    Kind kind = Kind::Surface;
    bool onDesktop = false;
    bool mapped = false;
    bool viewable = false;
    bool wantFocus = false;
    ::Window frame = 0; // the child of the root that holds it (a manager's frame, or itself)
    RECT rect{};
    GC gc = nullptr;
    Image image;
    std::optional<raster::PixelConverter> converter;
    // Without a compositor: the bounding shape last set, and what lies
    // beneath (the desktop picture) for the rectangle it was read for.
    std::vector<Span> shape;
    bool shaped = false;
    std::vector<std::uint32_t> background;
    RECT backgroundRect{};
};

class WindowSet {
public:
    explicit WindowSet(Connection& connection) : m_c(connection) {}

    XWin* Find(HWND hwnd);
    XWin* ByXid(::Window xid);
    HWND HwndOf(::Window xid) const;
    // The X window of a layer window, or of the nearest ancestor that has one.
    XWin* XWinOf(HWND hwnd);

    // Makes the X window of `hwnd` into `w`.
    void Create(HWND hwnd, XWin& w, Kind kind, bool onDesktop, const RECT& rect, bool box);
    // Tells a window manager where the window goes and that its size is
    // `rect`'s, and no other: before the window is given a new size.
    void SetSizeHints(::Window xid, const RECT& rect);
    // Destroys it (when `alive`: it is already gone, only forget it).
    void Destroy(XWin& w, bool alive = true);
    void Erase(HWND hwnd);
    // The child of the root that holds `xid`: itself, or a manager's frame.
    ::Window FrameOf(::Window xid);

    std::unordered_map<HWND, XWin>& All() { return m_windows; }
    XWin& operator[](HWND hwnd) { return m_windows[hwnd]; }

private:
    void SetTitle(::Window xid, HWND hwnd);
    void SetIdentity(::Window xid);
    void SetDesktopHints(::Window xid);

    Connection& m_c;
    std::unordered_map<HWND, XWin> m_windows;
    std::unordered_map<::Window, HWND> m_byXid;
};

} // namespace screen::x11
