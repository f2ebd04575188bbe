#pragma once

// The Wayland screen's state, shared by its files. Reached only through
// WaylandScreen's m_impl.
//
//   Buffers.cpp        pictures into wl_shm buffers, and their pacing
//   Surfaces.cpp       layer surfaces, subsurfaces, toplevels; outputs
//   Input.cpp          the seat's pointer and keyboard, and the drag
//   Focus.cpp          the keyboard handed back to the gadget after a box
//   Connection.cpp     the registry and the connection
//   Changes.cpp        the layer's changes carried out on the Wayland side
//   WaylandScreen.cpp  the desktop window and the public face

#include <screen/WaylandScreen.h>

#include "PendingChanges.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <unordered_map>
#include <win32/Kernel.h>
#include <win32/User.h>

#include <wayland-client.h>
// The layer shell names a request's argument `namespace`.
#define namespace layer_namespace
#include <wlr-layer-shell-unstable-v1-client-protocol.h>
#undef namespace
#include <xdg-shell-client-protocol.h>
#include <xkbcommon/xkbcommon.h>

namespace screen {

namespace wl {

// What a Wayland surface is made of a layer window:
// - Layer: a window on the desktop (the dialog): a layer surface on the
//   bottom layer, placed by its margins, taking the input.
// - Sub: a layered click-through window owned by one (the display window):
//   a subsurface above its owner's surface with an empty input region.
// - Toplevel: everything else (message boxes): an xdg toplevel.
enum class Kind { Layer, Sub, Toplevel };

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

    void Free();
};

struct Output {
    wl_output* output = nullptr;
    std::uint32_t name = 0;
    int width = 0;
    int height = 0;
};

struct Surf {
    WaylandScreen::Impl* impl = nullptr;
    HWND hwnd = nullptr;
    HWND owner = nullptr; // kept: a destroyed window no longer tells it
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

    ~Surf();
};

} // namespace wl

using namespace wl;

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

    // The surface the compositor sends keys to, if it is ours, and the layer
    // window that had the keyboard last.
    wl_surface* keyboardFocus = nullptr;
    HWND keyboardLayer = nullptr;

    // The keyboard going back to a layer window after a box of ours had it
    // (Focus.cpp): raised to the top layer until a round trip confirms it,
    // then back on the bottom layer, holding the keyboard.
    enum class Handback { Idle, Raised, Back };
    Handback handback = Handback::Idle;
    HWND handbackTo = nullptr;
    wl_callback* raiseDone = nullptr;
    wl_callback* leaveDone = nullptr; // a leave waits to see if an enter follows
    bool staleFocus = false;          // the compositor gave back a focus meant elsewhere

    // Changes reported from any thread, applied on the UI thread.
    PendingChanges changes;
    // The screen's size is read on any thread.
    mutable std::mutex mutex;
    SIZE screenSize{1024, 768};

    bool Ours(HWND hwnd) const { return hwnd && hwnd == desktop; }

    // A layer window's keyboard: on demand from version 4; before that only
    // "exclusive", which the bottom layer never gets anyway.
    std::uint32_t BottomInteractivity() const {
        return layerShellVersion >=
                       ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_ON_DEMAND_SINCE_VERSION
                   ? std::uint32_t{ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_ON_DEMAND}
                   : std::uint32_t{ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE};
    }

    Surf* SurfOf(HWND hwnd) {
        auto it = surfs.find(hwnd);
        return it == surfs.end() ? nullptr : it->second.get();
    }

    HWND HwndOf(wl_surface* surface) {
        auto it = bySurface.find(surface);
        return it == bySurface.end() ? nullptr : it->second;
    }

    // Buffers.cpp: the latest picture of a surface out to the compositor.
    void Push(Surf& s);

    // Surfaces.cpp: a layer window's surface made, kept and taken away.
    void Create(Surf& s, const win32::WindowPictureInfo& picture, Surf* parent);
    void SetEmptyInput(wl_surface* surface);
    void Destroy(HWND hwnd);
    void Sync(HWND hwnd);
    void LayerSurfaceClosed(HWND hwnd);
    void Reopen(HWND hwnd);
    void UpdateScreenSize();
    SIZE ScreenSizeNow() const;
    static const wl_output_listener kOutputListener;
    static const xdg_wm_base_listener kWmBaseListener;

    // Input.cpp: the seat.
    POINT PointerPoint();
    static void ReleasePointer(wl_pointer* p);
    static void ReleaseKeyboard(wl_keyboard* k);
    static const wl_seat_listener kSeatListener;

    // Focus.cpp: the keyboard handed back after a box.
    void HandKeyboardBack(HWND layerWindow);
    void KeyboardEntered(wl_surface* surface);
    void KeyboardLeft(wl_surface* surface);
    void Lower();
    void LeaveChecked();
    void PassKeyboardOn(Surf& s);
    void EndHandback();

    // Connection.cpp: the registry and the connection.
    static const wl_registry_listener kRegistryListener;
    [[noreturn]] void Lost();
    void Flush();
    void ReadEvents();
    ~Impl();

    // Changes.cpp: the layer's changes carried out.
    void ApplyPending();
    void PushPending();

    // WaylandScreen.cpp: the desktop window the layer is offered.
    void CreateDesktop();
    void DestroyDesktop();
};

} // namespace screen
