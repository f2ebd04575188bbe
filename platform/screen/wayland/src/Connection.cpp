// The registry's globals, bound as they come, and the connection: flushed
// and read without blocking; losing it ends the process.

#include "ScreenImpl.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include <poll.h>

namespace screen {

namespace {

using Impl = WaylandScreen::Impl;

void Global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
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
        impl->subcompositor = static_cast<wl_subcompositor*>(bind(&wl_subcompositor_interface, 1));
    } else if (what == wl_shm_interface.name && !impl->shm) {
        impl->shm = static_cast<wl_shm*>(bind(&wl_shm_interface, 1));
    } else if (what == wl_seat_interface.name && !impl->seat) {
        impl->seat = static_cast<wl_seat*>(bind(&wl_seat_interface, 5));
        wl_seat_add_listener(impl->seat, &Impl::kSeatListener, impl);
    } else if (what == zwlr_layer_shell_v1_interface.name && !impl->layerShell) {
        impl->layerShellVersion = std::min<std::uint32_t>(version, 4);
        impl->layerShell =
            static_cast<zwlr_layer_shell_v1*>(bind(&zwlr_layer_shell_v1_interface, 4));
    } else if (what == xdg_wm_base_interface.name && !impl->wmBase) {
        impl->wmBase = static_cast<xdg_wm_base*>(bind(&xdg_wm_base_interface, 1));
        xdg_wm_base_add_listener(impl->wmBase, &Impl::kWmBaseListener, impl);
    } else if (what == wl_output_interface.name) {
        auto o = std::make_unique<Output>();
        o->name = name;
        o->output = static_cast<wl_output*>(bind(&wl_output_interface, 1));
        wl_output_add_listener(o->output, &Impl::kOutputListener, o.get());
        impl->outputs[name] = std::move(o);
        for (HWND hwnd : impl->homeless)
            impl->changes.Resync(hwnd);
        impl->homeless.clear();
    }
}
void GlobalRemove(void* data, wl_registry*, std::uint32_t name) {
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

} // namespace

const wl_registry_listener WaylandScreen::Impl::kRegistryListener = {Global, GlobalRemove};

// A lost connection leaves nothing to show the gadget on.
void WaylandScreen::Impl::Lost() {
    const wl_interface* iface = nullptr;
    std::uint32_t id = 0;
    if (wl_display_get_error(display) == EPROTO) {
        // Ours to fix: name what the compositor refused.
        const std::uint32_t code = wl_display_get_protocol_error(display, &iface, &id);
        std::fprintf(stderr, "Tarvik: the Wayland compositor refused a request (%s %u, error %u)\n",
                     iface ? iface->name : "?", id, code);
    } else {
        std::fprintf(stderr, "Tarvik: the connection to the Wayland compositor was lost\n");
    }
    std::fflush(nullptr);
    std::_Exit(1);
}

void WaylandScreen::Impl::Flush() {
    while (wl_display_flush(display) < 0) {
        if (errno != EAGAIN)
            Lost();
        pollfd p{wl_display_get_fd(display), POLLOUT, 0};
        ::poll(&p, 1, -1);
    }
}

void WaylandScreen::Impl::ReadEvents() {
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

WaylandScreen::Impl::~Impl() {
    EndHandback();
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

} // namespace screen
