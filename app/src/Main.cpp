// The gadget on the real desktop: the screen of the user's session, then the
// application object. It takes no command line.
//
// The screen: natively on a Wayland compositor with the layer shell, else
// the X11 screen of $DISPLAY (on GNOME that is Xwayland), silently.
// TARVIK_SCREEN=wayland or x11 forces one.
//
// All its threads run on one processor, set before any of them starts.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mfc/WinApp.h>
#include <screen/WaylandScreen.h>
#include <screen/X11Screen.h>
#include <string>
#include <sysread/OneProcessor.h>

namespace {

int Fail(const std::string& why) {
    std::fprintf(stderr, "Tarvik: %s\n", why.c_str());
    return 1;
}

} // namespace

int main() {
    static_cast<void>(sysread::KeepToOneProcessor());
    const char* forced = std::getenv("TARVIK_SCREEN");
    const std::string choice = forced ? forced : "";
    if (!choice.empty() && choice != "wayland" && choice != "x11")
        return Fail("TARVIK_SCREEN must be \"wayland\" or \"x11\", not \"" + choice + "\"");
    std::string error;
    std::unique_ptr<win32::ScreenBackend> screen;
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (choice == "wayland" || (choice.empty() && wayland && *wayland)) {
        screen = screen::WaylandScreen::Open(nullptr, &error);
        if (!screen && choice == "wayland")
            return Fail(error);
    }
    if (!screen) {
        screen = screen::X11Screen::Open(nullptr, &error);
        if (!screen)
            return Fail(error);
    }
    const int status = AfxWinMain();
    // Collector threads that have not finished yet still wait through the
    // layer, which asks the installed screen for its thread: the screen goes
    // with the process, not before it.
    static_cast<void>(screen.release());
    return status;
}
