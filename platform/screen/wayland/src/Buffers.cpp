// Pictures into wl_shm buffers: two a surface, and a picture goes out only
// when the last frame is done and a buffer is free.

#include "ScreenImpl.h"

#include "Keys.h"

#include <algorithm>
#include <raster/VisualFormat.h>
#include <win32/Gdi.h>

#include <sys/mman.h>
#include <unistd.h>

namespace screen {

namespace {

// What a compositor expects of ARGB8888: premultiplied, with the constant
// alpha multiplied in; opaque for a toplevel; nothing for an input sink.
void ConvertPicture(const win32::WindowPictureView& picture, Kind kind, bool sink,
                    std::uint32_t* out, std::size_t n) {
    static const raster::PixelConverter argb(raster::kArgb32);
    const std::size_t pixels =
        picture.pixels ? static_cast<std::size_t>(picture.width) * picture.height : 0;
    const std::size_t have = sink ? 0 : std::min(n, pixels);
    if (kind == Kind::Toplevel)
        argb.ConvertRow(picture.pixels, have, 255, true, out);
    else
        argb.ConvertRow(picture.pixels, have, picture.constantAlpha, !picture.perPixelAlpha, out);
    std::fill(out + have, out + n, 0u);
}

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

// A picture that found both buffers taken goes out with the first back.
void BufferReleased(void* data, wl_buffer*) {
    auto* b = static_cast<Buffer*>(data);
    b->busy = false;
    if (Surf* s = b->surf; s && s->dirty && !s->frame)
        s->impl->Push(*s);
}
constexpr wl_buffer_listener kBufferListener = {BufferReleased};

void FrameDone(void* data, wl_callback* callback, std::uint32_t) {
    auto* s = static_cast<Surf*>(data);
    wl_callback_destroy(callback);
    s->frame = nullptr;
    if (s->dirty)
        s->impl->Push(*s);
}
constexpr wl_callback_listener kFrameListener = {FrameDone};

} // namespace

void Buffer::Free() {
    if (buffer)
        wl_buffer_destroy(buffer);
    if (data)
        munmap(data, bytes);
    Surf* owner = surf;
    *this = Buffer{};
    surf = owner;
}

// The latest picture of `s`, unless the compositor has not taken the
// last one yet: then it waits for the frame callback or a free buffer.
void WaylandScreen::Impl::Push(Surf& s) {
    if (!s.configured || s.frame) {
        s.dirty = true;
        return;
    }
    // Converted straight from the layer's pixels, under the picture's lock.
    // Each of the two buffers was last written two pictures ago, so the
    // layer's damage is not used: the rows sent are found by comparing.
    int pick = -1;
    bool made = false;
    win32::ReadWindowPicture(
        s.hwnd, win32::PictureDamage::Keep, [&](const win32::WindowPictureView& picture) {
            if (picture.width <= 0 || picture.height <= 0)
                return;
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
            made = true;
        });
    if (!made)
        return;
    Buffer& b = s.buffers[pick];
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

} // namespace screen
