#pragma once

// A Wayland display of a test's own that offers only the globals it is told
// to (and nothing behind them): enough for a client to connect, look at the
// registry and decide. It runs on a thread of its own until destroyed.

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>
#include <wayland-server.h>

namespace wltest {

class FakeCompositor {
public:
    // `globals`: the interfaces offered, each at the version given.
    struct Global {
        const wl_interface* interface;
        int version;
    };

    explicit FakeCompositor(const std::vector<Global>& globals) {
        char tmpl[] = "/tmp/tarvik-fakewl-XXXXXX";
        if (!::mkdtemp(tmpl))
            return;
        m_dir = tmpl;
        m_display = wl_display_create();
        for (const Global& g : globals)
            wl_global_create(m_display, g.interface, g.version,
                             const_cast<wl_interface*>(g.interface), Bind);
        wl_display_add_client_created_listener(m_display, &m_clientCreated);
        m_clientCreated.notify = [](wl_listener* listener, void*) {
            FakeCompositor* self = wl_container_of(listener, self, m_clientCreated);
            self->m_clients.fetch_add(1);
        };
        m_socket = m_dir + "/wayland-fake";
        // The socket is made where the runtime directory says.
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        const std::string saved = old ? old : "";
        ::setenv("XDG_RUNTIME_DIR", m_dir.c_str(), 1);
        const bool ok = wl_display_add_socket(m_display, "wayland-fake") == 0;
        if (old)
            ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
        if (!ok)
            return;
        m_thread = std::thread([this] {
            wl_event_loop* loop = wl_display_get_event_loop(m_display);
            while (!m_stop.load()) {
                wl_event_loop_dispatch(loop, 20);
                wl_display_flush_clients(m_display);
            }
        });
    }

    ~FakeCompositor() {
        m_stop.store(true);
        if (m_thread.joinable())
            m_thread.join();
        if (m_display) {
            // A client whose hang-up the loop had not read yet is still here.
            wl_display_destroy_clients(m_display);
            wl_display_destroy(m_display);
        }
        if (!m_dir.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(m_dir, ignored);
        }
    }

    FakeCompositor(const FakeCompositor&) = delete;
    FakeCompositor& operator=(const FakeCompositor&) = delete;

    bool Running() const { return m_thread.joinable(); }
    // What WAYLAND_DISPLAY names it by: an absolute path.
    const std::string& Socket() const { return m_socket; }
    int Clients() const { return m_clients.load(); }

private:
    // An object that takes every request and does nothing: only the
    // registry's answer matters.
    static void Bind(wl_client* client, void* data, std::uint32_t version, std::uint32_t id) {
        wl_resource* resource = wl_resource_create(client, static_cast<const wl_interface*>(data),
                                                   static_cast<int>(version), id);
        if (resource)
            wl_resource_set_dispatcher(resource, Ignore, nullptr, nullptr, nullptr);
    }
    static int Ignore(const void*, void*, std::uint32_t, const wl_message*, wl_argument*) {
        return 0;
    }

    std::string m_dir;
    std::string m_socket;
    wl_display* m_display = nullptr;
    wl_listener m_clientCreated{};
    std::atomic<int> m_clients{0};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace wltest
