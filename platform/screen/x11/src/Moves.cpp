// A drag of the input window. On an X server of its own the layer's move
// loop moves it with a pointer grab of its own: with no manager the server
// puts the window where it is asked, and so do openbox and mutter.
//
// Under Xwayland the compositor owns the pointer and is the window manager,
// and its rules for placing windows win: sway re-centres a floating window on
// every configure request and moves one only by its own interactive move,
// which follows its own cursor. There the drag is handed over to the
// compositor at the press (_NET_WM_MOVERESIZE), the layer's move loop ends,
// and the layer follows the window's configure notices (HandleConfigure);
// the display window follows the layer.
//
// Why not learn it from a configure request answered somewhere else: sway 1.7
// sends that answer only at its next flush towards the X server (the next
// click's activation), a drag too late. And why not hand every drag over to
// any manager that offers it: mutter on an X server of its own does not move
// an undecorated window for XTEST input, which the layer's own loop does.

#include "ScreenImpl.h"

namespace screen {
namespace {

constexpr long kMoveresizeMove = 8;    // _NET_WM_MOVERESIZE_MOVE
constexpr long kSourceApplication = 1; // asked by the window's own program

} // namespace

// The input window takes the capture only for a drag.
bool X11Screen::Impl::ManagerMoves(const XWin& w) const {
    return w.kind == Kind::InputSink && c->xwayland && c->ManagerSupports(c->atoms.netWmMoveresize);
}

void X11Screen::Impl::BeginDrag(XWin& w) {
    if (ManagerMoves(w)) {
        HandOverDrag(w);
        return;
    }
    // The drag's own grab, from the press that started it.
    XGrabPointer(c->dpy, w.xid, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                 GrabModeAsync, GrabModeAsync, 0, 0, input.LastTime());
    grabbed = windows.HwndOf(w.xid);
}

void X11Screen::Impl::HandOverDrag(XWin& w) {
    if (grabbed) {
        XUngrabPointer(c->dpy, CurrentTime);
        grabbed = nullptr;
    }
    const POINT at = input.LastPress();
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w.xid;
    e.xclient.message_type = c->atoms.netWmMoveresize;
    e.xclient.format = 32;
    e.xclient.data.l[0] = at.x;
    e.xclient.data.l[1] = at.y;
    e.xclient.data.l[2] = kMoveresizeMove;
    e.xclient.data.l[3] = Button1;
    e.xclient.data.l[4] = kSourceApplication;
    XSendEvent(c->dpy, c->root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    c->Flush();
    // The move loop ends when it finds the capture gone: it is woken for that.
    ReleaseCapture();
    PostThreadMessageW(thread, WM_NULL, 0, 0);
}

} // namespace screen
