#include "Pictures.h"

#include <algorithm>
#include <sys/ipc.h>
#include <sys/shm.h>

#include "Connection.h"

namespace screen::x11 {
namespace {

Visual* VisualOf(const Connection& c, const XWin& w) {
    return w.kind == Kind::Picture ? c.argbVisual : c.defaultVisual;
}
unsigned DepthOf(const Connection& c, const XWin& w) {
    return static_cast<unsigned>(w.kind == Kind::Picture ? 32 : c.defaultDepth);
}

bool MakeShared(Connection& c, XWin& w, int width, int height) {
    Image& im = w.image;
    XImage* image = XShmCreateImage(c.dpy, VisualOf(c, w), DepthOf(c, w), ZPixmap, nullptr, &im.shm,
                                    static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (!image)
        return false;
    im.shm.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(image->bytes_per_line) * height,
                          IPC_CREAT | 0600);
    if (im.shm.shmid < 0) {
        XDestroyImage(image);
        return false;
    }
    im.shm.shmaddr = static_cast<char*>(shmat(im.shm.shmid, nullptr, 0));
    // Freed by the system once both sides have detached.
    shmctl(im.shm.shmid, IPC_RMID, nullptr);
    if (im.shm.shmaddr == reinterpret_cast<char*>(-1)) {
        XDestroyImage(image);
        im.shm = XShmSegmentInfo{};
        return false;
    }
    im.shm.readOnly = True;
    image->data = im.shm.shmaddr;
    if (!XShmAttach(c.dpy, &im.shm)) {
        image->data = nullptr;
        XDestroyImage(image);
        shmdt(im.shm.shmaddr);
        im.shm = XShmSegmentInfo{};
        return false;
    }
    im.image = image;
    im.shared = true;
    return true;
}

bool MakePlain(Connection& c, XWin& w, int width, int height) {
    Image& im = w.image;
    XImage* image =
        XCreateImage(c.dpy, VisualOf(c, w), DepthOf(c, w), ZPixmap, 0, nullptr,
                     static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
    if (!image)
        return false;
    im.plain.assign(static_cast<std::size_t>(image->bytes_per_line) * height, 0);
    image->data = im.plain.data();
    im.image = image;
    im.shared = false;
    return true;
}

// An image of the picture's size, made anew when the size changes.
bool EnsureImage(Connection& c, XWin& w, int width, int height) {
    if (w.image.image && w.image.image->width == width && w.image.image->height == height)
        return true;
    FreeImage(c, w.image);
    return (c.haveShm && MakeShared(c, w, width, height)) || MakePlain(c, w, width, height);
}

void Send(Connection& c, XWin& w) {
    XImage* image = w.image.image;
    const auto width = static_cast<unsigned>(image->width);
    const auto height = static_cast<unsigned>(image->height);
    if (w.image.shared) {
        // Completion tells when the segment may be written again.
        XShmPutImage(c.dpy, w.xid, w.gc, image, 0, 0, 0, 0, width, height, True);
        w.image.inFlight = true;
        w.image.sentAt = std::chrono::steady_clock::now();
    } else {
        XPutImage(c.dpy, w.xid, w.gc, image, 0, 0, 0, 0, width, height);
    }
}

} // namespace

bool PutPicture(Connection& c, XWin& w, const win32::WindowPicture& picture,
                const std::uint32_t* under) {
    if (!w.gc || !w.converter || picture.width <= 0 || picture.height <= 0)
        return true;
    // A put that failed (its window went meanwhile) is never completed: after
    // a while the segment is taken as free again.
    if (w.image.inFlight &&
        std::chrono::steady_clock::now() - w.image.sentAt < std::chrono::seconds(2)) {
        w.image.stale = true;
        return false;
    }
    w.image.inFlight = false;
    if (!EnsureImage(c, w, picture.width, picture.height))
        return true;
    const bool surface = w.kind == Kind::Surface;
    const std::uint8_t alpha = surface ? 255 : picture.constantAlpha;
    const bool opaque = surface || !picture.perPixelAlpha;
    XImage* image = w.image.image;
    const std::size_t n = static_cast<std::size_t>(picture.width);
    for (int y = 0; y < picture.height; ++y) {
        const std::size_t at = static_cast<std::size_t>(y) * n;
        if (at + n > picture.pixels.size())
            break;
        w.converter->ConvertRow(picture.pixels.data() + at, n, alpha, opaque,
                                image->data +
                                    static_cast<std::ptrdiff_t>(y) * image->bytes_per_line,
                                under ? under + at : nullptr);
    }
    Send(c, w);
    return true;
}

void RepaintPicture(Connection& c, XWin& w) {
    if (!w.gc || !w.image.image)
        return;
    if (w.image.inFlight) {
        w.image.stale = true;
        return;
    }
    Send(c, w);
}

bool PutCompleted(XWin& w) {
    w.image.inFlight = false;
    const bool stale = w.image.stale;
    w.image.stale = false;
    return stale;
}

void FreeImage(Connection& c, Image& im) {
    if (!im.image)
        return;
    // The server handles requests in order: it has read the last put before
    // the detach, and its own attachment keeps the segment alive until then.
    if (im.shared) {
        XShmDetach(c.dpy, &im.shm);
        shmdt(im.shm.shmaddr);
    }
    im.image->data = nullptr; // ours, not Xlib's
    XDestroyImage(im.image);
    im = Image{};
}

} // namespace screen::x11
