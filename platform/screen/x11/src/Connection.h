#pragma once

// The connection to the X server: the display, the screen's root and
// visuals, the extensions this screen uses and the atoms it names.

#include <memory>
#include <raster/VisualFormat.h>
#include <string>

#include "Xlib.h"

namespace screen::x11 {

struct Atoms {
    Atom wmProtocols = 0;
    Atom wmDeleteWindow = 0;
    Atom netWmName = 0;
    Atom netWmPid = 0;
    Atom netWmState = 0;
    Atom netWmStateBelow = 0;
    Atom netWmStateSkipTaskbar = 0;
    Atom netWmStateSkipPager = 0;
    Atom netWmDesktop = 0;
    Atom netWmWindowType = 0;
    Atom netWmWindowTypeDialog = 0;
    Atom netActiveWindow = 0;
    Atom netSupportingWmCheck = 0;
    Atom netSupported = 0;
    Atom netWmMoveresize = 0;
    Atom netWmCm = 0; // _NET_WM_CM_S<screen>: owned while a compositor runs
    Atom utf8String = 0;
    Atom motifWmHints = 0;
    Atom xrootpmapId = 0;
    Atom esetrootPmapId = 0;
};

class Connection {
public:
    // Null, with the reason in `error`, when there is no display or it lacks
    // what the screen needs (a 32-bit ARGB visual, the shape extension).
    static std::unique_ptr<Connection> Open(const char* name, std::string* error);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    Display* dpy = nullptr;
    int screen = 0;
    ::Window root = 0;
    Atoms atoms;

    Visual* argbVisual = nullptr;
    Colormap argbColormap = 0;
    raster::VisualFormat argbFormat;
    // The root's visual: what managed windows and the root's picture use.
    Visual* defaultVisual = nullptr;
    int defaultDepth = 24;
    raster::VisualFormat defaultFormat;

    bool haveShm = false;
    int shmCompletion = -1; // event type of a finished MIT-SHM put
    bool haveRandr = false;
    int randrEvent = 0;
    bool haveFixes = false;
    int fixesEvent = 0;
    // The server is a Wayland compositor's Xwayland: the compositor owns the
    // pointer and is the window manager.
    bool xwayland = false;

    // Sends the requests Xlib holds; nothing when no request was made since
    // the last flush (a flush also reads the connection, and mostly finds
    // nothing there).
    void Flush();

    // The layout of images of `visual` at `depth` on this server.
    raster::VisualFormat FormatOf(Visual* visual, int depth) const;
    // True when a compositor owns the screen's manager selection.
    bool Composited() const;
    // True when a window manager runs (_NET_SUPPORTING_WM_CHECK) and says
    // that it supports `hint` (_NET_SUPPORTED).
    bool ManagerSupports(Atom hint) const;

private:
    Connection() = default;
    bool FindArgbVisual();
    void ProbeShm();
    void InternAtoms();
    bool IsXwayland() const;

    unsigned long m_flushedAt = 0; // XNextRequest after the last Flush
};

} // namespace screen::x11
