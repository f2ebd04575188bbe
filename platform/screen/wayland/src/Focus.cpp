// The keyboard handed back to a layer window when a box of ours that had it
// goes away. A client cannot give itself the keyboard, and a layer surface
// on the bottom layer gets it only from a click; but the layer shell has the
// compositor give it to a top-layer surface that asks for it exclusively.
// So the window goes to the top layer with an exclusive keyboard until a
// round trip shows the compositor has acted on it, and then back to the
// bottom layer, on demand, keeping the keyboard as a click would have left
// it there. Nothing is handed back unless the box had the keyboard.
//
// sway 1.7 keeps such a surface as its focused layer after it went back
// down: the next window it focuses (a click, a new window) has the keyboard
// taken from it for the gadget again. That shows here as a leave followed
// at once by an enter, before a round trip sent at the leave comes back;
// the window then takes the keyboard exclusively and gives it up at once,
// which makes the compositor send it where it meant to.

#include "ScreenImpl.h"

namespace screen {

namespace {

using Impl = WaylandScreen::Impl;

void SetLayer(Surf& s, std::uint32_t layer, std::uint32_t keyboard) {
    zwlr_layer_surface_v1_set_layer(s.layer, layer);
    zwlr_layer_surface_v1_set_keyboard_interactivity(s.layer, keyboard);
    wl_surface_commit(s.surface);
}

constexpr wl_callback_listener kRaiseDone = {[](void* data, wl_callback*, std::uint32_t) {
    auto* impl = static_cast<Impl*>(data);
    wl_callback_destroy(impl->raiseDone);
    impl->raiseDone = nullptr;
    impl->Lower();
}};

constexpr wl_callback_listener kLeaveDone = {[](void* data, wl_callback*, std::uint32_t) {
    auto* impl = static_cast<Impl*>(data);
    wl_callback_destroy(impl->leaveDone);
    impl->leaveDone = nullptr;
    impl->LeaveChecked();
}};

} // namespace

void WaylandScreen::Impl::HandKeyboardBack(HWND hwnd) {
    EndHandback();
    Surf* s = SurfOf(hwnd);
    if (!s || s->kind != Kind::Layer || !s->configured ||
        layerShellVersion < ZWLR_LAYER_SURFACE_V1_SET_LAYER_SINCE_VERSION)
        return;
    handback = Handback::Raised;
    handbackTo = hwnd;
    SetLayer(*s, ZWLR_LAYER_SHELL_V1_LAYER_TOP,
             ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE);
    raiseDone = wl_display_sync(display);
    wl_callback_add_listener(raiseDone, &kRaiseDone, this);
}

void WaylandScreen::Impl::Lower() {
    Surf* s = SurfOf(handbackTo);
    if (!s) {
        EndHandback();
        return;
    }
    SetLayer(*s, ZWLR_LAYER_SHELL_V1_LAYER_BOTTOM, BottomInteractivity());
    handback = Handback::Back;
    if (staleFocus) {
        PassKeyboardOn(*s);
        EndHandback();
    } else if (keyboardFocus != s->surface) {
        EndHandback(); // the compositor did not give it: nothing to watch
    }
}

void WaylandScreen::Impl::KeyboardEntered(wl_surface* surface) {
    keyboardFocus = surface;
    if (const Surf* entered = SurfOf(HwndOf(surface)); entered && entered->kind == Kind::Layer)
        keyboardLayer = entered->hwnd;
    if (handback == Handback::Idle || !leaveDone)
        return;
    Surf* s = SurfOf(handbackTo);
    if (!s || s->surface != surface)
        return;
    if (handback == Handback::Raised) {
        staleFocus = true; // dealt with once it is down again
    } else {
        PassKeyboardOn(*s);
        EndHandback();
    }
}

void WaylandScreen::Impl::KeyboardLeft(wl_surface* surface) {
    if (keyboardFocus == surface)
        keyboardFocus = nullptr;
    if (handback == Handback::Idle || leaveDone)
        return;
    const Surf* s = SurfOf(handbackTo);
    if (!s || s->surface != surface)
        return;
    leaveDone = wl_display_sync(display);
    wl_callback_add_listener(leaveDone, &kLeaveDone, this);
}

// No enter came with the leave: the user gave the keyboard to someone else,
// and the gadget has it only if they click it again.
void WaylandScreen::Impl::LeaveChecked() {
    const Surf* s = SurfOf(handbackTo);
    if (handback == Handback::Back && (!s || keyboardFocus != s->surface))
        EndHandback();
}

// Exclusive on the top layer makes it the compositor's focused layer even
// if it was not; none then makes the compositor let go of it and focus what
// it meant to. All three go out in one flush, so a frame drawn with it on
// top is unlikely.
void WaylandScreen::Impl::PassKeyboardOn(Surf& s) {
    SetLayer(s, ZWLR_LAYER_SHELL_V1_LAYER_TOP,
             ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE);
    SetLayer(s, ZWLR_LAYER_SHELL_V1_LAYER_TOP, ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE);
    SetLayer(s, ZWLR_LAYER_SHELL_V1_LAYER_BOTTOM, BottomInteractivity());
}

// Never left on the top layer, whatever ends it.
void WaylandScreen::Impl::EndHandback() {
    if (handback == Handback::Raised)
        if (Surf* s = SurfOf(handbackTo))
            SetLayer(*s, ZWLR_LAYER_SHELL_V1_LAYER_BOTTOM, BottomInteractivity());
    if (raiseDone)
        wl_callback_destroy(raiseDone);
    if (leaveDone)
        wl_callback_destroy(leaveDone);
    raiseDone = leaveDone = nullptr;
    handback = Handback::Idle;
    handbackTo = nullptr;
    staleFocus = false;
}

} // namespace screen
