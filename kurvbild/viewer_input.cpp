/*
 * Decides from the window's events when the viewer may end, as a small state machine that moves
 * from waiting for a key, through waiting for its release, to ended. A close request skips
 * straight to the end. The event loop feeds handle(), and calls keyFoundReleased() when the
 * keyboard state shows a release that came without an event.
 */
#include "kurvbild/viewer_input.h"

namespace kurvbild {

bool isModifierOrLockKey(SDL_Scancode key) {
    switch (key) {
        case SDL_SCANCODE_LSHIFT:
        case SDL_SCANCODE_RSHIFT:
        case SDL_SCANCODE_LCTRL:
        case SDL_SCANCODE_RCTRL:
        case SDL_SCANCODE_LALT:
        case SDL_SCANCODE_RALT:
        case SDL_SCANCODE_LGUI:
        case SDL_SCANCODE_RGUI:
        case SDL_SCANCODE_MODE:
        case SDL_SCANCODE_CAPSLOCK:
        case SDL_SCANCODE_NUMLOCKCLEAR:
        case SDL_SCANCODE_SCROLLLOCK:
            return true;
        default:
            return false;
    }
}

KeyPressWatch::Step KeyPressWatch::handle(const SDL_Event& event) {
    // Ended is final: later events cannot start a new wait.
    if (phase_ == Phase::Ended) {
        return Step::End;
    }
    if (event.type == SDL_QUIT ||
        (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE)) {
        phase_ = Phase::Ended;
        return Step::End;
    }
    switch (phase_) {
        case Phase::WaitingForKey:
            // A repeat comes from a key already held when the chart appeared (the one that
            // asked for it): not a new key press.
            if (event.type == SDL_KEYDOWN && event.key.repeat == 0 &&
                !isModifierOrLockKey(event.key.keysym.scancode)) {
                // The key is remembered so that only its own release counts. With Space down, A
                // down, A up, Space up, the watch ends at the last event, not at A's release.
                phase_ = Phase::WaitingForRelease;
                held_ = event.key.keysym.scancode;
            }
            return Step::Wait;
        case Phase::WaitingForRelease:
            if (event.type == SDL_KEYUP && event.key.keysym.scancode == held_) {
                phase_ = Phase::Ended;
                held_ = SDL_SCANCODE_UNKNOWN;
                return Step::End;
            }
            if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                // Its key-up goes elsewhere now; waiting on would hold the chart for nothing.
                return keyFoundReleased();
            }
            return Step::Wait;
        case Phase::Ended:
            break;
    }
    return Step::End;
}

KeyPressWatch::Step KeyPressWatch::keyFoundReleased() {
    // Without a key press there is no release to find, so a stray call must not end the viewer.
    if (phase_ == Phase::WaitingForKey) {
        return Step::Wait;
    }
    phase_ = Phase::Ended;
    held_ = SDL_SCANCODE_UNKNOWN;
    return Step::End;
}

}  // namespace kurvbild
