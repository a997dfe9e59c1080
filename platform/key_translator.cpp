#include "platform/key_translator.h"

#include <array>
#include <string>

#include "console/cp437.h"

namespace lpda {

namespace {

constexpr std::array<std::uint8_t, 101> scanCodeByUsage = [] {
    std::array<std::uint8_t, 101> table{};
    // a .. z
    constexpr std::uint8_t letters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                          0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                          0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
    for (int i = 0; i < 26; ++i) {
        table[4 + i] = letters[i];
    }
    // 1 .. 9, 0
    for (int i = 0; i < 10; ++i) {
        table[30 + i] = static_cast<std::uint8_t>(0x02 + i);
    }
    // Return, Esc, Backspace, Tab, Space, - = [ ] \ (non-US #) ; ' ` , . / CapsLock
    constexpr std::uint8_t punctuation[18] = {0x1C, 0x01, 0x0E, 0x0F, 0x39, 0x0C, 0x0D, 0x1A, 0x1B,
                                              0x2B, 0x2B, 0x27, 0x28, 0x29, 0x33, 0x34, 0x35, 0x3A};
    for (int i = 0; i < 18; ++i) {
        table[40 + i] = punctuation[i];
    }
    // F1 .. F10, then the extended codes of F11 and F12
    for (int i = 0; i < 10; ++i) {
        table[58 + i] = static_cast<std::uint8_t>(0x3B + i);
    }
    table[68] = 0x85;
    table[69] = 0x86;
    // PrintScreen, ScrollLock, Pause, Insert, Home, PgUp, Del, End, PgDn, Right, Left, Down,
    // Up, NumLock, keypad / * - + Enter 1 2 3 4 5 6 7 8 9 0 . and the ISO key left of Z
    constexpr std::uint8_t rest[31] = {0x37, 0x46, 0x45, 0x52, 0x47, 0x49, 0x53, 0x4F,
                                       0x51, 0x4D, 0x4B, 0x50, 0x48, 0x45, 0x35, 0x37,
                                       0x4A, 0x4E, 0x1C, 0x4F, 0x50, 0x51, 0x4B, 0x4C,
                                       0x4D, 0x47, 0x48, 0x49, 0x52, 0x53, 0x56};
    for (int i = 0; i < 31; ++i) {
        table[70 + i] = rest[i];
    }
    return table;
}();

bool isModifierOrLock(int usage) {
    return (usage >= static_cast<int>(UsbKey::leftCtrl) &&
            usage <= static_cast<int>(UsbKey::rightGui)) ||
           usage == static_cast<int>(UsbKey::capsLock) ||
           usage == static_cast<int>(UsbKey::numLock) ||
           usage == static_cast<int>(UsbKey::scrollLock) ||
           usage == static_cast<int>(UsbKey::pause) ||
           usage == static_cast<int>(UsbKey::printScreen);
}

/// Keys that have no character: 0 + scan code, whatever text might say.
bool isExtendedKey(int usage) {
    return (usage >= static_cast<int>(UsbKey::f1) && usage <= static_cast<int>(UsbKey::f12)) ||
           (usage >= static_cast<int>(UsbKey::insert) && usage <= static_cast<int>(UsbKey::up));
}

/// Keypad digits and point: a character with Num Lock on (the text event says so), a
/// cursor key otherwise.
bool isKeypadCursorKey(int usage) {
    return usage >= static_cast<int>(UsbKey::keypad1) &&
           usage <= static_cast<int>(UsbKey::keypadPeriod) &&
           usage != static_cast<int>(UsbKey::keypad5);
}

}  // namespace

std::uint8_t pcScanCode(int usbUsage) {
    if (usbUsage < 0 || usbUsage >= static_cast<int>(scanCodeByUsage.size())) {
        switch (static_cast<UsbKey>(usbUsage)) {
            case UsbKey::leftCtrl:
            case UsbKey::rightCtrl:
                return 0x1D;
            case UsbKey::leftShift:
                return 0x2A;
            case UsbKey::rightShift:
                return 0x36;
            case UsbKey::leftAlt:
            case UsbKey::rightAlt:
                return 0x38;
            default:
                return 0;
        }
    }
    return scanCodeByUsage[static_cast<std::size_t>(usbUsage)];
}

KeyTranslator::Request KeyTranslator::keyDown(const KeyDownEvent& event) {
    const int usage = event.usbUsage;
    const KeyModifiers& mod = event.modifiers;
    // A held modifier repeats on some systems; it is still one press.
    if (event.repeat && isModifierOrLock(usage) && usage != static_cast<int>(UsbKey::pause) &&
        usage != static_cast<int>(UsbKey::scrollLock)) {
        return Request::none;
    }
    keyPressed_ = true;
    settle();

    const bool anyAlt = mod.leftAlt || mod.rightAlt;
    if (isAbortKey(event)) {
        abort_ = true;
        return Request::none;
    }
    if (anyAlt && !mod.ctrl &&
        (usage == static_cast<int>(UsbKey::enter) ||
         usage == static_cast<int>(UsbKey::keypadEnter))) {
        // A text event from Alt+Enter, should one come, is dropped with the pending entry.
        pending_ = PendingDown{std::nullopt, 0, false};
        return event.repeat ? Request::none : Request::toggleFullScreen;
    }
    if (isModifierOrLock(usage)) {
        return Request::none;
    }

    const std::uint8_t scan = pcScanCode(usage);
    PendingDown down{std::nullopt, scan, false};
    if (mod.leftAlt && !mod.rightAlt && !mod.ctrl) {
        if (scan != 0) {
            down.key = Key{0, scan};
        }
    } else if (mod.ctrl && !anyAlt &&
               ((event.symbol >= U'a' && event.symbol <= U'z') ||
                (event.symbol >= U'A' && event.symbol <= U'Z'))) {
        const char32_t lower = event.symbol | 0x20;
        down.key = Key{static_cast<std::uint8_t>(lower - U'a' + 1), scan};
    } else if (usage == static_cast<int>(UsbKey::enter) ||
               usage == static_cast<int>(UsbKey::keypadEnter)) {
        down.key = Key{13, 0x1C};
    } else if (usage == static_cast<int>(UsbKey::escape)) {
        down.key = Key{27, scan};
    } else if (usage == static_cast<int>(UsbKey::backspace)) {
        down.key = Key{8, scan};
    } else if (usage == static_cast<int>(UsbKey::tab)) {
        // Shift+Tab is the PC's back-tab: no character.
        down.key = mod.shift ? Key{0, scan} : Key{9, scan};
    } else if (isExtendedKey(usage)) {
        down.key = Key{0, scan};
    } else if (isKeypadCursorKey(usage)) {
        down.key = Key{0, scan};
        down.textReplaces = true;
    } else {
        // An ordinary key: its character comes as text (keyboard layout, dead keys and
        // input methods included). Without text it gives nothing rather than a guess.
        down.textReplaces = true;
    }
    pending_ = down;
    return Request::none;
}

void KeyTranslator::textInput(std::string_view utf8) {
    std::uint8_t scan = 0;
    if (pending_) {
        if (!pending_->textReplaces) {
            // The key-down decided its key itself; the text is its by-product.
            settle();
            return;
        }
        scan = pending_->scan;
        pending_.reset();
    }
    for (const char code : cp437FromUtf8(utf8)) {
        enqueue(Key{static_cast<std::uint8_t>(code), scan});
    }
}

void KeyTranslator::settle() {
    if (pending_) {
        if (pending_->key) {
            enqueue(*pending_->key);
        }
        pending_.reset();
    }
}

bool KeyTranslator::isAbortKey(const KeyDownEvent& event) {
    const KeyModifiers& mod = event.modifiers;
    return mod.ctrl && !mod.shift && !mod.leftAlt && !mod.rightAlt &&
           (event.usbUsage == static_cast<int>(UsbKey::pause) ||
            event.usbUsage == static_cast<int>(UsbKey::scrollLock));
}

void KeyTranslator::enqueue(Key key) {
    if (queue_.size() < keyQueueCapacity) {
        queue_.push_back(key);
    }
}

std::optional<Key> KeyTranslator::take() {
    if (queue_.empty()) {
        return std::nullopt;
    }
    const Key key = queue_.front();
    queue_.pop_front();
    return key;
}

void KeyTranslator::discard() {
    queue_.clear();
    pending_.reset();
}

}  // namespace lpda
