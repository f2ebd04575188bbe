#include <screen/WaylandScreen.h>

// Sections: pixels and buffers · surfaces (layer, subsurface, toplevel) ·
// input (pointer, keyboard) · outputs · the registry · applying the layer's
// changes · the desktop window · the public face.

#include "Keys.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <raster/VisualFormat.h>
#include <set>
#include <unordered_map>
#include <vector>
#include <win32/Gdi.h>
#include <win32/Kernel.h>
#include <win32/User.h>

#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <wayland-client.h>
// The layer shell names a request's argument `namespace`.
#define namespace layer_namespace
#include <wlr-layer-shell-unstable-v1-client-protocol.h>
#undef namespace
#include <xdg-shell-client-protocol.h>
#include <xkbcommon/xkbcommon.h>

namespace screen {

namespace {

// What a Wayland surface is made of a layer window:
// - Layer: a window on the desktop (the dialog): a layer surface on the
//   bottom layer, placed by its margins, taking the input.
// - Sub: a layered click-through window owned by one (the display window):
//   a subsurface above its owner's surface with an empty input region.
// - Toplevel: everything else (message boxes): an xdg toplevel.
enum class Kind { Layer, Sub, Toplevel };

// A layered window below this constant alpha shows nothing a user can see:
// its surface takes input and shows fully transparent pixels.
constexpr BYTE kInvisibleAlpha = 16;

constexpr wchar_t kDesktopClass[] = L"Progman";
constexpr wchar_t kDesktopTitle[] = L"Program Manager";
constexpr char kNamespace[] = "tarvik";

// Linux input event codes (linux/input-event-codes.h).
constexpr std::uint32_t kBtnLeft = 0x110;
constexpr std::uint32_t kBtnRight = 0x111;

// ---- pixels and buffers ----------------------------------------------------

// What a compositor expects of ARGB8888: premultiplied, with the constant
// alpha multiplied in; opaque for a toplevel; nothing for an input sink.
void ConvertPicture(const win32::WindowPicture& picture, Kind kind, bool sink, std::uint32_t* out,
                    std::size_t n) {
    static const raster::PixelConverter argb(raster::kArgb32);
    const std::size_t have = sink ? 0 : std::min(n, picture.pixels.size());
    if (kind == Kind::Toplevel)
        argb.ConvertRow(picture.pixels.data(), have, 255, true, out);
    else
        argb.ConvertRow(picture.pixels.data(), have, picture.constantAlpha, !picture.perPixelAlpha,
                        out);
    std::fill(out + have, out + n, 0u);
}

struct Surf;

// One wl_shm buffer; the compositor may read it until it releases it.
struct Buffer {
    Surf* surf = nullptr;
    wl_buffer* buffer = nullptr;
    std::uint32_t* data = nullptr;
    std::size_t bytes = 0;
    int width = 0;
    int height = 0;
    bool busy = false;

    void Free() {
        if (buffer)
            wl_buffer_destroy(buffer);
        if (data)
            munmap(data, bytes);
        Surf* owner = surf;
        *this = Buffer{};
        surf = owner;
    }
};

bool MakeBuffer(wl_shm* shm, Buffer& b, int width, int height) {
    b.Free();
    const std::size_t stride = static_cast<std::size_t>(width) * 4;
    const std::size_t bytes = stride * static_cast<std::size_t>(height);
    const int fd = memfd_create("tarvik-shm", MFD_CLOEXEC);
    if (fd < 0)
        return false;
    if (ftruncate(fd, static_cast<off_t>(bytes)) != 0) {
        close(fd);
        return false;
    }
    void* data = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (data == MAP_FAILED) {
        close(fd);
        return false;
    }
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<std::int32_t>(bytes));
    b.buffer = wl_shm_pool_create_buffer(pool, 0, width, height, static_cast<std::int32_t>(stride),
                                         WL_SHM_FORMAT_ARGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    b.data = static_cast<std::uint32_t*>(data);
    b.bytes = bytes;
    b.width = width;
    b.height = height;
    return true;
}

// ---- surfaces --------------------------------------------------------------

struct Output {
    wl_output* output = nullptr;
    std::uint32_t name = 0;
    int width = 0;
    int height = 0;
};

struct Surf {
    WaylandScreen::Impl* impl = nullptr;
    HWND hwnd = nullptr;
    Kind kind = Kind::Toplevel;
    bool sink = false;
    wl_surface* surface = nullptr;
    zwlr_layer_surface_v1* layer = nullptr;
    wl_subsurface* sub = nullptr;
    xdg_surface* xdg = nullptr;
    xdg_toplevel* toplevel = nullptr;
    wl_output* output = nullptr; // the one it was last seen entering
    bool configured = false;
    RECT rect{}; // where the layer has it on the screen
    Buffer buffers[2];
    int shown = -1; // the buffer last committed
    wl_callback* frame = nullptr;
    bool dirty = false; // a picture waits for the frame or a free buffer

    ~Surf() {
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
};

} // namespace

struct WaylandScreen::Impl {
    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    wl_compositor* compositor = nullptr;
    wl_subcompositor* subcompositor = nullptr;
    wl_shm* shm = nullptr;
    wl_seat* seat = nullptr;
    wl_pointer* pointer = nullptr;
    wl_keyboard* keyboard = nullptr;
    zwlr_layer_shell_v1* layerShell = nullptr;
    std::uint32_t layerShellVersion = 0;
    xdg_wm_base* wmBase = nullptr;
    std::map<std::uint32_t, std::unique_ptr<Output>> outputs;
    // An output went away: the compositor closes the layer surfaces it had,
    // and those come back on an output that is still there.
    bool outputLost = false;
    std::set<HWND> homeless; // layer windows waiting for an output
    DWORD thread = 0;

    xkb_context* xkb = nullptr;
    xkb_keymap* keymap = nullptr;
    xkb_state* xkbState = nullptr;

    // Read by Ours() on any thread that reports a change.
    std::atomic<HWND> desktop{nullptr};
    std::unordered_map<HWND, std::unique_ptr<Surf>> surfs;
    std::unordered_map<wl_surface*, HWND> bySurface;

    // The pointer: the window it is over, the last position there, and the
    // origin of that window at the press while a button is held.
    HWND pointerOver = nullptr;
    double pointerX = 0, pointerY = 0;
    int buttonsHeld = 0;
    POINT pressOrigin{};

    // Changes reported from any thread, applied on the UI thread.
    mutable std::mutex mutex;
    std::set<HWND> toSync;
    std::set<HWND> toPush;
    std::set<HWND> gone;
    SIZE screenSize{1024, 768};

    void Wake() {
        if (GetCurrentThreadId() != thread)
            PostThreadMessageW(thread, WM_NULL, 0, 0);
    }

    bool Ours(HWND hwnd) const { return hwnd && hwnd == desktop; }

    Surf* SurfOf(HWND hwnd) {
        auto it = surfs.find(hwnd);
        return it == surfs.end() ? nullptr : it->second.get();
    }

    HWND HwndOf(wl_surface* surface) {
        auto it = bySurface.find(surface);
        return it == bySurface.end() ? nullptr : it->second;
    }

    // ---- outputs ----

    void UpdateScreenSize() {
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

    static void OutputMode(void* data, wl_output*, std::uint32_t flags, std::int32_t width,
                           std::int32_t height, std::int32_t) {
        if (flags & WL_OUTPUT_MODE_CURRENT) {
            auto* o = static_cast<Output*>(data);
            o->width = width;
            o->height = height;
        }
    }

    static constexpr wl_output_listener kOutputListener = {
        [](void*, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
           const char*, const char*, std::int32_t) {},
        OutputMode,
        [](void*, wl_output*) {},
        [](void*, wl_output*, std::int32_t) {},
        [](void*, wl_output*, const char*) {},
        [](void*, wl_output*, const char*) {},
    };

    // ---- pixels ----

    // The latest picture of `s`, unless the compositor has not taken the
    // last one yet: then it waits for the frame callback or a free buffer.
    void Push(Surf& s) {
        if (!s.configured || s.frame) {
            s.dirty = true;
            return;
        }
        win32::WindowPicture picture;
        if (!win32::GetWindowPicture(s.hwnd, picture) || picture.width <= 0 || picture.height <= 0)
            return;
        int pick = -1;
        for (int i = 0; i < 2 && pick < 0; ++i)
            if (i != s.shown && !s.buffers[i].busy)
                pick = i;
        if (pick < 0) {
            s.dirty = true;
            return;
        }
        s.dirty = false;
        Buffer& b = s.buffers[pick];
        if (b.width != picture.width || b.height != picture.height) {
            if (!MakeBuffer(shm, b, picture.width, picture.height))
                return;
            b.surf = &s;
            wl_buffer_add_listener(b.buffer, &kBufferListener, &b);
        }
        ConvertPicture(picture, s.kind, s.sink, b.data,
                       static_cast<std::size_t>(b.width) * static_cast<std::size_t>(b.height));
        wl::RowSpan rows{0, b.height};
        if (s.shown >= 0) {
            const Buffer& before = s.buffers[s.shown];
            if (before.width == b.width && before.height == b.height)
                rows = wl::ChangedRows(before.data, b.data, b.width, b.height);
            if (rows.first == rows.last)
                return; // the same picture: nothing to send
        }
        wl_surface_attach(s.surface, b.buffer, 0, 0);
        wl_surface_damage_buffer(s.surface, 0, rows.first, b.width, rows.last - rows.first);
        s.frame = wl_surface_frame(s.surface);
        wl_callback_add_listener(s.frame, &kFrameListener, &s);
        wl_surface_commit(s.surface);
        b.busy = true;
        s.shown = pick;
    }

    // A picture that found both buffers taken goes out with the first back.
    static void BufferReleased(void* data, wl_buffer*) {
        auto* b = static_cast<Buffer*>(data);
        b->busy = false;
        if (Surf* s = b->surf; s && s->dirty && !s->frame)
            s->impl->Push(*s);
    }
    static constexpr wl_buffer_listener kBufferListener = {BufferReleased};

    static void FrameDone(void* data, wl_callback* callback, std::uint32_t) {
        auto* s = static_cast<Surf*>(data);
        wl_callback_destroy(callback);
        s->frame = nullptr;
        if (s->dirty)
            s->impl->Push(*s);
    }
    static constexpr wl_callback_listener kFrameListener = {FrameDone};

    // ---- surfaces ----

    static void SurfaceEnter(void* data, wl_surface*, wl_output* output) {
        auto* s = static_cast<Surf*>(data);
        s->output = output;
        s->impl->UpdateScreenSize();
    }
    static void SurfaceLeave(void* data, wl_surface*, wl_output* output) {
        auto* s = static_cast<Surf*>(data);
        if (s->output == output)
            s->output = nullptr;
    }
    static constexpr wl_surface_listener kSurfaceListener = {SurfaceEnter, SurfaceLeave};

    static void LayerConfigure(void* data, zwlr_layer_surface_v1* layer, std::uint32_t serial,
                               std::uint32_t, std::uint32_t) {
        auto* s = static_cast<Surf*>(data);
        zwlr_layer_surface_v1_ack_configure(layer, serial);
        if (!s->configured) {
            s->configured = true;
            s->impl->Push(*s);
        }
    }
    static void LayerClosed(void* data, zwlr_layer_surface_v1*) {
        auto* s = static_cast<Surf*>(data);
        s->impl->LayerSurfaceClosed(s->hwnd);
    }
    static constexpr zwlr_layer_surface_v1_listener kLayerListener = {LayerConfigure, LayerClosed};

    static void XdgConfigure(void* data, xdg_surface* xdg, std::uint32_t serial) {
        auto* s = static_cast<Surf*>(data);
        xdg_surface_ack_configure(xdg, serial);
        if (!s->configured) {
            s->configured = true;
            s->impl->Push(*s);
        }
    }
    static constexpr xdg_surface_listener kXdgSurfaceListener = {XdgConfigure};

    static void ToplevelClose(void* data, xdg_toplevel*) {
        PostMessageW(static_cast<Surf*>(data)->hwnd, WM_CLOSE, 0, 0);
    }
    static constexpr xdg_toplevel_listener kToplevelListener = {
        [](void*, xdg_toplevel*, std::int32_t, std::int32_t, wl_array*) {},
        ToplevelClose,
        [](void*, xdg_toplevel*, std::int32_t, std::int32_t) {},
        [](void*, xdg_toplevel*, wl_array*) {},
    };

    static void WmPing(void*, xdg_wm_base* base, std::uint32_t serial) {
        xdg_wm_base_pong(base, serial);
    }
    static constexpr xdg_wm_base_listener kWmBaseListener = {WmPing};

    void Create(Surf& s, const win32::WindowPicture& picture, Surf* parent) {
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
            // On demand from version 4; before that only "exclusive", which
            // the bottom layer never gets anyway.
            zwlr_layer_surface_v1_set_keyboard_interactivity(
                s.layer, layerShellVersion >= 4
                             ? std::uint32_t{ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_ON_DEMAND}
                             : std::uint32_t{1});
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
            xdg_toplevel_set_title(s.toplevel, ToUtf8(text).c_str());
            xdg_toplevel_set_app_id(s.toplevel, kNamespace);
            // A fixed size: tiling compositors float it.
            xdg_toplevel_set_min_size(s.toplevel, width, height);
            xdg_toplevel_set_max_size(s.toplevel, width, height);
            wl_surface_commit(s.surface);
            break;
        }
        }
    }

    static std::string ToUtf8(const wchar_t* text) {
        std::string out;
        for (; *text; ++text) {
            const auto c = static_cast<std::uint32_t>(*text);
            if (c < 0x80) {
                out += static_cast<char>(c);
            } else if (c < 0x800) {
                out += static_cast<char>(0xC0 | (c >> 6));
                out += static_cast<char>(0x80 | (c & 0x3F));
            } else {
                out += static_cast<char>(0xE0 | (c >> 12));
                out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                out += static_cast<char>(0x80 | (c & 0x3F));
            }
        }
        return out;
    }

    void SetEmptyInput(wl_surface* surface) {
        wl_region* region = wl_compositor_create_region(compositor);
        wl_surface_set_input_region(surface, region);
        wl_region_destroy(region);
    }

    static bool IsClickThrough(HWND hwnd) {
        const auto ex = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_EXSTYLE));
        return (ex & WS_EX_LAYERED) && (ex & WS_EX_TRANSPARENT);
    }

    void Destroy(HWND hwnd) {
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
            std::lock_guard lock(mutex);
            toSync.insert(child);
        }
        it = surfs.find(hwnd);
        bySurface.erase(it->second->surface);
        if (pointerOver == hwnd)
            pointerOver = nullptr;
        surfs.erase(it);
    }

    void Sync(HWND hwnd) {
        if (Ours(hwnd))
            return;
        win32::WindowPicture picture;
        if (!IsWindow(hwnd) || !win32::GetWindowPicture(hwnd, picture)) {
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
        const bool sink = (ex & WS_EX_LAYERED) && !picture.perPixelAlpha &&
                          picture.constantAlpha < kInvisibleAlpha;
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
            surfs[hwnd] = std::move(made);
            Create(*s, picture, parent);
            // Display windows waiting for this one as their owner.
            for (HWND other : win32::TopLevelWindowsBottomUp())
                if (other != hwnd && GetWindow(other, GW_OWNER) == hwnd && !SurfOf(other)) {
                    std::lock_guard lock(mutex);
                    toSync.insert(other);
                }
            if (kind == Kind::Sub)
                Push(*s);
            return;
        }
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
    void LayerSurfaceClosed(HWND hwnd) {
        auto* check = new ClosedCheck{this, hwnd};
        wl_callback_add_listener(wl_display_sync(display), &kClosedListener, check);
    }
    struct ClosedCheck {
        Impl* impl;
        HWND hwnd;
    };
    static void ClosedChecked(void* data, wl_callback* callback, std::uint32_t) {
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
    static constexpr wl_callback_listener kClosedListener = {ClosedChecked};

    void Reopen(HWND hwnd) {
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
        std::lock_guard lock(mutex);
        toSync.insert(hwnd);
    }

    SIZE ScreenSizeNow() const {
        std::lock_guard lock(mutex);
        return screenSize;
    }

    // ---- input ----

    POINT PointerPoint() {
        Surf* s = SurfOf(pointerOver);
        const POINT origin = s ? POINT{s->rect.left, s->rect.top} : POINT{0, 0};
        return wl::ScreenPointOf(origin, pressOrigin, buttonsHeld > 0, pointerX, pointerY);
    }

    static void PointerEnter(void* data, wl_pointer*, std::uint32_t, wl_surface* surface,
                             wl_fixed_t x, wl_fixed_t y) {
        auto* impl = static_cast<Impl*>(data);
        impl->pointerOver = impl->HwndOf(surface);
        impl->pointerX = wl_fixed_to_double(x);
        impl->pointerY = wl_fixed_to_double(y);
        if (impl->pointerOver) {
            const POINT p = impl->PointerPoint();
            win32::InjectMouse(p.x, p.y, win32::MouseAction::Move, win32::MouseButton::NoButton);
        }
    }
    static void PointerLeave(void* data, wl_pointer*, std::uint32_t, wl_surface*) {
        auto* impl = static_cast<Impl*>(data);
        impl->pointerOver = nullptr;
        impl->buttonsHeld = 0;
    }
    static void PointerMotion(void* data, wl_pointer*, std::uint32_t, wl_fixed_t x, wl_fixed_t y) {
        auto* impl = static_cast<Impl*>(data);
        impl->pointerX = wl_fixed_to_double(x);
        impl->pointerY = wl_fixed_to_double(y);
        if (!impl->pointerOver)
            return;
        const POINT p = impl->PointerPoint();
        win32::InjectMouse(p.x, p.y, win32::MouseAction::Move, win32::MouseButton::NoButton);
    }
    static void PointerButton(void* data, wl_pointer*, std::uint32_t, std::uint32_t,
                              std::uint32_t button, std::uint32_t state) {
        auto* impl = static_cast<Impl*>(data);
        const bool press = state == WL_POINTER_BUTTON_STATE_PRESSED;
        if (press) {
            if (impl->buttonsHeld++ == 0)
                if (Surf* s = impl->SurfOf(impl->pointerOver))
                    impl->pressOrigin = POINT{s->rect.left, s->rect.top};
        }
        const POINT p = impl->PointerPoint();
        if (!press && impl->buttonsHeld > 0)
            --impl->buttonsHeld;
        if (!impl->pointerOver || (button != kBtnLeft && button != kBtnRight))
            return;
        win32::InjectMouse(
            p.x, p.y, press ? win32::MouseAction::Press : win32::MouseAction::Release,
            button == kBtnLeft ? win32::MouseButton::Left : win32::MouseButton::Right);
    }
    static constexpr wl_pointer_listener kPointerListener = {
        PointerEnter,
        PointerLeave,
        PointerMotion,
        PointerButton,
        [](void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {},
        [](void*, wl_pointer*) {},
        [](void*, wl_pointer*, std::uint32_t) {},
        [](void*, wl_pointer*, std::uint32_t, std::uint32_t) {},
        [](void*, wl_pointer*, std::uint32_t, std::int32_t) {},
        [](void*, wl_pointer*, std::uint32_t, std::int32_t) {},
    };

    static void KeyboardKeymap(void* data, wl_keyboard*, std::uint32_t format, std::int32_t fd,
                               std::uint32_t size) {
        auto* impl = static_cast<Impl*>(data);
        if (format != WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1) {
            close(fd);
            return;
        }
        void* map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        close(fd);
        if (map == MAP_FAILED)
            return;
        xkb_keymap* keymap = xkb_keymap_new_from_buffer(
            impl->xkb, static_cast<const char*>(map), strnlen(static_cast<const char*>(map), size),
            XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
        munmap(map, size);
        if (!keymap)
            return; // keys stay with the keymap there was
        xkb_state* state = xkb_state_new(keymap);
        if (!state) {
            xkb_keymap_unref(keymap);
            return;
        }
        xkb_state_unref(impl->xkbState);
        xkb_keymap_unref(impl->keymap);
        impl->keymap = keymap;
        impl->xkbState = state;
    }
    static void KeyboardKey(void* data, wl_keyboard*, std::uint32_t, std::uint32_t,
                            std::uint32_t key, std::uint32_t state) {
        auto* impl = static_cast<Impl*>(data);
        if (!impl->xkbState)
            return;
        const xkb_keycode_t code = key + 8; // evdev to XKB
        const bool down = state == WL_KEYBOARD_KEY_STATE_PRESSED;
        const xkb_keysym_t sym = xkb_state_key_get_one_sym(impl->xkbState, code);
        if (const UINT vk = wl::VirtualKeyOfKeysym(sym))
            win32::InjectKey(vk, down);
        if (down)
            if (const wchar_t ch =
                    wl::CharOfCodePoint(xkb_state_key_get_utf32(impl->xkbState, code)))
                win32::InjectChar(ch);
    }
    static void KeyboardModifiers(void* data, wl_keyboard*, std::uint32_t, std::uint32_t depressed,
                                  std::uint32_t latched, std::uint32_t locked,
                                  std::uint32_t group) {
        auto* impl = static_cast<Impl*>(data);
        if (impl->xkbState)
            xkb_state_update_mask(impl->xkbState, depressed, latched, locked, 0, 0, group);
    }
    static constexpr wl_keyboard_listener kKeyboardListener = {
        KeyboardKeymap,
        [](void*, wl_keyboard*, std::uint32_t, wl_surface*, wl_array*) {},
        [](void*, wl_keyboard*, std::uint32_t, wl_surface*) {},
        KeyboardKey,
        KeyboardModifiers,
        [](void*, wl_keyboard*, std::int32_t, std::int32_t) {},
    };

    static void SeatCapabilities(void* data, wl_seat* seat, std::uint32_t caps) {
        auto* impl = static_cast<Impl*>(data);
        const bool pointer = caps & WL_SEAT_CAPABILITY_POINTER;
        const bool keyboard = caps & WL_SEAT_CAPABILITY_KEYBOARD;
        if (pointer && !impl->pointer) {
            impl->pointer = wl_seat_get_pointer(seat);
            wl_pointer_add_listener(impl->pointer, &kPointerListener, impl);
        } else if (!pointer && impl->pointer) {
            ReleasePointer(impl->pointer);
            impl->pointer = nullptr;
            impl->pointerOver = nullptr;
            impl->buttonsHeld = 0;
        }
        if (keyboard && !impl->keyboard) {
            impl->keyboard = wl_seat_get_keyboard(seat);
            wl_keyboard_add_listener(impl->keyboard, &kKeyboardListener, impl);
        } else if (!keyboard && impl->keyboard) {
            ReleaseKeyboard(impl->keyboard);
            impl->keyboard = nullptr;
        }
    }

    // Seats before version 3 have no release request.
    static void ReleasePointer(wl_pointer* p) {
        if (wl_pointer_get_version(p) >= WL_POINTER_RELEASE_SINCE_VERSION)
            wl_pointer_release(p);
        else
            wl_pointer_destroy(p);
    }
    static void ReleaseKeyboard(wl_keyboard* k) {
        if (wl_keyboard_get_version(k) >= WL_KEYBOARD_RELEASE_SINCE_VERSION)
            wl_keyboard_release(k);
        else
            wl_keyboard_destroy(k);
    }
    static constexpr wl_seat_listener kSeatListener = {
        SeatCapabilities,
        [](void*, wl_seat*, const char*) {},
    };

    // ---- the registry ----

    static void Global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                       std::uint32_t version) {
        auto* impl = static_cast<Impl*>(data);
        auto bind = [&](const wl_interface* iface, std::uint32_t want) {
            return wl_registry_bind(registry, name, iface, std::min(version, want));
        };
        const std::string_view what = interface;
        if (what == wl_compositor_interface.name && !impl->compositor) {
            if (version >= 4) // damage in buffer coordinates
                impl->compositor = static_cast<wl_compositor*>(bind(&wl_compositor_interface, 4));
        } else if (what == wl_subcompositor_interface.name && !impl->subcompositor) {
            impl->subcompositor =
                static_cast<wl_subcompositor*>(bind(&wl_subcompositor_interface, 1));
        } else if (what == wl_shm_interface.name && !impl->shm) {
            impl->shm = static_cast<wl_shm*>(bind(&wl_shm_interface, 1));
        } else if (what == wl_seat_interface.name && !impl->seat) {
            impl->seat = static_cast<wl_seat*>(bind(&wl_seat_interface, 5));
            wl_seat_add_listener(impl->seat, &kSeatListener, impl);
        } else if (what == zwlr_layer_shell_v1_interface.name && !impl->layerShell) {
            impl->layerShellVersion = std::min<std::uint32_t>(version, 4);
            impl->layerShell =
                static_cast<zwlr_layer_shell_v1*>(bind(&zwlr_layer_shell_v1_interface, 4));
        } else if (what == xdg_wm_base_interface.name && !impl->wmBase) {
            impl->wmBase = static_cast<xdg_wm_base*>(bind(&xdg_wm_base_interface, 1));
            xdg_wm_base_add_listener(impl->wmBase, &kWmBaseListener, impl);
        } else if (what == wl_output_interface.name) {
            auto o = std::make_unique<Output>();
            o->name = name;
            o->output = static_cast<wl_output*>(bind(&wl_output_interface, 1));
            wl_output_add_listener(o->output, &kOutputListener, o.get());
            impl->outputs[name] = std::move(o);
            std::lock_guard lock(impl->mutex);
            impl->toSync.insert(impl->homeless.begin(), impl->homeless.end());
            impl->homeless.clear();
        }
    }
    static void GlobalRemove(void* data, wl_registry*, std::uint32_t name) {
        auto* impl = static_cast<Impl*>(data);
        auto it = impl->outputs.find(name);
        if (it == impl->outputs.end())
            return;
        for (auto& [hwnd, s] : impl->surfs)
            if (s->output == it->second->output)
                s->output = nullptr;
        wl_output_destroy(it->second->output);
        impl->outputs.erase(it);
        impl->outputLost = true;
        impl->UpdateScreenSize();
    }
    static constexpr wl_registry_listener kRegistryListener = {Global, GlobalRemove};

    // ---- the connection ----

    // A lost connection leaves nothing to show the gadget on.
    [[noreturn]] void Lost() {
        const wl_interface* iface = nullptr;
        std::uint32_t id = 0;
        if (wl_display_get_error(display) == EPROTO) {
            // Ours to fix: name what the compositor refused.
            const std::uint32_t code = wl_display_get_protocol_error(display, &iface, &id);
            std::fprintf(stderr,
                         "Tarvik: the Wayland compositor refused a request (%s %u, error %u)\n",
                         iface ? iface->name : "?", id, code);
        } else {
            std::fprintf(stderr, "Tarvik: the connection to the Wayland compositor was lost\n");
        }
        std::fflush(nullptr);
        std::_Exit(1);
    }

    void Flush() {
        while (wl_display_flush(display) < 0) {
            if (errno != EAGAIN)
                Lost();
            pollfd p{wl_display_get_fd(display), POLLOUT, 0};
            ::poll(&p, 1, -1);
        }
    }

    void ReadEvents() {
        while (wl_display_prepare_read(display) != 0)
            if (wl_display_dispatch_pending(display) < 0)
                Lost();
        Flush();
        pollfd p{wl_display_get_fd(display), POLLIN, 0};
        if (::poll(&p, 1, 0) > 0) {
            if (wl_display_read_events(display) < 0)
                Lost();
        } else {
            wl_display_cancel_read(display);
        }
        if (wl_display_dispatch_pending(display) < 0)
            Lost();
    }

    // ---- applying the layer's changes ----

    void ApplyPending() {
        for (int pass = 0; pass < 4; ++pass) {
            std::set<HWND> sync, destroyed;
            {
                std::lock_guard lock(mutex);
                sync.swap(toSync);
                destroyed.swap(gone);
            }
            if (sync.empty() && destroyed.empty())
                break;
            for (HWND hwnd : destroyed)
                Destroy(hwnd);
            for (HWND hwnd : sync)
                Sync(hwnd);
        }
        UpdateScreenSize();
    }

    // Pictures go out when the UI thread has caught up with its queue (its
    // idle turn): every paint that would make a newer one is done.
    void PushPending() {
        std::set<HWND> push;
        {
            std::lock_guard lock(mutex);
            push.swap(toPush);
        }
        for (HWND hwnd : push) {
            if (Surf* s = SurfOf(hwnd)) {
                Push(*s);
            } else if (!Ours(hwnd)) {
                // A layered window shows nothing until its first picture:
                // that picture is what makes its surface.
                Sync(hwnd);
            }
        }
    }

    // ---- the desktop window ----

    static Impl* Of(HWND hwnd) {
        return reinterpret_cast<Impl*>(GetWindowLongW(hwnd, GWL_USERDATA));
    }

    // The desktop draws nothing (the compositor shows the desktop) and hands
    // the keyboard to the window on it when it is activated.
    static LRESULT CALLBACK DesktopProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
        switch (msg) {
        case WM_PAINT: {
            PAINTSTRUCT ps{};
            BeginPaint(hwnd, &ps);
            EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_ERASEBKGND:
            return 1;
        case WM_ACTIVATE:
            if (LOWORD(wParam) != WA_INACTIVE) {
                HWND focus = GetFocus();
                if (!focus || focus == hwnd)
                    for (HWND c = GetWindow(hwnd, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
                        if (IsWindowVisible(c) && IsWindowEnabled(c)) {
                            SetFocus(c);
                            break;
                        }
            }
            return 0;
        default:
            return DefWindowProcW(hwnd, msg, wParam, lParam);
        }
    }

    void CreateDesktop() {
        HINSTANCE instance = GetModuleHandleW(nullptr);
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = DesktopProc;
        wc.hInstance = instance;
        wc.lpszClassName = kDesktopClass;
        RegisterClassExW(&wc);
        const SIZE size = ScreenSizeNow();
        // At the screen's corner, so that its client coordinates are the
        // screen's (the margins of a layer surface anchored top-left).
        HWND made = CreateWindowExW(0, kDesktopClass, kDesktopTitle, WS_POPUP | WS_VISIBLE, 0, 0,
                                    size.cx, size.cy, nullptr, nullptr, instance, nullptr);
        if (!made)
            return;
        win32::DropWindowSurface(made); // never a surface: nothing shows its pixels
        SetWindowLongW(made, GWL_USERDATA, reinterpret_cast<LONG_PTR>(this));
        desktop = made;
    }

    void DestroyDesktop() {
        if (HWND old = desktop.exchange(nullptr); old && IsWindow(old))
            DestroyWindow(old);
        UnregisterClassW(kDesktopClass, GetModuleHandleW(nullptr));
    }

    ~Impl() {
        surfs.clear();
        if (keyboard)
            ReleaseKeyboard(keyboard);
        if (pointer)
            ReleasePointer(pointer);
        xkb_state_unref(xkbState);
        xkb_keymap_unref(keymap);
        xkb_context_unref(xkb);
        for (auto& [name, o] : outputs)
            wl_output_destroy(o->output);
        if (seat)
            wl_seat_destroy(seat);
        if (wmBase)
            xdg_wm_base_destroy(wmBase);
        if (layerShell)
            zwlr_layer_shell_v1_destroy(layerShell);
        if (shm)
            wl_shm_destroy(shm);
        if (subcompositor)
            wl_subcompositor_destroy(subcompositor);
        if (compositor)
            wl_compositor_destroy(compositor);
        if (registry)
            wl_registry_destroy(registry);
        if (display) {
            wl_display_flush(display);
            wl_display_disconnect(display);
        }
    }
};

// ---- the public face -------------------------------------------------------

std::unique_ptr<WaylandScreen> WaylandScreen::Open(const char* display, std::string* error) {
    auto fail = [&](std::string why) {
        if (error)
            *error = std::move(why);
        return nullptr;
    };
    auto impl = std::make_unique<Impl>();
    impl->display = wl_display_connect(display);
    if (!impl->display) {
        const char* name = display ? display : std::getenv("WAYLAND_DISPLAY");
        return fail(name && *name ? std::string("cannot connect to the Wayland display ") + name
                                  : std::string("no Wayland display (WAYLAND_DISPLAY is not set)"));
    }
    impl->xkb = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    impl->registry = wl_display_get_registry(impl->display);
    wl_registry_add_listener(impl->registry, &Impl::kRegistryListener, impl.get());
    // The globals, then what they tell on binding (output modes, seat).
    if (wl_display_roundtrip(impl->display) < 0 || wl_display_roundtrip(impl->display) < 0)
        return fail("the Wayland compositor closed the connection");
    if (!impl->layerShell)
        return fail("the Wayland compositor has no layer shell (zwlr_layer_shell_v1)");
    if (!impl->compositor || !impl->subcompositor || !impl->shm || !impl->wmBase)
        return fail("the Wayland compositor lacks wl_compositor 4, wl_subcompositor, wl_shm "
                    "or xdg_wm_base");
    if (!impl->xkb)
        return fail("xkbcommon has no context");
    impl->UpdateScreenSize();
    impl->thread = GetCurrentThreadId();
    std::unique_ptr<WaylandScreen> screen(new WaylandScreen(std::move(impl)));
    win32::InstallScreen(screen.get());
    screen->m_impl->CreateDesktop();
    return screen;
}

WaylandScreen::WaylandScreen(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

WaylandScreen::~WaylandScreen() {
    if (GetCurrentThreadId() == m_impl->thread)
        m_impl->DestroyDesktop();
    if (win32::InstalledScreen() == this)
        win32::InstallScreen(nullptr);
}

void WaylandScreen::WindowChanged(HWND hwnd) {
    if (m_impl->Ours(hwnd))
        return;
    {
        std::lock_guard lock(m_impl->mutex);
        m_impl->toSync.insert(hwnd);
    }
    m_impl->Wake();
}

void WaylandScreen::WindowDestroyed(HWND hwnd) {
    {
        std::lock_guard lock(m_impl->mutex);
        m_impl->toSync.erase(hwnd);
        m_impl->toPush.erase(hwnd);
        m_impl->gone.insert(hwnd);
    }
    m_impl->Wake();
}

void WaylandScreen::WindowContentChanged(HWND hwnd) {
    if (m_impl->Ours(hwnd))
        return;
    {
        std::lock_guard lock(m_impl->mutex);
        m_impl->toPush.insert(hwnd);
    }
    m_impl->Wake();
}

// The compositor holds the pointer for the surface a button went down on
// until it comes up: the move loop needs no grab of its own.
void WaylandScreen::CaptureChanged(HWND) {}

// Wayland gives the keyboard where the user clicks; a client cannot take it.
void WaylandScreen::FocusWindowChanged(HWND) {}

void WaylandScreen::MessageBoxShown(HWND box, const std::wstring&, const std::wstring&, UINT) {
    WindowChanged(box);
}

int WaylandScreen::EventFd() const {
    return wl_display_get_fd(m_impl->display);
}

DWORD WaylandScreen::EventThread() const {
    return m_impl->thread;
}

void WaylandScreen::ProcessEvents() {
    if (GetCurrentThreadId() != m_impl->thread)
        return;
    m_impl->ApplyPending();
    m_impl->ReadEvents();
    m_impl->ApplyPending();
    m_impl->Flush();
}

void WaylandScreen::Idle() {
    if (GetCurrentThreadId() != m_impl->thread)
        return;
    m_impl->ApplyPending();
    m_impl->PushPending();
    m_impl->Flush();
}

SIZE WaylandScreen::ScreenSize() const {
    return m_impl->ScreenSizeNow();
}

} // namespace screen
