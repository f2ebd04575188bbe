#pragma once

// Headless sway of a test's own, run as an unprivileged user (sway refuses
// root) with a private runtime directory and a config of its own; it and
// the processes a test starts on it are ../Child.h's children.

#include "../Child.h"
#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace wltest {

using desktop::Child;
using desktop::Clock;
using desktop::PollUntil;
using desktop::SpawnOptions;

// Headless sway on one 1024 × 768 output with a solid background.
class Sway {
public:
    static constexpr int kWidth = 1024;
    static constexpr int kHeight = 768;
    static constexpr std::uint32_t kBackground = 0x336699;

    Sway() = default;
    Sway(const Sway&) = delete;
    Sway& operator=(const Sway&) = delete;
    ~Sway() {
        m_sway.Stop();
        if (!m_dir.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(m_dir, ignored);
        }
    }

    // True once sway listens; `extraConfig` is added to its config.
    bool Start(const std::string& extraConfig = {}) {
        return Launch("output HEADLESS-1 resolution " + std::to_string(kWidth) + "x" +
                          std::to_string(kHeight) + " position 0 0\n" + extraConfig,
                      {"WLR_BACKENDS=headless", "WAYLAND_DISPLAY"});
    }

    // Sway running in a window of `host` for each output (WL-1 first, at
    // kWidth × kHeight, as is each output `create_output` adds): closing
    // such a window takes its output away, as unplugging a monitor does.
    // (sway 1.7 can neither switch a headless output off nor unplug it.)
    // `host` floats them at that size once started with HostConfig().
    bool StartNested(const Sway& host) {
        return Launch("output * resolution " + std::to_string(kWidth) + "x" +
                          std::to_string(kHeight) + "\n",
                      {"WLR_BACKENDS=wayland", "WAYLAND_DISPLAY=" + host.Socket()});
    }
    static std::string HostConfig() { return "for_window [app_id=\"wlroots\"] floating enable"; }

    // Takes output `name` of a sway nested in this one away.
    bool Unplug(const std::string& name) const {
        Child msg =
            Child::Spawn({"swaymsg", "[title=\"wlroots - " + name + "\"] kill"}, {.env = Env()});
        return msg.WaitExit(std::chrono::seconds(10)) == 0;
    }

private:
    bool Launch(const std::string& extraConfig, const std::vector<std::string>& backend) {
        char tmpl[] = "/tmp/tarvik-sway-XXXXXX";
        if (!::mkdtemp(tmpl))
            return false;
        m_dir = tmpl;
        m_runtime = m_dir + "/run";
        ::mkdir(m_runtime.c_str(), 0700);
        const std::string config = m_dir + "/config";
        {
            std::ofstream out(config);
            out << "output * bg #336699 solid_color\n"
                << "default_border none\n"
                << "default_floating_border none\n"
                << "focus_follows_mouse no\n"
                << "xwayland disable\n"
                << extraConfig << "\n";
        }
        ::chmod(m_dir.c_str(), 0755);
        ::chmod(config.c_str(), 0644);
        std::vector<std::string> argv{"sway", "--config", config};
        if (::geteuid() == 0) {
            // Root runs it as nobody, in a runtime directory of nobody's.
            const passwd* nobody = ::getpwnam("nobody");
            if (!nobody || ::chown(m_runtime.c_str(), nobody->pw_uid, nobody->pw_gid) != 0)
                return false;
            argv.insert(argv.begin(),
                        {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"});
        }
        std::vector<std::string> env{
            "XDG_RUNTIME_DIR=" + m_runtime, "HOME=" + m_dir, "WLR_LIBINPUT_NO_DEVICES=1",
            "WLR_RENDERER=pixman",          "DISPLAY",       "SWAYSOCK"};
        env.insert(env.end(), backend.begin(), backend.end());
        m_sway = Child::Spawn(argv, SpawnOptions{env, {}, m_dir + "/sway.log"});
        return PollUntil([&] {
            if (!m_sway.Running())
                return false;
            for (const auto& e : std::filesystem::directory_iterator(m_runtime)) {
                const std::string name = e.path().filename().string();
                if (name.rfind("wayland-", 0) == 0 && e.is_socket())
                    m_display = name;
                else if (name.rfind("sway-ipc.", 0) == 0 && e.is_socket())
                    m_ipc = e.path().string();
            }
            return !m_display.empty() && !m_ipc.empty();
        });
    }

public:
    bool Running() { return m_sway.Running(); }
    // Ends it, as a crash of the compositor would end it for its clients.
    void Kill() {
        m_sway.Signal(SIGKILL);
        m_sway.WaitExit(std::chrono::seconds(10));
    }

    // What a client of this sway needs (and no X display).
    std::vector<std::string> Env() const {
        return {"XDG_RUNTIME_DIR=" + m_runtime, "WAYLAND_DISPLAY=" + m_display, "SWAYSOCK=" + m_ipc,
                "DISPLAY"};
    }
    const std::string& Dir() const { return m_dir; }

    // Each node of app id "tarvik" in sway's tree (the gadget's windows);
    // none when swaymsg does not answer.
    void ForEachTarvikNode(const std::function<void(const nlohmann::json&)>& visit) const {
        const std::string out = m_dir + "/tree.json";
        Child msg =
            Child::Spawn({"swaymsg", "-r", "-t", "get_tree"}, {.env = Env(), .output = out});
        if (msg.WaitExit(std::chrono::seconds(10)) != 0)
            return;
        std::ifstream in(out);
        const auto tree = nlohmann::json::parse(in, nullptr, false);
        std::function<void(const nlohmann::json&)> walk = [&](const nlohmann::json& node) {
            if (node.value("app_id", nlohmann::json()).is_string() && node["app_id"] == "tarvik")
                visit(node);
            for (const char* key : {"nodes", "floating_nodes"})
                if (node.contains(key))
                    for (const auto& child : node[key])
                        walk(child);
        };
        if (!tree.is_discarded())
            walk(tree);
    }
    // The display's socket, as an absolute path a client can connect to.
    std::string Socket() const { return m_runtime + "/" + m_display; }
    std::string Log() const {
        std::ifstream in(m_dir + "/sway.log");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    Child m_sway;
    std::string m_dir;
    std::string m_runtime;
    std::string m_display;
    std::string m_ipc;
};

} // namespace wltest
