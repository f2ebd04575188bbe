// The seat: pointer and keyboard events into the layer's neutral input.
// During a drag the compositor keeps measuring from where the surface was
// at the press (Keys.h).

#include "ScreenImpl.h"

#include "Keys.h"

#include <cstring>
#include <win32/Gdi.h>

#include <sys/mman.h>
#include <unistd.h>

namespace screen {

namespace {

using Impl = WaylandScreen::Impl;

// Linux input event codes (linux/input-event-codes.h).
constexpr std::uint32_t kBtnLeft = 0x110;
constexpr std::uint32_t kBtnRight = 0x111;

void PointerEnter(void* data, wl_pointer*, std::uint32_t, wl_surface* surface, wl_fixed_t x,
                  wl_fixed_t y) {
    auto* impl = static_cast<Impl*>(data);
    impl->pointerOver = impl->HwndOf(surface);
    impl->pointerX = wl_fixed_to_double(x);
    impl->pointerY = wl_fixed_to_double(y);
    if (impl->pointerOver) {
        const POINT p = impl->PointerPoint();
        win32::InjectMouse(p.x, p.y, win32::MouseAction::Move, win32::MouseButton::NoButton);
    }
}
void PointerLeave(void* data, wl_pointer*, std::uint32_t, wl_surface*) {
    auto* impl = static_cast<Impl*>(data);
    impl->pointerOver = nullptr;
    impl->buttonsHeld = 0;
}
void PointerMotion(void* data, wl_pointer*, std::uint32_t, wl_fixed_t x, wl_fixed_t y) {
    auto* impl = static_cast<Impl*>(data);
    impl->pointerX = wl_fixed_to_double(x);
    impl->pointerY = wl_fixed_to_double(y);
    if (!impl->pointerOver)
        return;
    const POINT p = impl->PointerPoint();
    win32::InjectMouse(p.x, p.y, win32::MouseAction::Move, win32::MouseButton::NoButton);
}
void PointerButton(void* data, wl_pointer*, std::uint32_t, std::uint32_t, std::uint32_t button,
                   std::uint32_t state) {
    auto* impl = static_cast<Impl*>(data);
    const bool press = state == WL_POINTER_BUTTON_STATE_PRESSED;
    if (press) {
        if (impl->buttonsHeld++ == 0)
            if (Surf* s = impl->SurfOf(impl->pointerOver))
                impl->pressOrigin = POINT{s->rect.left, s->rect.top};
    }
    const POINT p = impl->PointerPoint();
    if (!press && impl->buttonsHeld > 0)
        --impl->buttonsHeld;
    if (!impl->pointerOver || (button != kBtnLeft && button != kBtnRight))
        return;
    win32::InjectMouse(p.x, p.y, press ? win32::MouseAction::Press : win32::MouseAction::Release,
                       button == kBtnLeft ? win32::MouseButton::Left : win32::MouseButton::Right);
}
constexpr wl_pointer_listener kPointerListener = {
    PointerEnter,
    PointerLeave,
    PointerMotion,
    PointerButton,
    [](void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {},
    [](void*, wl_pointer*) {},
    [](void*, wl_pointer*, std::uint32_t) {},
    [](void*, wl_pointer*, std::uint32_t, std::uint32_t) {},
    [](void*, wl_pointer*, std::uint32_t, std::int32_t) {},
    [](void*, wl_pointer*, std::uint32_t, std::int32_t) {},
};

void KeyboardKeymap(void* data, wl_keyboard*, std::uint32_t format, std::int32_t fd,
                    std::uint32_t size) {
    auto* impl = static_cast<Impl*>(data);
    if (format != WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1) {
        close(fd);
        return;
    }
    void* map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    if (map == MAP_FAILED)
        return;
    xkb_keymap* keymap = xkb_keymap_new_from_buffer(
        impl->xkb, static_cast<const char*>(map), strnlen(static_cast<const char*>(map), size),
        XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
    munmap(map, size);
    if (!keymap)
        return; // keys stay with the keymap there was
    xkb_state* state = xkb_state_new(keymap);
    if (!state) {
        xkb_keymap_unref(keymap);
        return;
    }
    xkb_state_unref(impl->xkbState);
    xkb_keymap_unref(impl->keymap);
    impl->keymap = keymap;
    impl->xkbState = state;
}
void KeyboardKey(void* data, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t key,
                 std::uint32_t state) {
    auto* impl = static_cast<Impl*>(data);
    if (!impl->xkbState)
        return;
    const xkb_keycode_t code = key + 8; // evdev to XKB
    const bool down = state == WL_KEYBOARD_KEY_STATE_PRESSED;
    const xkb_keysym_t sym = xkb_state_key_get_one_sym(impl->xkbState, code);
    if (const UINT vk = wl::VirtualKeyOfKeysym(sym))
        win32::InjectKey(vk, down);
    if (down)
        if (const wchar_t ch = wl::CharOfCodePoint(xkb_state_key_get_utf32(impl->xkbState, code)))
            win32::InjectChar(ch);
}
void KeyboardModifiers(void* data, wl_keyboard*, std::uint32_t, std::uint32_t depressed,
                       std::uint32_t latched, std::uint32_t locked, std::uint32_t group) {
    auto* impl = static_cast<Impl*>(data);
    if (impl->xkbState)
        xkb_state_update_mask(impl->xkbState, depressed, latched, locked, 0, 0, group);
}
constexpr wl_keyboard_listener kKeyboardListener = {
    KeyboardKeymap,
    [](void* data, wl_keyboard*, std::uint32_t, wl_surface* surface, wl_array*) {
        static_cast<Impl*>(data)->KeyboardEntered(surface);
    },
    [](void* data, wl_keyboard*, std::uint32_t, wl_surface* surface) {
        static_cast<Impl*>(data)->KeyboardLeft(surface);
    },
    KeyboardKey,
    KeyboardModifiers,
    [](void*, wl_keyboard*, std::int32_t, std::int32_t) {},
};

void SeatCapabilities(void* data, wl_seat* seat, std::uint32_t caps) {
    auto* impl = static_cast<Impl*>(data);
    const bool pointer = caps & WL_SEAT_CAPABILITY_POINTER;
    const bool keyboard = caps & WL_SEAT_CAPABILITY_KEYBOARD;
    if (pointer && !impl->pointer) {
        impl->pointer = wl_seat_get_pointer(seat);
        wl_pointer_add_listener(impl->pointer, &kPointerListener, impl);
    } else if (!pointer && impl->pointer) {
        Impl::ReleasePointer(impl->pointer);
        impl->pointer = nullptr;
        impl->pointerOver = nullptr;
        impl->buttonsHeld = 0;
    }
    if (keyboard && !impl->keyboard) {
        impl->keyboard = wl_seat_get_keyboard(seat);
        wl_keyboard_add_listener(impl->keyboard, &kKeyboardListener, impl);
    } else if (!keyboard && impl->keyboard) {
        Impl::ReleaseKeyboard(impl->keyboard);
        impl->keyboard = nullptr;
        impl->keyboardFocus = nullptr;
    }
}

} // namespace

POINT WaylandScreen::Impl::PointerPoint() {
    Surf* s = SurfOf(pointerOver);
    const POINT origin = s ? POINT{s->rect.left, s->rect.top} : POINT{0, 0};
    return wl::ScreenPointOf(origin, pressOrigin, buttonsHeld > 0, pointerX, pointerY);
}

// Seats before version 3 have no release request.
void WaylandScreen::Impl::ReleasePointer(wl_pointer* p) {
    if (wl_pointer_get_version(p) >= WL_POINTER_RELEASE_SINCE_VERSION)
        wl_pointer_release(p);
    else
        wl_pointer_destroy(p);
}
void WaylandScreen::Impl::ReleaseKeyboard(wl_keyboard* k) {
    if (wl_keyboard_get_version(k) >= WL_KEYBOARD_RELEASE_SINCE_VERSION)
        wl_keyboard_release(k);
    else
        wl_keyboard_destroy(k);
}
const wl_seat_listener WaylandScreen::Impl::kSeatListener = {
    SeatCapabilities,
    [](void*, wl_seat*, const char*) {},
};

} // namespace screen
