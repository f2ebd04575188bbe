// The layer's changes (reported from any thread, applied on the UI thread)
// carried out on the X side: windows made, moved, shown and restacked, and
// pictures pushed when the UI thread has caught up.

#include <algorithm>
#include <win32/Gdi.h>

#include "ScreenImpl.h"
// After the layer's headers: it brings in Xlib.
#include "Pictures.h"

namespace screen {
namespace {

// A layered window below this constant alpha shows nothing a user can see.
constexpr BYTE kInvisibleAlpha = 16;

Kind KindOf(HWND hwnd, const win32::WindowPictureInfo& picture) {
    const auto ex = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_EXSTYLE));
    if ((ex & WS_EX_LAYERED) && (ex & WS_EX_TRANSPARENT))
        return Kind::Picture;
    if ((ex & WS_EX_LAYERED) && !picture.perPixelAlpha && picture.constantAlpha < kInvisibleAlpha)
        return Kind::InputSink;
    return Kind::Surface;
}

bool PaintPending(HWND hwnd) {
    if (GetUpdateRect(hwnd, nullptr, FALSE) && IsWindowVisible(hwnd))
        return true;
    for (HWND child = GetWindow(hwnd, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (PaintPending(child))
            return true;
    return false;
}

} // namespace

// A display window stays directly above its owner's frame.
void X11Screen::Impl::Restack(XWin& picture, HWND hwnd) {
    HWND owner = GetWindow(hwnd, GW_OWNER);
    XWin* o = owner ? windows.XWinOf(owner) : nullptr;
    if (!o || !o->mapped || !o->frame) {
        XRaiseWindow(c->dpy, picture.xid);
        return;
    }
    XWindowChanges changes{};
    changes.sibling = o->frame;
    changes.stack_mode = Above;
    XConfigureWindow(c->dpy, picture.xid, CWSibling | CWStackMode, &changes);
}

void X11Screen::Impl::RestackPicturesAbove(::Window frame) {
    ForEachPicture([&](XWin& w, HWND hwnd, XWin* o) {
        if (o && o->frame == frame)
            Restack(w, hwnd);
    });
}

void X11Screen::Impl::Sync(HWND hwnd) {
    if (Ours(hwnd))
        return;
    // Where and how it shows; its pixels are for the push.
    win32::WindowPictureInfo picture;
    if (!IsWindow(hwnd) || !win32::GetWindowPictureInfo(hwnd, picture)) {
        changes.Destroyed(hwnd);
        return;
    }
    // Child windows are drawn into their top-level window's pixels; only
    // top-level windows are X windows, and the children of the desktop,
    // which are windows on the desktop.
    const bool onDesktop = desktop && GetParent(hwnd) == desktop;
    if ((GetWindowLongW(hwnd, GWL_STYLE) & WS_CHILD) && !onDesktop) {
        windows.Erase(hwnd);
        return;
    }
    XWin& w = windows[hwnd];
    const Kind kind = KindOf(hwnd, picture);
    if (!picture.visible) {
        if (w.xid && w.mapped) {
            XUnmapWindow(c->dpy, w.xid);
            w.mapped = false;
            w.viewable = false;
        }
        return;
    }
    // The hints of a managed window count when it is mapped: a window
    // that changes what it is gets a new X window.
    if (w.xid && (w.kind != kind || w.onDesktop != onDesktop))
        Unmake(hwnd, w);
    const bool fresh = !w.xid;
    if (fresh) {
        bool box = false;
        {
            std::lock_guard lock(mutex);
            box = boxes.count(hwnd) != 0;
        }
        windows.Create(hwnd, w, kind, onDesktop, picture.rect, box);
        uncomposited.SetGround(w);
    }
    const RECT& r = picture.rect;
    const bool moved = r.left != w.rect.left || r.top != w.rect.top;
    const bool sized = (r.right - r.left) != (w.rect.right - w.rect.left) ||
                       (r.bottom - r.top) != (w.rect.bottom - w.rect.top);
    if (sized && !fresh && kind != Kind::Picture)
        windows.SetSizeHints(w.xid, r);
    if (moved || sized) {
        XMoveResizeWindow(c->dpy, w.xid, r.left, r.top,
                          static_cast<unsigned>(std::max<int>(1, r.right - r.left)),
                          static_cast<unsigned>(std::max<int>(1, r.bottom - r.top)));
        w.rect = r;
    }
    if (!w.mapped) {
        if (kind == Kind::Picture)
            XMapWindow(c->dpy, w.xid);
        else
            XMapRaised(c->dpy, w.xid);
        w.mapped = true;
    }
    if (kind == Kind::Picture && (fresh || moved))
        Restack(w, hwnd);
    if (kind != Kind::Picture && fresh)
        RestackPicturesAbove(w.frame);
    // Without a compositor a moved picture shows another piece of the
    // desktop beneath it.
    if (fresh || sized || (moved && kind == Kind::Picture && uncomposited.Active()))
        changes.Resend(hwnd);
}

void X11Screen::Impl::Unmake(HWND hwnd, XWin& w) {
    if (grabbed == hwnd) {
        XUngrabPointer(c->dpy, CurrentTime);
        grabbed = nullptr;
    }
    windows.Destroy(w);
}

void X11Screen::Impl::PushOne(HWND hwnd, XWin& w) {
    if (PutInFlight(w)) {
        // What changed meanwhile goes out with the put after this one.
        win32::ReadWindowPicture(
            hwnd, win32::PictureDamage::Take,
            [&](const win32::WindowPictureView& picture) { KeepDamage(w, picture); });
        return;
    }
    XWin* input = nullptr;
    const bool cut = w.kind == Kind::Picture && uncomposited.Active();
    const std::vector<std::uint32_t>* beneath = nullptr;
    if (cut) {
        HWND owner = GetWindow(hwnd, GW_OWNER);
        input = owner ? windows.XWinOf(owner) : nullptr;
        if (input && input->kind != Kind::InputSink)
            input = nullptr;
        // What lies beneath read anew (the window moved, the desktop picture
        // changed) changes every blended pixel. Read before the picture is:
        // the picture's lock is not held across a round trip.
        win32::WindowPictureInfo info;
        win32::GetWindowPictureInfo(hwnd, info);
        const bool known = !w.background.empty();
        const RECT before = w.backgroundRect;
        beneath = &uncomposited.Beneath(w, info.rect);
        if (!known || !EqualRect(&before, &w.backgroundRect))
            ForgetShown(w);
    }
    // The picture read in place, its damage taken: staged into the image
    // straight from the layer's pixels.
    Staged staged;
    win32::ReadWindowPicture(
        hwnd, win32::PictureDamage::Take, [&](const win32::WindowPictureView& picture) {
            const std::uint32_t* under = nullptr;
            if (beneath &&
                beneath->size() == static_cast<std::size_t>(picture.width) * picture.height)
                under = beneath->data();
            staged = StagePicture(*c, w, picture, under, cut);
            if (cut && picture.pixels)
                uncomposited.Shape(w, input, picture, staged.alphaChanged);
        });
    SendPicture(*c, w, staged.band);
}

// The compositor came or went: every display window is shown the other way.
void X11Screen::Impl::SwitchCompositing() {
    const bool fallback = uncomposited.Active();
    for (auto& [hwnd, w] : windows.All()) {
        if (!w.xid)
            continue;
        if (!fallback)
            uncomposited.Unshape(w);
        uncomposited.SetGround(w);
        w.background.clear();
        // Redirected or back on the screen, the window's contents are not
        // to be trusted.
        ForgetShown(w);
        if (w.kind == Kind::Picture)
            changes.Resend(hwnd);
    }
}

// Window changes, capture and focus: applied at once, on every pass of the UI
// thread's message loop.
void X11Screen::Impl::ApplyPending() {
    auto [destroyed, sync] = changes.TakeChanges();
    bool capChanged, focChanged;
    HWND cap, foc;
    {
        std::lock_guard lock(mutex);
        capChanged = captureChanged;
        captureChanged = false;
        cap = capture;
        focChanged = focusChanged;
        focusChanged = false;
        foc = focus;
        for (HWND hwnd : destroyed)
            if (boxes.erase(hwnd))
                boxGoneAt = std::chrono::steady_clock::now();
    }
    for (HWND hwnd : destroyed) {
        if (XWin* w = windows.Find(hwnd))
            Unmake(hwnd, *w);
        windows.All().erase(hwnd);
    }
    for (HWND hwnd : sync)
        Sync(hwnd);
    if (capChanged) {
        XWin* w = cap ? windows.XWinOf(cap) : nullptr;
        if (w && w->mapped) {
            BeginDrag(*w);
        } else if (grabbed) {
            XUngrabPointer(c->dpy, CurrentTime);
            grabbed = nullptr;
        }
    }
    // The desktop taking the activation hands the keyboard to the window on
    // it that has the focus (after a message box, the gadget).
    if (focChanged && foc == desktop)
        foc = GetFocus();
    if (focChanged)
        refocus = 0; // the gadget's keyboard went elsewhere: a box, or nothing
    if (focChanged && foc && foc != desktop) {
        if (XWin* w = windows.XWinOf(foc); w && w->kind != Kind::Picture) {
            if (w->viewable)
                TakeFocus(*w);
            else
                w->wantFocus = true; // once it is on the screen
        }
    }
    c->Flush();
}

// Only the latest picture of each window that changed since the last time.
void X11Screen::Impl::PushPending() {
    if (!changes.PushesWaiting())
        return;
    // A window still to paint makes a newer picture: a later idle turn
    // (after that paint) sends it.
    for (const auto& [hwnd, w] : windows.All())
        if (w.xid && PaintPending(hwnd))
            return;
    for (HWND hwnd : changes.TakePushes()) {
        if (Ours(hwnd))
            continue;
        if (!windows.Find(hwnd)) {
            // A layered window shows nothing until its first picture: that
            // picture is what makes its X window.
            Sync(hwnd);
            if (!windows.Find(hwnd))
                continue;
            changes.Unpush(hwnd);
        }
        PushOne(hwnd, *windows.Find(hwnd));
    }
    c->Flush();
}

} // namespace screen
