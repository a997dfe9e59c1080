/*
 * Plays key-down and text events into a KeyTranslator and compares the queued keys, each a
 * character code with a PC scan code. The table tests run through check: play feeds the steps in
 * order, calls settle to end the batch and drains the queue with take. Order matters, since a
 * key-down may stay pending until its text, another key or settle decides it. Tests about return
 * values, discarding or a full queue drive the translator directly.
 */
#include "platform/key_translator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace lpda {
namespace {

constexpr KeyModifiers none{};
constexpr KeyModifiers shift{.shift = true};
constexpr KeyModifiers ctrl{.ctrl = true};
constexpr KeyModifiers ctrlShift{.shift = true, .ctrl = true};
constexpr KeyModifiers ctrlLeftAlt{.ctrl = true, .leftAlt = true};
constexpr KeyModifiers leftAlt{.leftAlt = true};
constexpr KeyModifiers rightAlt{.rightAlt = true};
constexpr KeyModifiers ctrlRightAlt{.ctrl = true, .rightAlt = true};  // AltGr on Windows

int usage(UsbKey key) {
    return static_cast<int>(key);
}
// Counts on the letters having consecutive usages: letter('c') is two above UsbKey::a. Only 'a' to
// 'z' may be passed.
int letter(char c) {
    return usage(UsbKey::a) + (c - 'a');
}

// US positions of the keys that carry the German umlauts and symbols.
constexpr int semicolonKey = 51;    // ö
constexpr int quoteKey = 52;        // ä
constexpr int leftBracketKey = 47;  // ü
constexpr int minusKey = 45;        // ß
constexpr int graveKey = 53;        // ^ and °

// One event: isText selects whether text or down is played, and the other stays at its default.
struct Step {
    bool isText = false;
    KeyDownEvent down;
    std::string text;
};

Step press(int usbUsage, char32_t symbol = 0, KeyModifiers modifiers = none, bool repeat = false) {
    return Step{false, KeyDownEvent{usbUsage, symbol, modifiers, repeat}, {}};
}
Step press(UsbKey key, KeyModifiers modifiers = none) {
    return press(usage(key), 0, modifiers);
}
Step typed(std::string utf8) {
    return Step{true, {}, std::move(utf8)};
}

struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<Key> keys;
    bool abort = false;
};

// Takes the translator by reference so that the caller can still ask for its flags afterwards;
// taking the keys empties the queue but leaves the flags.
std::vector<Key> play(KeyTranslator& keys, const std::vector<Step>& steps) {
    for (const Step& step : steps) {
        if (step.isText) {
            keys.textInput(step.text);
        } else {
            keys.keyDown(step.down);
        }
    }
    keys.settle();  // the end of the event batch
    std::vector<Key> queued;
    while (auto key = keys.take()) {
        queued.push_back(*key);
    }
    return queued;
}

std::string describe(const std::vector<Key>& keys) {
    std::string text;
    for (const Key& key : keys) {
        text += "{" + std::to_string(key.code) + "," + std::to_string(key.scan) + "} ";
    }
    return text;
}

void check(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh translator for each case, so no pending key, queued key or flag carries over.
        KeyTranslator keys;
        const std::vector<Key> queued = play(keys, c.steps);
        EXPECT_EQ(queued, c.keys) << describe(queued);
        EXPECT_EQ(keys.abortRequested(), c.abort);
        // The flag follows key-downs, not queued keys: text without a key-down queues a key but
        // leaves the flag clear.
        const bool anyKeyDown =
            std::any_of(c.steps.begin(), c.steps.end(), [](const Step& s) { return !s.isText; });
        EXPECT_EQ(keys.keyPressed(), anyKeyDown);
    }
}

// The code comes from the text, not from the key-down's symbol: Shift+a carries 'a' but gives 'A'.
// The scan code is that of the latest key-down, so the 'b' of "ab" still has 0x1E, the letter
// after a dead key has its own, and text with no key-down has 0. AltGr arriving as Ctrl+Right Alt
// must not count as Ctrl, or @ would be lost to a control character.
TEST(KeyTranslator, CharactersComeFromTheTextInCodePage437) {
    check({
        {"a", {press(letter('a'), 'a'), typed("a")}, {{'a', 0x1E}}},
        {"Shift+a", {press(letter('a'), 'a', shift), typed("A")}, {{'A', 0x1E}}},
        {"space", {press(UsbKey::space), typed(" ")}, {{' ', 0x39}}},
        {"German z on the US y key", {press(letter('y'), 'z'), typed("z")}, {{'z', 0x15}}},
        {"ä", {press(quoteKey, 0xE4), typed("ä")}, {{0x84, 0x28}}},
        {"ö", {press(semicolonKey, 0xF6), typed("ö")}, {{0x94, 0x27}}},
        {"ü", {press(leftBracketKey, 0xFC), typed("ü")}, {{0x81, 0x1A}}},
        {"Ä", {press(quoteKey, 0xE4, shift), typed("Ä")}, {{0x8E, 0x28}}},
        {"Ö", {press(semicolonKey, 0xF6, shift), typed("Ö")}, {{0x99, 0x27}}},
        {"Ü", {press(leftBracketKey, 0xFC, shift), typed("Ü")}, {{0x9A, 0x1A}}},
        {"ß", {press(minusKey, 0xDF), typed("ß")}, {{0xE1, 0x0C}}},
        {"° (Shift+^)", {press(graveKey, '^', shift), typed("°")}, {{0xF8, 0x29}}},
        {"µ (AltGr+m)", {press(letter('m'), 'm', rightAlt), typed("µ")}, {{0xE6, 0x32}}},
        {"@ (AltGr+q as Ctrl+Right Alt)",
         {press(letter('q'), 'q', ctrlRightAlt), typed("@")},
         {{'@', 0x10}}},
        {"keypad digit with Num Lock", {press(UsbKey::keypad1), typed("1")}, {{'1', 0x4F}}},
        {"text of an input method, no key-down", {typed("é")}, {{0x82, 0}}},
        {"two characters from one key",
         {press(letter('a'), 'a'), typed("ab")},
         {{'a', 0x1E}, {'b', 0x1E}}},
        {"no code page 437 form", {press(letter('e'), 'e', rightAlt), typed("€")}, {{'?', 0x12}}},
        {"dead key then its letter",
         {press(graveKey, '^'), press(letter('a'), 'a'), typed("â")},
         {{0x83, 0x1E}}},
        {"held key repeats",
         {press(letter('a'), 'a'), typed("a"), press(letter('a'), 'a', none, true), typed("a")},
         {{'a', 0x1E}, {'a', 0x1E}}},
    });
}

// These keys are decided by the key-down alone, and text that follows is dropped, or Return would
// be queued twice. Ctrl with a letter gives its place in the alphabet, taken from the symbol: the
// US y key with symbol z gives 26, while the scan code 0x15 stays that of the position.
TEST(KeyTranslator, KeysWithAFixedMeaning) {
    check({
        {"Return", {press(UsbKey::enter)}, {{13, 0x1C}}},
        {"keypad Enter", {press(UsbKey::keypadEnter)}, {{13, 0x1C}}},
        {"Esc", {press(UsbKey::escape)}, {{27, 0x01}}},
        {"Backspace", {press(UsbKey::backspace)}, {{8, 0x0E}}},
        {"Tab", {press(UsbKey::tab)}, {{9, 0x0F}}},
        {"Shift+Tab", {press(UsbKey::tab, shift)}, {{0, 0x0F}}},
        {"Ctrl+a", {press(letter('a'), 'a', ctrl)}, {{1, 0x1E}}},
        {"Ctrl+Shift+c", {press(letter('c'), 'c', ctrlShift)}, {{3, 0x2E}}},
        // The layout's letter counts, the scan code is the key's position.
        {"Ctrl+z on a German keyboard", {press(letter('y'), 'z', ctrl)}, {{26, 0x15}}},
        {"Left Alt+x", {press(letter('x'), 'x', leftAlt)}, {{0, 0x2D}}},
        {"Left Alt+x, its text dropped",
         {press(letter('x'), 'x', leftAlt), typed("x")},
         {{0, 0x2D}}},
        {"Left Alt+1", {press(usage(UsbKey::digit1), '1', leftAlt), typed("1")}, {{0, 0x02}}},
        {"Return, a stray text dropped", {press(UsbKey::enter), typed("\r")}, {{13, 0x1C}}},
    });
}

// The keypad keys are the same ones that give digits when text arrives, so it is the lack of text
// by the time of settle that makes keypad 1 an End key here: {0, 0x4F} instead of {'1', 0x4F}.
TEST(KeyTranslator, KeysWithoutACharacterGiveZeroAndTheScanCode) {
    struct Named {
        const char* name;
        UsbKey key;
        std::uint8_t scan;
    };
    const Named keys[] = {
        {"F1", UsbKey::f1, 0x3B},
        {"F10", UsbKey::f10, 0x44},
        {"F11", UsbKey::f11, 0x85},
        {"F12", UsbKey::f12, 0x86},
        {"Home", UsbKey::home, 0x47},
        {"Up", UsbKey::up, 0x48},
        {"PgUp", UsbKey::pageUp, 0x49},
        {"Left", UsbKey::left, 0x4B},
        {"Right", UsbKey::right, 0x4D},
        {"End", UsbKey::end, 0x4F},
        {"Down", UsbKey::down, 0x50},
        {"PgDn", UsbKey::pageDown, 0x51},
        {"Ins", UsbKey::insert, 0x52},
        {"Del", UsbKey::deleteKey, 0x53},
        {"keypad 1 without Num Lock", UsbKey::keypad1, 0x4F},
        {"keypad 9 without Num Lock", UsbKey::keypad9, 0x49},
        {"keypad 0 without Num Lock", UsbKey::keypad0, 0x52},
        {"keypad point without Num Lock", UsbKey::keypadPeriod, 0x53},
    };
    std::vector<Case> cases;
    for (const Named& k : keys) {
        cases.push_back({k.name, {press(k.key)}, {{0, k.scan}}});
    }
    // Text that would come with such a key (a stray "\x7f" for Del, say) changes nothing.
    cases.push_back(
        {"Del with a stray text", {press(UsbKey::deleteKey), typed("\x7f")}, {{0, 0x53}}});
    check(cases);
}

// The flag covers presses that queue nothing. A plain letter with no text is dropped at settle,
// although its symbol is known, because characters are taken from text.
TEST(KeyTranslator, KeysThatQueueNothingStillSetTheKeyPressedFlag) {
    check({
        {"Shift alone", {press(UsbKey::leftShift, shift)}, {}},
        {"Ctrl alone", {press(UsbKey::rightCtrl, ctrl)}, {}},
        {"Alt alone", {press(UsbKey::leftAlt, leftAlt)}, {}},
        {"Caps Lock", {press(UsbKey::capsLock)}, {}},
        {"keypad 5 without Num Lock", {press(UsbKey::keypad5)}, {}},
        {"Pause alone", {press(UsbKey::pause)}, {}},
        {"Scroll Lock alone", {press(UsbKey::scrollLock)}, {}},
        {"a key without text", {press(letter('a'), 'a')}, {}},
    });
}

// Abort needs Ctrl without Shift or Alt; with either added the key neither aborts nor queues.
// Aborting leaves the queue alone, so an 'a' typed before it can still be taken.
TEST(KeyTranslator, CtrlBreakIsTheAbortKeyAndIsNotQueued) {
    check({
        {"Ctrl+Pause", {press(UsbKey::pause, ctrl)}, {}, true},
        {"Ctrl+Scroll Lock", {press(UsbKey::scrollLock, ctrl)}, {}, true},
        {"keys before it stay",
         {press(letter('a'), 'a'), typed("a"), press(UsbKey::pause, ctrl)},
         {{'a', 0x1E}},
         true},
        {"Ctrl+Shift+Pause", {press(UsbKey::pause, ctrlShift)}, {}, false},
        {"Ctrl+Alt+Pause", {press(UsbKey::pause, ctrlLeftAlt)}, {}, false},
        {"Ctrl+Alt+Scroll Lock", {press(UsbKey::scrollLock, ctrlRightAlt)}, {}, false},
    });
}

TEST(KeyTranslator, AltEnterTogglesFullScreenAndIsNotQueued) {
    KeyTranslator keys;
    EXPECT_EQ(keys.keyDown({usage(UsbKey::enter), '\r', leftAlt, false}),
              KeyTranslator::Request::toggleFullScreen);
    EXPECT_EQ(keys.keyDown({usage(UsbKey::keypadEnter), '\r', rightAlt, false}),
              KeyTranslator::Request::toggleFullScreen);
    // A held Alt+Enter toggles once.
    EXPECT_EQ(keys.keyDown({usage(UsbKey::enter), '\r', leftAlt, true}),
              KeyTranslator::Request::none);
    // The text of Alt+Enter must be dropped as well, or a Return would reach the queue after the
    // toggle.
    keys.textInput("\r");
    keys.settle();
    EXPECT_FALSE(keys.hasKey());
    EXPECT_TRUE(keys.keyPressed());
}

TEST(KeyTranslator, FlagsAndDiscarding) {
    KeyTranslator keys;
    keys.keyDown({letter('a'), 'a', none, false});
    keys.textInput("a");
    keys.keyDown({usage(UsbKey::up), 0, none, false});  // still pending
    // Clears the flag set by the two presses, so the check below sees only what the repeated Shift
    // does.
    keys.clearKeyPressed();
    // A modifier held down repeats on some systems: not a new press.
    keys.keyDown({usage(UsbKey::leftShift), 0, shift, true});
    EXPECT_FALSE(keys.keyPressed());
    keys.discard();
    // settle would queue the pending Up if discard had emptied only the queue.
    keys.settle();
    EXPECT_FALSE(keys.take().has_value());  // the queued 'a' and the pending Up are gone

    keys.keyDown({usage(UsbKey::leftShift), 0, shift, false});
    EXPECT_TRUE(keys.keyPressed());
    EXPECT_FALSE(keys.abortRequested());
    keys.requestAbort();  // the window was closed
    EXPECT_TRUE(keys.abortRequested());
}

TEST(PcScanCode, KeysAPcKeyboardDoesNotHaveGiveZero) {
    // -1 and 300 must give 0 like the unused numbers between, so a table lookup needs a bounds
    // check at both ends.
    for (const int usbUsage : {0, 1, 3, 101, 150, 223, 232, 300, -1}) {
        SCOPED_TRACE(usbUsage);
        EXPECT_EQ(pcScanCode(usbUsage), 0);
    }
    EXPECT_EQ(pcScanCode(usage(UsbKey::leftShift)), 0x2A);
    EXPECT_EQ(pcScanCode(usage(UsbKey::rightShift)), 0x36);
}

}  // namespace
TEST(KeyTranslator, TheQueueHoldsAPastedLineAndDropsWhatComesBeyond) {
    KeyTranslator keys;
    // A pasted text arrives as text events; the 257th key finds the queue full.
    std::string pasted(keyQueueCapacity, 'a');
    pasted += "bc";
    // No settle is needed before taking: text is queued as it arrives.
    keys.textInput(pasted);
    std::size_t taken = 0;
    std::optional<Key> last;
    while (auto key = keys.take()) {
        ++taken;
        last = key;
    }
    EXPECT_EQ(taken, keyQueueCapacity);
    ASSERT_TRUE(last.has_value());
    // An 'a' in the last place shows that the newest keys are dropped and the oldest kept;
    // overwriting would have left 'c' there.
    EXPECT_EQ(last->code, 'a');
    // Once there is room again, keys are queued as before.
    keys.textInput("z");
    EXPECT_EQ(keys.take(), (Key{'z', 0}));
}

}  // namespace lpda
