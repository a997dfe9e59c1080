// What ends the viewer. The chart stays until one key is pressed, and that key must not reach
// the program that started the viewer: so the viewer ends only once the key is released again,
// swallowing the text and the repeats it makes on the way.
#pragma once

#include <SDL.h>

namespace kurvbild {

/// Keys that on their own put nothing into a keyboard buffer: Shift, Ctrl, Alt, the logo keys,
/// AltGr and the lock keys. Pressing one of them does not end the viewer.
bool isModifierOrLockKey(SDL_Scancode key);

class KeyPressWatch {
  public:
    enum class Step {
        Wait,  // keep showing the chart
        End,   // close it
    };

    /// Takes the next event of the viewer's window.
    Step handle(const SDL_Event& event);

    /// While the key that ends the viewer is still down, the one to watch; else
    /// SDL_SCANCODE_UNKNOWN.
    SDL_Scancode heldKey() const { return held_; }

    /// Tells that `heldKey()` is no longer down although its key-up was not seen (it went to
    /// another window); ends the watch.
    Step keyFoundReleased();

  private:
    enum class Phase { WaitingForKey, WaitingForRelease, Ended };
    Phase phase_ = Phase::WaitingForKey;
    SDL_Scancode held_ = SDL_SCANCODE_UNKNOWN;
};

}  // namespace kurvbild
