#include "Internal.h"
#include "WindowTable.h"

#include <atomic>
#include <mutex>

namespace win32 {
namespace {
std::atomic<ScreenBackend*> g_screen{nullptr};
// Kept beside the screen so that a thread can tell whether it owns the
// screen without calling into it.
std::atomic<DWORD> g_screenThread{0};
} // namespace

void InstallScreen(ScreenBackend* screen) {
    g_screenThread.store(screen ? screen->EventThread() : 0);
    g_screen.store(screen);
}
ScreenBackend* InstalledScreen() {
    return g_screen.load();
}

ScreenBackend* detail::ScreenOwnedBy(DWORD thread) {
    return thread != 0 && g_screenThread.load() == thread ? g_screen.load() : nullptr;
}

std::vector<HWND> TopLevelWindowsBottomUp() {
    return detail::Windows().WithTable(
        [](detail::LockedWindows& table) { return table.BottomUp(); });
}

bool DropWindowSurface(HWND hwnd) {
    bool dropped = false;
    detail::Windows().WithWindow(hwnd, [&](detail::Window& w) {
        if (w.parent)
            return;
        w.surfaceDropped = true;
        detail::ResizeSurface(w, 0, 0);
        dropped = true;
    });
    return dropped;
}

bool ReadWindowPicture(HWND hwnd, PictureDamage damage, PictureReader read, void* context) {
    WindowPictureView view;
    bool layeredPicture = false;
    std::shared_ptr<detail::Surface> surface;
    const bool found =
        detail::Windows().WithWindow(hwnd, [&](detail::Window& w, detail::LockedWindows& table) {
            const POINT origin = table.ScreenOrigin(w);
            view.rect = RECT{origin.x, origin.y, origin.x + (w.rect.right - w.rect.left),
                             origin.y + (w.rect.bottom - w.rect.top)};
            view.visible = table.IsReallyVisible(w) && !w.destroying;
            const bool layered = (w.exStyle & WS_EX_LAYERED) != 0;
            layeredPicture = layered && w.layeredPicture;
            if (layeredPicture) {
                view.perPixelAlpha = true;
                view.constantAlpha = w.pictureAlpha;
            } else {
                if (layered && !w.layeredAttributes)
                    view.visible = false; // layered, but given nothing to show yet
                view.constantAlpha = layered ? w.layeredAlpha : 255;
            }
            surface = layeredPicture ? w.picture : w.surface;
        });
    if (!found)
        return false;
    // The read holds the surface alone: lookups of windows go on meanwhile.
    std::lock_guard lock(surface->mutex);
    view.width = surface->width;
    view.height = surface->height;
    if (view.width > 0 && view.height > 0 &&
        surface->pixels.size() >= static_cast<std::size_t>(view.width) * view.height)
        view.pixels = surface->pixels.data();
    view.damageKnown = layeredPicture;
    if (layeredPicture) {
        view.damage = surface->damage;
        if (damage == PictureDamage::Take)
            surface->damage = RECT{};
    }
    read(context, view);
    return true;
}

bool GetWindowPicture(HWND hwnd, WindowPicture& picture) {
    // The caller's pixel buffer is kept, so that a screen asking again and
    // again for the same window copies into memory it already has.
    std::vector<std::uint32_t> buffer = std::move(picture.pixels);
    picture = WindowPicture{};
    const bool found =
        ReadWindowPicture(hwnd, PictureDamage::Keep, [&](const WindowPictureView& view) {
            static_cast<WindowPictureInfo&>(picture) = view;
            if (view.pixels)
                buffer.assign(view.pixels,
                              view.pixels + static_cast<std::size_t>(view.width) * view.height);
            else
                buffer.clear();
        });
    picture.pixels = std::move(buffer);
    return found;
}

bool GetWindowPictureInfo(HWND hwnd, WindowPictureInfo& info) {
    return ReadWindowPicture(hwnd, PictureDamage::Keep,
                             [&](const WindowPictureView& view) { info = view; });
}

} // namespace win32
