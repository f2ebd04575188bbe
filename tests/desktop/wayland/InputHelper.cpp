// A pointer and a keyboard for a Wayland desktop test: one virtual pointer
// and one virtual keyboard, held for the whole test (devices made for a
// single event each lose events), driven by commands on standard input:
//
//   move X Y     the pointer to X, Y of a W × H layout (the arguments)
//   down / up    the left button
//   key CODE     a press and release of the evdev key CODE (28 Enter, 1 Esc)
//   extent W H   the layout is now W × H (an output came or went)
//   window RGB   an ordinary window (an xdg toplevel) filled with the colour
//                RGB (hex), at the size the compositor gives it
//   keys         the evdev codes of the keys that window was sent, pressed
//                while it had the keyboard: answered "keys" and the codes
//   focus        whether that window has the keyboard: "focus yes" or "no"
//
// Each other command is answered "ok" once the compositor has handled it,
// or "error ..." on a line of its own.
//
// usage: tarvik_wl_input WIDTH HEIGHT   (WAYLAND_DISPLAY names the compositor)

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <sstream>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <virtual-keyboard-unstable-v1-client-protocol.h>
#include <wayland-client.h>
#include <wlr-virtual-pointer-unstable-v1-client-protocol.h>
#include <xdg-shell-client-protocol.h>
#include <xkbcommon/xkbcommon.h>

namespace {

constexpr std::uint32_t kBtnLeft = 0x110;

struct Globals {
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    xdg_wm_base* wmBase = nullptr;
    wl_seat* seat = nullptr;
    zwlr_virtual_pointer_manager_v1* pointers = nullptr;
    zwp_virtual_keyboard_manager_v1* keyboards = nullptr;
};

void Global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
            std::uint32_t) {
    auto* g = static_cast<Globals*>(data);
    const std::string what = interface;
    if (what == wl_compositor_interface.name && !g->compositor)
        g->compositor = static_cast<wl_compositor*>(
            wl_registry_bind(registry, name, &wl_compositor_interface, 1));
    else if (what == wl_shm_interface.name && !g->shm)
        g->shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    else if (what == xdg_wm_base_interface.name && !g->wmBase)
        g->wmBase =
            static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
    else if (what == wl_seat_interface.name && !g->seat)
        g->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    else if (what == zwlr_virtual_pointer_manager_v1_interface.name)
        g->pointers = static_cast<zwlr_virtual_pointer_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
    else if (what == zwp_virtual_keyboard_manager_v1_interface.name)
        g->keyboards = static_cast<zwp_virtual_keyboard_manager_v1*>(
            wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
}

void GlobalRemove(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener kRegistry = {Global, GlobalRemove};

std::uint32_t Now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint32_t>(ts.tv_sec * 1000 + ts.tv_nsec / 1000000);
}

// The virtual keyboard needs a keymap before its first key: a US one.
bool SendKeymap(zwp_virtual_keyboard_v1* keyboard) {
    xkb_context* ctx = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    const xkb_rule_names names{"evdev", "pc105", "us", "", ""};
    xkb_keymap* keymap =
        ctx ? xkb_keymap_new_from_names(ctx, &names, XKB_KEYMAP_COMPILE_NO_FLAGS) : nullptr;
    char* text = keymap ? xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1) : nullptr;
    bool ok = false;
    if (text) {
        const std::size_t size = std::strlen(text) + 1;
        const int fd = memfd_create("keymap", MFD_CLOEXEC);
        if (fd >= 0 && write(fd, text, size) == static_cast<ssize_t>(size)) {
            zwp_virtual_keyboard_v1_keymap(keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
                                           static_cast<std::uint32_t>(size));
            ok = true;
        }
        if (fd >= 0)
            close(fd);
        std::free(text);
    }
    xkb_keymap_unref(keymap);
    xkb_context_unref(ctx);
    return ok;
}

// An ordinary window of one colour; it stays until the helper ends.
struct Window {
    wl_surface* surface = nullptr;
    xdg_surface* xdg = nullptr;
    xdg_toplevel* toplevel = nullptr;
    std::int32_t width = 0, height = 0; // asked for by the compositor; 0: ours to choose
    std::int32_t paintedWidth = 0, paintedHeight = 0;
    bool configured = false;
    wl_keyboard* keyboard = nullptr;
    bool focused = false;
    std::string keys; // " 1 28 ..."
};

const wl_keyboard_listener kKeyboard = {
    [](void*, wl_keyboard*, std::uint32_t, std::int32_t fd, std::uint32_t) { close(fd); },
    [](void* data, wl_keyboard*, std::uint32_t, wl_surface* surface, wl_array*) {
        auto* w = static_cast<Window*>(data);
        w->focused = surface && surface == w->surface;
    },
    [](void* data, wl_keyboard*, std::uint32_t, wl_surface*) {
        static_cast<Window*>(data)->focused = false;
    },
    [](void* data, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t key,
       std::uint32_t state) {
        auto* w = static_cast<Window*>(data);
        if (w->focused && state == WL_KEYBOARD_KEY_STATE_PRESSED)
            w->keys += " " + std::to_string(key);
    },
    [](void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
       std::uint32_t) {},
    [](void*, wl_keyboard*, std::int32_t, std::int32_t) {},
};

const xdg_wm_base_listener kWmBase = {
    [](void*, xdg_wm_base* base, std::uint32_t serial) { xdg_wm_base_pong(base, serial); }};

const xdg_surface_listener kXdgSurface = {[](void* data, xdg_surface* xdg, std::uint32_t serial) {
    xdg_surface_ack_configure(xdg, serial);
    static_cast<Window*>(data)->configured = true;
}};

const xdg_toplevel_listener kToplevel = {
    [](void* data, xdg_toplevel*, std::int32_t width, std::int32_t height, wl_array*) {
        auto* w = static_cast<Window*>(data);
        w->width = width;
        w->height = height;
    },
    [](void*, xdg_toplevel*) {},
    [](void*, xdg_toplevel*, std::int32_t, std::int32_t) {},
    [](void*, xdg_toplevel*, wl_array*) {},
};

bool Paint(const Globals& g, Window& w, std::uint32_t rgb) {
    const std::int32_t width = w.width > 0 ? w.width : 400;
    const std::int32_t height = w.height > 0 ? w.height : 300;
    const std::size_t bytes =
        static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    const int fd = memfd_create("window", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(bytes)) != 0)
        return false;
    void* data = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (data == MAP_FAILED)
        return false;
    std::fill_n(static_cast<std::uint32_t*>(data), bytes / 4, 0xFF000000u | rgb);
    munmap(data, bytes);
    wl_shm_pool* pool = wl_shm_create_pool(g.shm, fd, static_cast<std::int32_t>(bytes));
    wl_buffer* buffer =
        wl_shm_pool_create_buffer(pool, 0, width, height, width * 4, WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    wl_surface_attach(w.surface, buffer, 0, 0);
    wl_surface_damage(w.surface, 0, 0, width, height);
    wl_surface_commit(w.surface);
    w.paintedWidth = width;
    w.paintedHeight = height;
    return true;
}

// Painted at the size the compositor asks for: a tiling one asks again once
// the window is mapped.
bool OpenWindow(wl_display* display, const Globals& g, Window& w, std::uint32_t rgb) {
    w.surface = wl_compositor_create_surface(g.compositor);
    // The seat has a keyboard by now: the helper's own virtual one.
    w.keyboard = wl_seat_get_keyboard(g.seat);
    wl_keyboard_add_listener(w.keyboard, &kKeyboard, &w);
    w.xdg = xdg_wm_base_get_xdg_surface(g.wmBase, w.surface);
    xdg_surface_add_listener(w.xdg, &kXdgSurface, &w);
    w.toplevel = xdg_surface_get_toplevel(w.xdg);
    xdg_toplevel_add_listener(w.toplevel, &kToplevel, &w);
    xdg_toplevel_set_title(w.toplevel, "ordinary window");
    wl_surface_commit(w.surface);
    for (int round = 0; round < 10; ++round) {
        while (!w.configured)
            if (wl_display_dispatch(display) < 0)
                return false;
        w.configured = false;
        if (!Paint(g, w, rgb) || wl_display_roundtrip(display) < 0)
            return false;
        if (!w.configured && (w.width <= 0 || w.width == w.paintedWidth) &&
            (w.height <= 0 || w.height == w.paintedHeight))
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s WIDTH HEIGHT\n", argv[0]);
        return 2;
    }
    auto width = static_cast<std::uint32_t>(std::strtoul(argv[1], nullptr, 10));
    auto height = static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10));
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::puts("error: no Wayland display");
        return 1;
    }
    Globals g;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistry, &g);
    wl_display_roundtrip(display);
    if (!g.compositor || !g.shm || !g.wmBase || !g.seat || !g.pointers || !g.keyboards) {
        std::puts("error: the compositor lacks a global the helper needs");
        return 1;
    }
    zwlr_virtual_pointer_v1* pointer =
        zwlr_virtual_pointer_manager_v1_create_virtual_pointer(g.pointers, g.seat);
    zwp_virtual_keyboard_v1* keyboard =
        zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(g.keyboards, g.seat);
    if (!SendKeymap(keyboard)) {
        std::puts("error: no keymap");
        return 1;
    }
    xdg_wm_base_add_listener(g.wmBase, &kWmBase, nullptr);
    wl_display_roundtrip(display);
    std::puts("ok");
    std::fflush(stdout);

    Window window;
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string command;
        in >> command;
        if (command == "move") {
            std::uint32_t x = 0, y = 0;
            in >> x >> y;
            zwlr_virtual_pointer_v1_motion_absolute(pointer, Now(), x, y, width, height);
            zwlr_virtual_pointer_v1_frame(pointer);
        } else if (command == "down" || command == "up") {
            zwlr_virtual_pointer_v1_button(pointer, Now(), kBtnLeft,
                                           command == "down" ? WL_POINTER_BUTTON_STATE_PRESSED
                                                             : WL_POINTER_BUTTON_STATE_RELEASED);
            zwlr_virtual_pointer_v1_frame(pointer);
        } else if (command == "key") {
            std::uint32_t code = 0;
            in >> code;
            zwp_virtual_keyboard_v1_key(keyboard, Now(), code, WL_KEYBOARD_KEY_STATE_PRESSED);
            zwp_virtual_keyboard_v1_key(keyboard, Now(), code, WL_KEYBOARD_KEY_STATE_RELEASED);
        } else if (command == "keys" || command == "focus") {
            if (wl_display_roundtrip(display) < 0) {
                std::puts("error: the compositor closed the connection");
                return 1;
            }
            if (command == "keys")
                std::printf("keys%s\n", window.keys.c_str());
            else
                std::printf("focus %s\n", window.focused ? "yes" : "no");
            std::fflush(stdout);
            continue;
        } else if (command == "extent") {
            in >> width >> height;
        } else if (command == "window") {
            std::string hex;
            in >> hex;
            if (window.surface ||
                !OpenWindow(display, g, window,
                            static_cast<std::uint32_t>(std::stoul(hex, nullptr, 16)))) {
                std::puts("error: no window");
                std::fflush(stdout);
                continue;
            }
        } else {
            std::printf("error: unknown command %s\n", command.c_str());
            std::fflush(stdout);
            continue;
        }
        if (wl_display_roundtrip(display) < 0) {
            std::puts("error: the compositor closed the connection");
            return 1;
        }
        std::puts("ok");
        std::fflush(stdout);
    }
    zwp_virtual_keyboard_v1_destroy(keyboard);
    zwlr_virtual_pointer_v1_destroy(pointer);
    wl_display_roundtrip(display);
    wl_display_disconnect(display);
    return 0;
}
