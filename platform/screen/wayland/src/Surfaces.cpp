// A layer window's surface: made as a layer surface, a subsurface or an
// xdg toplevel (ScreenImpl.h), kept in step with the window, and brought
// back when its output goes; and the outputs the screen's size comes from.

#include "ScreenImpl.h"

#include <algorithm>
#include <vector>
#include <win32/Gdi.h>
#include <win32/Utf8.h>

namespace screen {

namespace {

using Impl = WaylandScreen::Impl;

// A layered window below this constant alpha shows nothing a user can see:
// its surface takes input and shows fully transparent pixels.
constexpr BYTE kInvisibleAlpha = 16;

constexpr char kNamespace[] = "tarvik";

bool IsClickThrough(HWND hwnd) {
    const auto ex = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_EXSTYLE));
    return (ex & WS_EX_LAYERED) && (ex & WS_EX_TRANSPARENT);
}

void OutputMode(void* data, wl_output*, std::uint32_t flags, std::int32_t width,
                std::int32_t height, std::int32_t) {
    if (flags & WL_OUTPUT_MODE_CURRENT) {
        auto* o = static_cast<Output*>(data);
        o->width = width;
        o->height = height;
    }
}

void SurfaceEnter(void* data, wl_surface*, wl_output* output) {
    auto* s = static_cast<Surf*>(data);
    s->output = output;
    s->impl->UpdateScreenSize();
}
void SurfaceLeave(void* data, wl_surface*, wl_output* output) {
    auto* s = static_cast<Surf*>(data);
    if (s->output == output)
        s->output = nullptr;
}
constexpr wl_surface_listener kSurfaceListener = {SurfaceEnter, SurfaceLeave};

void LayerConfigure(void* data, zwlr_layer_surface_v1* layer, std::uint32_t serial, std::uint32_t,
                    std::uint32_t) {
    auto* s = static_cast<Surf*>(data);
    zwlr_layer_surface_v1_ack_configure(layer, serial);
    if (!s->configured) {
        s->configured = true;
        s->impl->Push(*s);
    }
}
void LayerClosed(void* data, zwlr_layer_surface_v1*) {
    auto* s = static_cast<Surf*>(data);
    s->impl->LayerSurfaceClosed(s->hwnd);
}
constexpr zwlr_layer_surface_v1_listener kLayerListener = {LayerConfigure, LayerClosed};

void XdgConfigure(void* data, xdg_surface* xdg, std::uint32_t serial) {
    auto* s = static_cast<Surf*>(data);
    xdg_surface_ack_configure(xdg, serial);
    if (!s->configured) {
        s->configured = true;
        s->impl->Push(*s);
    }
}
constexpr xdg_surface_listener kXdgSurfaceListener = {XdgConfigure};

void ToplevelClose(void* data, xdg_toplevel*) {
    PostMessageW(static_cast<Surf*>(data)->hwnd, WM_CLOSE, 0, 0);
}
constexpr xdg_toplevel_listener kToplevelListener = {
    [](void*, xdg_toplevel*, std::int32_t, std::int32_t, wl_array*) {},
    ToplevelClose,
    [](void*, xdg_toplevel*, std::int32_t, std::int32_t) {},
    [](void*, xdg_toplevel*, wl_array*) {},
};

void WmPing(void*, xdg_wm_base* base, std::uint32_t serial) {
    xdg_wm_base_pong(base, serial);
}

struct ClosedCheck {
    Impl* impl;
    HWND hwnd;
};
void ClosedChecked(void* data, wl_callback* callback, std::uint32_t) {
    auto* check = static_cast<ClosedCheck*>(data);
    wl_callback_destroy(callback);
    Impl* impl = check->impl;
    const HWND hwnd = check->hwnd;
    delete check;
    Surf* s = impl->SurfOf(hwnd);
    if (!s || s->kind != Kind::Layer)
        return;
    if (impl->outputLost || !s->output)
        impl->Reopen(hwnd);
    else
        PostMessageW(hwnd, WM_CLOSE, 0, 0);
}
constexpr wl_callback_listener kClosedListener = {ClosedChecked};

} // namespace

Surf::~Surf() {
    if (frame)
        wl_callback_destroy(frame);
    if (toplevel)
        xdg_toplevel_destroy(toplevel);
    if (xdg)
        xdg_surface_destroy(xdg);
    if (layer)
        zwlr_layer_surface_v1_destroy(layer);
    if (sub)
        wl_subsurface_destroy(sub);
    if (surface)
        wl_surface_destroy(surface);
    for (Buffer& b : buffers)
        b.Free();
}

void WaylandScreen::Impl::UpdateScreenSize() {
    // The output the gadget is on, else the first one there is.
    const Output* chosen = nullptr;
    for (const auto& [hwnd, s] : surfs)
        if (s->kind == Kind::Layer && s->output)
            for (const auto& [name, o] : outputs)
                if (o->output == s->output && o->width > 0)
                    chosen = o.get();
    if (!chosen)
        for (const auto& [name, o] : outputs)
            if (o->width > 0) {
                chosen = o.get();
                break;
            }
    if (!chosen)
        return;
    std::lock_guard lock(mutex);
    screenSize = SIZE{chosen->width, chosen->height};
}

const wl_output_listener WaylandScreen::Impl::kOutputListener = {
    [](void*, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
       const char*, const char*, std::int32_t) {},
    OutputMode,
    [](void*, wl_output*) {},
    [](void*, wl_output*, std::int32_t) {},
    [](void*, wl_output*, const char*) {},
    [](void*, wl_output*, const char*) {},
};

const xdg_wm_base_listener WaylandScreen::Impl::kWmBaseListener = {WmPing};

void WaylandScreen::Impl::Create(Surf& s, const win32::WindowPictureInfo& picture, Surf* parent) {
    s.surface = wl_compositor_create_surface(compositor);
    wl_surface_add_listener(s.surface, &kSurfaceListener, &s);
    bySurface[s.surface] = s.hwnd;
    const int width = std::max(1, picture.width);
    const int height = std::max(1, picture.height);
    s.rect = picture.rect;
    switch (s.kind) {
    case Kind::Layer: {
        s.layer = zwlr_layer_shell_v1_get_layer_surface(
            layerShell, s.surface, nullptr, ZWLR_LAYER_SHELL_V1_LAYER_BOTTOM, kNamespace);
        zwlr_layer_surface_v1_add_listener(s.layer, &kLayerListener, &s);
        zwlr_layer_surface_v1_set_size(s.layer, static_cast<std::uint32_t>(width),
                                       static_cast<std::uint32_t>(height));
        zwlr_layer_surface_v1_set_anchor(s.layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP |
                                                      ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT);
        zwlr_layer_surface_v1_set_margin(s.layer, picture.rect.top, 0, 0, picture.rect.left);
        zwlr_layer_surface_v1_set_exclusive_zone(s.layer, 0);
        zwlr_layer_surface_v1_set_keyboard_interactivity(s.layer, BottomInteractivity());
        if (s.sink == false && IsClickThrough(s.hwnd))
            SetEmptyInput(s.surface);
        wl_surface_commit(s.surface);
        break;
    }
    case Kind::Sub:
        s.sub = wl_subcompositor_get_subsurface(subcompositor, s.surface, parent->surface);
        wl_subsurface_place_above(s.sub, parent->surface);
        wl_subsurface_set_position(s.sub, picture.rect.left - parent->rect.left,
                                   picture.rect.top - parent->rect.top);
        // Its pictures show at once, not with the parent's next commit.
        wl_subsurface_set_desync(s.sub);
        SetEmptyInput(s.surface);
        s.configured = true;
        // The new position counts with the parent's next commit.
        wl_surface_commit(parent->surface);
        break;
    case Kind::Toplevel: {
        s.xdg = xdg_wm_base_get_xdg_surface(wmBase, s.surface);
        xdg_surface_add_listener(s.xdg, &kXdgSurfaceListener, &s);
        s.toplevel = xdg_surface_get_toplevel(s.xdg);
        xdg_toplevel_add_listener(s.toplevel, &kToplevelListener, &s);
        wchar_t text[512]{};
        GetWindowTextW(s.hwnd, text, 512);
        xdg_toplevel_set_title(s.toplevel, win32::ToUtf8(text).c_str());
        xdg_toplevel_set_app_id(s.toplevel, kNamespace);
        // A fixed size: tiling compositors float it.
        xdg_toplevel_set_min_size(s.toplevel, width, height);
        xdg_toplevel_set_max_size(s.toplevel, width, height);
        wl_surface_commit(s.surface);
        break;
    }
    }
}

void WaylandScreen::Impl::SetEmptyInput(wl_surface* surface) {
    wl_region* region = wl_compositor_create_region(compositor);
    wl_surface_set_input_region(surface, region);
    wl_region_destroy(region);
}

void WaylandScreen::Impl::Destroy(HWND hwnd) {
    auto it = surfs.find(hwnd);
    if (it == surfs.end())
        return;
    // Its subsurfaces go first and come back on the next pass, on
    // whatever their owner is then.
    std::vector<HWND> children;
    for (const auto& [h, s] : surfs)
        if (s->kind == Kind::Sub && GetWindow(h, GW_OWNER) == hwnd)
            children.push_back(h);
    for (HWND child : children) {
        Destroy(child);
        changes.Resync(child);
    }
    it = surfs.find(hwnd);
    Surf& s = *it->second;
    // A box of ours that goes away holding the keyboard hands it back to
    // the layer window it was raised over, which the layer activates again,
    // else to the layer window that had the keyboard before it (a dialog on
    // the desktop window gives its boxes the desktop as their owner). A
    // surface merely remade hands nothing on.
    HWND handTo = nullptr;
    if (s.kind == Kind::Toplevel && keyboardFocus == s.surface &&
        !(IsWindow(hwnd) && IsWindowVisible(hwnd))) {
        for (HWND owner = s.owner; owner && !handTo;) {
            const Surf* o = SurfOf(owner);
            if (o && o->kind == Kind::Layer && !IsClickThrough(owner))
                handTo = owner;
            owner = o ? o->owner : nullptr;
        }
        if (!handTo)
            handTo = keyboardLayer;
    }
    if (keyboardFocus == s.surface)
        keyboardFocus = nullptr;
    if (keyboardLayer == hwnd)
        keyboardLayer = nullptr;
    if (handbackTo == hwnd)
        EndHandback();
    bySurface.erase(s.surface);
    if (pointerOver == hwnd)
        pointerOver = nullptr;
    surfs.erase(it);
    if (handTo)
        HandKeyboardBack(handTo);
}

void WaylandScreen::Impl::Sync(HWND hwnd) {
    if (Ours(hwnd))
        return;
    // Where and how it shows; its pixels are for the push.
    win32::WindowPictureInfo picture;
    if (!IsWindow(hwnd) || !win32::GetWindowPictureInfo(hwnd, picture)) {
        Destroy(hwnd);
        return;
    }
    // Child windows are drawn into their top-level window's pixels; only
    // top-level windows and the desktop's children are surfaces.
    // (GetParent of a popup is its owner: a message box over the desktop
    // is owned by it, not on it.)
    const bool child = (GetWindowLongW(hwnd, GWL_STYLE) & WS_CHILD) != 0;
    const HWND shell = desktop;
    const bool onDesktop = child && shell && GetParent(hwnd) == shell;
    if (child && !onDesktop) {
        Destroy(hwnd);
        return;
    }
    if (!picture.visible) {
        Destroy(hwnd);
        return;
    }
    const auto ex = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_EXSTYLE));
    const bool sink =
        (ex & WS_EX_LAYERED) && !picture.perPixelAlpha && picture.constantAlpha < kInvisibleAlpha;
    HWND owner = GetWindow(hwnd, GW_OWNER);
    Surf* parent = nullptr;
    Kind kind = onDesktop ? Kind::Layer : Kind::Toplevel;
    if (IsClickThrough(hwnd)) {
        kind = Kind::Layer; // on the desktop on its own, with no input
        if (owner) {
            if (!SurfOf(owner))
                Sync(owner);
            parent = SurfOf(owner);
            if (parent && parent->kind != Kind::Sub)
                kind = Kind::Sub;
            else
                parent = nullptr;
        }
    }
    // With no output at all a layer surface has nowhere to be: it comes
    // back with the next output.
    if (kind == Kind::Layer && outputs.empty()) {
        Destroy(hwnd);
        homeless.insert(hwnd);
        return;
    }
    Surf* s = SurfOf(hwnd);
    if (s && (s->kind != kind || s->sink != sink ||
              (kind == Kind::Sub && GetWindow(hwnd, GW_OWNER) != owner)))
        Destroy(hwnd), s = nullptr;
    if (!s) {
        auto made = std::make_unique<Surf>();
        s = made.get();
        s->impl = this;
        s->hwnd = hwnd;
        s->kind = kind;
        s->sink = sink;
        s->owner = owner;
        surfs[hwnd] = std::move(made);
        Create(*s, picture, parent);
        // Display windows waiting for this one as their owner.
        for (HWND other : win32::TopLevelWindowsBottomUp())
            if (other != hwnd && GetWindow(other, GW_OWNER) == hwnd && !SurfOf(other)) {
                changes.Resync(other);
            }
        if (kind == Kind::Sub)
            Push(*s);
        return;
    }
    s->owner = owner;
    const RECT& r = picture.rect;
    const bool moved = r.left != s->rect.left || r.top != s->rect.top;
    const bool sized = (r.right - r.left) != (s->rect.right - s->rect.left) ||
                       (r.bottom - r.top) != (s->rect.bottom - s->rect.top);
    s->rect = r;
    if (kind == Kind::Layer && (moved || sized)) {
        zwlr_layer_surface_v1_set_margin(s->layer, r.top, 0, 0, r.left);
        zwlr_layer_surface_v1_set_size(s->layer,
                                       static_cast<std::uint32_t>(std::max(1, picture.width)),
                                       static_cast<std::uint32_t>(std::max(1, picture.height)));
        wl_surface_commit(s->surface);
        // Subsurfaces keep their place relative to it.
        for (auto& [h, other] : surfs)
            if (other->kind == Kind::Sub && GetWindow(h, GW_OWNER) == hwnd) {
                wl_subsurface_set_position(other->sub, other->rect.left - r.left,
                                           other->rect.top - r.top);
            }
    } else if (kind == Kind::Sub && moved) {
        Surf* p = SurfOf(owner);
        wl_subsurface_set_position(s->sub, r.left - p->rect.left, r.top - p->rect.top);
        wl_surface_commit(p->surface);
    } else if (kind == Kind::Toplevel && sized) {
        xdg_toplevel_set_min_size(s->toplevel, picture.width, picture.height);
        xdg_toplevel_set_max_size(s->toplevel, picture.width, picture.height);
    }
    if (sized)
        Push(*s);
}

// A layer surface closes when its output goes away, or when the
// compositor (or the user through it) takes it away. The output's
// removal may come just after: the answer to a sync request sent now
// comes after everything the compositor did before it.
void WaylandScreen::Impl::LayerSurfaceClosed(HWND hwnd) {
    auto* check = new ClosedCheck{this, hwnd};
    wl_callback_add_listener(wl_display_sync(display), &kClosedListener, check);
}

void WaylandScreen::Impl::Reopen(HWND hwnd) {
    outputLost = false;
    // Its output went away: it comes back on one that is still there,
    // inside that output's bounds.
    Destroy(hwnd);
    UpdateScreenSize();
    RECT r{};
    GetWindowRect(hwnd, &r);
    const SIZE size = ScreenSizeNow();
    const int width = r.right - r.left;
    const int height = r.bottom - r.top;
    const int x = std::clamp<int>(r.left, 0, std::max(0, static_cast<int>(size.cx) - width));
    const int y = std::clamp<int>(r.top, 0, std::max(0, static_cast<int>(size.cy) - height));
    if (x != r.left || y != r.top)
        SetWindowPos(hwnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    changes.Resync(hwnd);
}

SIZE WaylandScreen::Impl::ScreenSizeNow() const {
    std::lock_guard lock(mutex);
    return screenSize;
}

} // namespace screen
