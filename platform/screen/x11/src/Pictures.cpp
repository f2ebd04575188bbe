#include "Pictures.h"

#include <cstring>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <win32/User.h>

#include "Connection.h"
#include "Damage.h"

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

RECT Whole(const XImage* image) {
    return RECT{0, 0, image->width, image->height};
}

void Send(Connection& c, XWin& w, const RECT& r) {
    XImage* image = w.image.image;
    const auto width = static_cast<unsigned>(r.right - r.left);
    const auto height = static_cast<unsigned>(r.bottom - r.top);
    if (w.image.shared) {
        // Completion tells when the segment may be written again.
        XShmPutImage(c.dpy, w.xid, w.gc, image, r.left, r.top, r.left, r.top, width, height, True);
        w.image.inFlight = true;
        w.image.sentAt = std::chrono::steady_clock::now();
    } else {
        XPutImage(c.dpy, w.xid, w.gc, image, r.left, r.top, r.left, r.top, width, height);
    }
}

} // namespace

void KeepDamage(XWin& w, const win32::WindowPictureView& picture) {
    if (picture.damageKnown)
        UnionRect(&w.image.damage, &w.image.damage, &picture.damage);
}

bool PutInFlight(XWin& w) {
    // A put that failed (its window went meanwhile) is never completed: after
    // a while the segment is taken as free again.
    if (w.image.inFlight &&
        std::chrono::steady_clock::now() - w.image.sentAt < std::chrono::seconds(2)) {
        w.image.stale = true;
        return true;
    }
    w.image.inFlight = false;
    return false;
}

// What a put sends:
//
//   the image       made anew (first picture, new size)      all of it
//   the window      exposed in flight, compositor switched   all of it
//   the picture     made another way (alpha, blend, layout)  all of it
//   the last put    sent all for one of the above             all of it
//   the last picture not kept, and needed (the put after a    all of it
//                   new way)
//   a picture with damage                                    the damage since the
//                                                            last band written
//   otherwise                                                the rectangle that
//                                                            differs from the last
//
// While a shared put is in flight nothing is written (PutInFlight): the image
// stays what the server reads, and the damage taken meanwhile is kept beside
// it (KeepDamage), so that the band written next covers every change since
// what the image holds.
// The put after a whole one also sends all: a compositor can lose
// the damage of a put that comes close behind another (mutter does, now and
// then, while a window fades in), and only a whole put repairs what it shows.
Staged StagePicture(Connection& c, XWin& w, const win32::WindowPictureView& picture,
                    const std::uint32_t* under, bool alpha) {
    const int width = picture.width, height = picture.height;
    KeepDamage(w, picture);
    if (!w.gc || !w.converter || width <= 0 || height <= 0 || !picture.pixels)
        return Staged{};
    if (!EnsureImage(c, w, width, height))
        return Staged{};
    Image& im = w.image;
    XImage* image = im.image;
    const bool surface = w.kind == Kind::Surface;
    Image::Way way;
    way.alpha = surface ? 255 : picture.constantAlpha;
    way.opaque = surface || !picture.perPixelAlpha;
    way.blended = under != nullptr;
    way.asIs = CopiesAsIs(w.converter->Format(), way.alpha, way.opaque, way.blended) &&
               image->bits_per_pixel == 32 &&
               image->bytes_per_line >= static_cast<int>(sizeof(std::uint32_t)) * width;

    const std::size_t n = static_cast<std::size_t>(width);
    const RECT all = Whole(image);
    const bool anew = !im.synced || way != im.way;
    const bool tracked = picture.damageKnown;
    // The last picture is read to find the band (no damage) or to tell
    // whether alpha changed in it.
    const bool needLast = !tracked || alpha;
    const bool lastKept = way.asIs || im.source.size() == n * height;
    const bool whole = anew || im.wholeAgain || (needLast && !lastKept);
    im.wholeAgain = anew;
    // The last picture, as the image holds it or as kept beside it.
    const void* last = im.way.asIs ? static_cast<const void*>(image->data) : im.source.data();
    const std::size_t lastStride =
        im.way.asIs ? static_cast<std::size_t>(image->bytes_per_line) : n * 4;
    Staged staged;
    if (whole)
        staged.band = all;
    else if (tracked)
        IntersectRect(&staged.band, &im.damage, &all);
    else
        staged.band = ChangedRect(last, lastStride, picture.pixels, width, height);
    staged.alphaChanged =
        alpha && (whole || AlphaChanged(last, lastStride, picture.pixels, width, staged.band));
    im.damage = RECT{};
    if (IsRectEmpty(&staged.band))
        return staged;

    const RECT& r = staged.band;
    const std::size_t count = static_cast<std::size_t>(r.right - r.left);
    const std::size_t bytesPerPixel = static_cast<std::size_t>(image->bits_per_pixel) / 8;
    for (int y = r.top; y < r.bottom; ++y) {
        const std::size_t at = static_cast<std::size_t>(y) * n + static_cast<std::size_t>(r.left);
        char* dst = image->data + static_cast<std::ptrdiff_t>(y) * image->bytes_per_line +
                    static_cast<std::ptrdiff_t>(static_cast<std::size_t>(r.left) * bytesPerPixel);
        if (way.asIs)
            std::memcpy(dst, picture.pixels + at, count * 4);
        else
            w.converter->ConvertRow(picture.pixels + at, count, way.alpha, way.opaque, dst,
                                    under ? under + at : nullptr);
    }
    // No copy while the way keeps changing (a fade): the next put is whole
    // anyway.
    if (way.asIs || anew || !needLast) {
        std::vector<std::uint32_t>().swap(im.source);
    } else if (!lastKept) {
        im.source.assign(picture.pixels, picture.pixels + n * height);
    } else {
        for (int y = r.top; y < r.bottom; ++y) {
            const std::size_t at =
                static_cast<std::size_t>(y) * n + static_cast<std::size_t>(r.left);
            std::memcpy(im.source.data() + at, picture.pixels + at, count * 4);
        }
    }
    im.way = way;
    im.synced = true;
    return staged;
}

void SendPicture(Connection& c, XWin& w, const RECT& band) {
    if (w.image.image && !IsRectEmpty(&band))
        Send(c, w, band);
}

void RepaintPicture(Connection& c, XWin& w) {
    if (!w.gc || !w.image.image)
        return;
    if (w.image.inFlight) {
        // The put in flight may hold only a band.
        w.image.stale = true;
        w.image.synced = false;
        return;
    }
    Send(c, w, Whole(w.image.image));
}

void ForgetShown(XWin& w) {
    w.image.synced = false;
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
