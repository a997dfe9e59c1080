// Turns a window system's key-down and text events into the PC keyboard queue: code page
// 437 characters, 0 + scan code for keys without a character, the key-pressed flag and the
// abort key. Kept free of any window library so every rule is tested headless.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string_view>

#include "console/device.h"

namespace lpda {

/// Keys by their USB HID usage on the keyboard page: the numbering SDL's scancodes use.
enum class UsbKey : int {
    a = 4,
    z = 29,
    digit1 = 30,
    digit0 = 39,
    enter = 40,
    escape = 41,
    backspace = 42,
    tab = 43,
    space = 44,
    capsLock = 57,
    f1 = 58,
    f10 = 67,
    f11 = 68,
    f12 = 69,
    printScreen = 70,
    scrollLock = 71,
    pause = 72,
    insert = 73,
    home = 74,
    pageUp = 75,
    deleteKey = 76,
    end = 77,
    pageDown = 78,
    right = 79,
    left = 80,
    down = 81,
    up = 82,
    numLock = 83,
    keypadEnter = 88,
    keypad1 = 89,
    keypad5 = 93,
    keypad9 = 97,
    keypad0 = 98,
    keypadPeriod = 99,
    leftCtrl = 224,
    leftShift = 225,
    leftAlt = 226,
    leftGui = 227,
    rightCtrl = 228,
    rightShift = 229,
    rightAlt = 230,
    rightGui = 231,
};

/// The scan code a PC reports for the key at this position (letters by position, as on
/// the keyboard: a German Z is the US Y key); F11 and F12 give their extended codes 0x85
/// and 0x86. 0 for keys a PC keyboard does not have.
std::uint8_t pcScanCode(int usbUsage);

struct KeyModifiers {
    bool shift = false;
    bool ctrl = false;
    bool leftAlt = false;
    /// AltGr included.
    bool rightAlt = false;
};

struct KeyDownEvent {
    /// The key's position (USB HID usage).
    int usbUsage = 0;
    /// The character the layout puts on the key, lower case ('z' on a German Z key); 0 for
    /// keys without one.
    char32_t symbol = 0;
    KeyModifiers modifiers;
    bool repeat = false;
};

class KeyTranslator {
  public:
    enum class Request { none, toggleFullScreen };

    /// Ctrl+Break: Ctrl without Shift or Alt, with Pause (X11) or Scroll Lock (Windows).
    static bool isAbortKey(const KeyDownEvent& event);

    /// A key-down. It is held pending, as a text event from the same key may follow and
    /// replace it (or, for keys with a fixed meaning, is swallowed).
    Request keyDown(const KeyDownEvent& event);
    /// A text event (UTF-8): the characters the key typed.
    void textInput(std::string_view utf8);
    /// No text followed the pending key-down (the event batch ended, or a key went up): it
    /// gives its own key, if it has one.
    void settle();

    std::optional<Key> take();
    bool hasKey() const { return !queue_.empty(); }
    /// Drops queued keys and a pending key-down.
    void discard();

    bool keyPressed() const { return keyPressed_; }
    void clearKeyPressed() { keyPressed_ = false; }
    bool abortRequested() const { return abort_; }
    /// Closing the window acts as the abort key.
    void requestAbort() { abort_ = true; }

  private:
    struct PendingDown {
        std::optional<Key> key;  // what the key-down gives when no text follows
        std::uint8_t scan = 0;
        bool textReplaces = true;  // false: a following text event belongs to it and is dropped
    };

    /// Queues the key unless the queue is full (keyQueueCapacity).
    void enqueue(Key key);

    std::deque<Key> queue_;
    std::optional<PendingDown> pending_;
    bool keyPressed_ = false;
    bool abort_ = false;
};

}  // namespace lpda
