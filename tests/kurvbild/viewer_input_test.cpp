// What ends the viewer, fed as the window's events.
#include "kurvbild/viewer_input.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace kurvbild {
namespace {

// `repeat` marks the further key-downs that a held key produces, as opposed to the first press.
SDL_Event keyDown(SDL_Scancode key, bool repeat = false) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.repeat = repeat ? 1 : 0;
    event.key.keysym.scancode = key;
    // The key code follows from the scancode by the current keyboard layout; the tests compare
    // scancodes alone.
    event.key.keysym.sym = SDL_GetKeyFromScancode(key);
    return event;
}

SDL_Event keyUp(SDL_Scancode key) {
    // Starts from a key-down so that both events name the same key; type and state must then
    // change together.
    SDL_Event event = keyDown(key);
    event.type = SDL_KEYUP;
    event.key.state = SDL_RELEASED;
    return event;
}

SDL_Event textInput(const char* text) {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    // Copies at most one byte less than the buffer holds; the event was zeroed, so the text stays
    // terminated even when it is cut.
    std::strncpy(event.text.text, text, sizeof(event.text.text) - 1);
    return event;
}

SDL_Event windowEvent(SDL_WindowEventID what) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = static_cast<Uint8>(what);
    return event;
}

SDL_Event quit() {
    SDL_Event event{};
    event.type = SDL_QUIT;
    return event;
}

struct EventCase {
    std::string name;
    std::vector<SDL_Event> events;
    int endsAt;  // index of the event that ends the viewer; -1: still waiting after all
};

TEST(KeyPressWatch, OneKeyEndsTheViewerOnceItIsReleased) {
    // The first key that counts is the one waited for. With B down, C up, D down, D up, B up,
    // neither C's release nor D's whole press ends it, and the end comes at index 4. With Shift
    // and G it comes at index 3, on G's release, before Shift is let go. Closing the window or
    // losing the focus ends it without a release.
    const std::vector<EventCase> cases = {
        {"letter: its text and key-up are taken too",
         {keyDown(SDL_SCANCODE_A), textInput("a"), keyUp(SDL_SCANCODE_A)},
         2},
        {"Enter", {keyDown(SDL_SCANCODE_RETURN), keyUp(SDL_SCANCODE_RETURN)}, 1},
        {"function key", {keyDown(SDL_SCANCODE_F1), keyUp(SDL_SCANCODE_F1)}, 1},
        {"arrow key", {keyDown(SDL_SCANCODE_LEFT), keyUp(SDL_SCANCODE_LEFT)}, 1},
        {"Escape", {keyDown(SDL_SCANCODE_ESCAPE), keyUp(SDL_SCANCODE_ESCAPE)}, 1},
        {"held key repeats until released",
         {keyDown(SDL_SCANCODE_X), textInput("x"), keyDown(SDL_SCANCODE_X, true), textInput("x"),
          keyDown(SDL_SCANCODE_X, true), keyUp(SDL_SCANCODE_X)},
         5},
        {"Shift with a letter: the letter counts",
         {keyDown(SDL_SCANCODE_LSHIFT), keyDown(SDL_SCANCODE_G), textInput("G"),
          keyUp(SDL_SCANCODE_G), keyUp(SDL_SCANCODE_LSHIFT)},
         3},
        {"Ctrl+Pause",
         {keyDown(SDL_SCANCODE_LCTRL), keyDown(SDL_SCANCODE_PAUSE), keyUp(SDL_SCANCODE_PAUSE)},
         2},
        {"another key's release does not count",
         {keyDown(SDL_SCANCODE_B), keyUp(SDL_SCANCODE_C), keyDown(SDL_SCANCODE_D),
          keyUp(SDL_SCANCODE_D), keyUp(SDL_SCANCODE_B)},
         4},
        {"window closed", {quit()}, 0},
        {"window closed by its close button", {windowEvent(SDL_WINDOWEVENT_CLOSE)}, 0},
        {"window closed while the key is down", {keyDown(SDL_SCANCODE_A), quit()}, 1},
        {"focus lost while the key is down",
         {keyDown(SDL_SCANCODE_A), windowEvent(SDL_WINDOWEVENT_FOCUS_LOST)},
         1},
    };
    for (const EventCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new watch for each case, because one that has ended stays ended.
        KeyPressWatch watch;
        int endedAt = -1;
        for (std::size_t i = 0; i < c.events.size(); ++i) {
            if (watch.handle(c.events[i]) == KeyPressWatch::Step::End) {
                endedAt = static_cast<int>(i);
                // Stops at the first End, so an end that comes too early shows as a smaller index
                // than the one expected.
                break;
            }
        }
        EXPECT_EQ(endedAt, c.endsAt);
    }
}

TEST(KeyPressWatch, KeysThatTypeNothingDoNotEndTheViewer) {
    // Losing the focus is harmless here because no key is down; the same event ends the viewer in
    // the test above, where A is held.
    const std::vector<EventCase> cases = {
        {"Shift alone", {keyDown(SDL_SCANCODE_LSHIFT), keyUp(SDL_SCANCODE_LSHIFT)}, -1},
        {"right Ctrl alone", {keyDown(SDL_SCANCODE_RCTRL), keyUp(SDL_SCANCODE_RCTRL)}, -1},
        {"Alt and AltGr", {keyDown(SDL_SCANCODE_LALT), keyDown(SDL_SCANCODE_RALT)}, -1},
        {"Caps Lock", {keyDown(SDL_SCANCODE_CAPSLOCK), keyUp(SDL_SCANCODE_CAPSLOCK)}, -1},
        {"Num Lock", {keyDown(SDL_SCANCODE_NUMLOCKCLEAR), keyUp(SDL_SCANCODE_NUMLOCKCLEAR)}, -1},
        {"logo key", {keyDown(SDL_SCANCODE_LGUI), keyUp(SDL_SCANCODE_LGUI)}, -1},
        // The key that asked for the chart may still be held when it appears: its repeats
        // are no new key press, nor is its release.
        {"repeat of a key held before", {keyDown(SDL_SCANCODE_G, true), keyUp(SDL_SCANCODE_G)}, -1},
        {"text alone", {textInput("g")}, -1},
        {"window shown and exposed",
         {windowEvent(SDL_WINDOWEVENT_SHOWN), windowEvent(SDL_WINDOWEVENT_EXPOSED),
          windowEvent(SDL_WINDOWEVENT_FOCUS_LOST)},
         -1},
    };
    for (const EventCase& c : cases) {
        SCOPED_TRACE(c.name);
        KeyPressWatch watch;
        for (const SDL_Event& event : c.events) {
            EXPECT_EQ(watch.handle(event), KeyPressWatch::Step::Wait);
        }
        // No key may have been taken as held. For Alt and AltGr this says more than the Wait
        // results do: neither is released in that case, so they were never taken up at all.
        EXPECT_EQ(watch.heldKey(), SDL_SCANCODE_UNKNOWN);
    }
}

// Covers a key-up that never arrives as an event: the caller asks for heldKey(), finds that key up
// by other means and reports it through keyFoundReleased().
TEST(KeyPressWatch, ReleaseFoundInTheKeyboardStateEndsTheWait) {
    KeyPressWatch watch;
    EXPECT_EQ(watch.keyFoundReleased(), KeyPressWatch::Step::Wait) << "no key pressed yet";
    // Must hold for the rest to mean anything: the press is taken up, but the watch goes on
    // waiting for its release.
    ASSERT_EQ(watch.handle(keyDown(SDL_SCANCODE_SPACE)), KeyPressWatch::Step::Wait);
    EXPECT_EQ(watch.heldKey(), SDL_SCANCODE_SPACE);
    EXPECT_EQ(watch.keyFoundReleased(), KeyPressWatch::Step::End);
    EXPECT_EQ(watch.heldKey(), SDL_SCANCODE_UNKNOWN);
    // In a new watch this key-down would give Wait, as Space did above; End shows that the
    // finished state is kept.
    EXPECT_EQ(watch.handle(keyDown(SDL_SCANCODE_A)), KeyPressWatch::Step::End) << "stays ended";
}

}  // namespace
}  // namespace kurvbild
