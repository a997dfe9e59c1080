// The headless device's script: keys typed ahead and later, modifiers, the abort key, time
// passing, and the pictures it keeps.
#include "console/headless_device.h"

#include <gtest/gtest.h>

#include <string>

namespace lpda {
namespace {

// Runs scripts against a fresh HeadlessDevice and checks what its polling and waiting methods hand
// back. Keys given to typeAhead are pending at once, while other scripted events take effect
// inside waitKey or waitUntil, so the order of queueing and waiting decides the results. Time is a
// tick count that waitUntil moves, which lets the tests expect exact values; scriptLeft tells how
// many events no wait has taken yet.
TEST(HeadlessDevice, KeysTypedAheadArePendingAtOnceAndLaterOnesWaitForAWait) {
    HeadlessDevice device;
    device.typeAhead("a");
    device.type("b");
    EXPECT_TRUE(device.keyPressed());
    EXPECT_EQ(device.pollKey(), (Key{'a', 0}));
    EXPECT_EQ(device.pollKey(), std::nullopt);
    EXPECT_EQ(device.waitKey(), (Key{'b', 0}));
    EXPECT_EQ(device.scriptLeft(), 0u);
}

TEST(HeadlessDevice, WaitKeyPassesOverModifiersAndTimeButStopsAtTheAbortKey) {
    HeadlessDevice device;
    device.letTimePass();
    device.pressModifier();
    device.type(Key{0, 0x3B});
    device.pressAbort();
    device.type("z");
    EXPECT_EQ(device.waitKey(), (Key{0, 0x3B}));
    // Still true although waitKey has already taken the one key that arrived.
    EXPECT_TRUE(device.keyPressed());
    EXPECT_EQ(device.waitKey(), std::nullopt);
    EXPECT_TRUE(device.abortRequested());
    EXPECT_EQ(device.waitKey(), std::nullopt) << "the abort key is never cleared";
    // Of five events the first wait took three (time, modifier, key) and the second took the abort
    // key; the third took none, so "z" is left.
    EXPECT_EQ(device.scriptLeft(), 1u);
}

TEST(HeadlessDevice, WaitingWithTheScriptUsedUpSaysSo) {
    HeadlessDevice device;
    EXPECT_THROW(device.waitKey(), ScriptExhausted);
    EXPECT_THROW(device.waitUntil(std::nullopt), ScriptExhausted);
    try {
        // The throw itself is asserted above; this call is for the message, which must name what
        // was waited for.
        device.waitKey();
    } catch (const ScriptExhausted& exhausted) {
        EXPECT_NE(std::string(exhausted.what()).find("key"), std::string::npos);
    }
}

TEST(HeadlessDevice, WaitUntilJumpsWhenNothingHappensAndStepsOneTickWhenSomethingDoes) {
    HeadlessDevice device;
    device.waitUntil(1821);
    EXPECT_EQ(device.ticks(), 1821u) << "empty script: time passes";

    device.letTimePass();
    device.waitUntil(2000);
    EXPECT_EQ(device.ticks(), 2000u);
    EXPECT_EQ(device.scriptLeft(), 0u);

    device.type("k");
    device.waitUntil(5000);
    // The key ends the wait after one tick, so the clock goes from 2000 to 2001 and not to 5000.
    EXPECT_EQ(device.ticks(), 2001u);
    EXPECT_TRUE(device.keyPressed());
    EXPECT_EQ(device.pollKey(), (Key{'k', 0}));

    // Without this the flag left by 'k' would satisfy the check after the modifier.
    device.clearKeyPressed();
    device.pressModifier();
    device.waitUntil(5000);
    EXPECT_EQ(device.ticks(), 2002u);
    EXPECT_TRUE(device.keyPressed());
    EXPECT_EQ(device.pollKey(), std::nullopt) << "a modifier queues no key";

    device.waitUntil(100);
    EXPECT_EQ(device.ticks(), 2002u) << "a tick already past: no wait";
}

TEST(HeadlessDevice, DiscardKeysDropsPendingKeysOnly) {
    HeadlessDevice device;
    device.typeAhead("ab");
    device.type("c");
    device.discardKeys();
    EXPECT_EQ(device.pollKey(), std::nullopt);
    EXPECT_EQ(device.waitKey(), (Key{'c', 0}));
}

TEST(HeadlessDevice, KeepsTheLastPictureOrAllOfThem) {
    const std::uint8_t first[] = {1, 2, 3, 4};
    const std::uint8_t second[] = {5, 6, 7, 8};
    Palette palette{};
    palette[0] = 0x0000AA;

    HeadlessDevice device;
    device.present(FrameView{first, 2, 2}, palette);
    device.present(FrameView{second, 2, 2}, palette);
    EXPECT_EQ(device.presentCount(), 2u);
    // Pictures are not collected until keepFrames(true); until then just the last one and the
    // count are kept.
    EXPECT_TRUE(device.frames().empty());
    EXPECT_EQ(device.lastFrame().pixels, (std::vector<std::uint8_t>{5, 6, 7, 8}));
    EXPECT_EQ(device.lastFrame().palette[0], 0x0000AAu);

    device.keepFrames(true);
    device.present(FrameView{first, 2, 2}, palette);
    device.present(FrameView{second, 2, 2}, palette);
    // Two, not four: the pictures presented before the switch are not added afterwards.
    ASSERT_EQ(device.frames().size(), 2u);
    EXPECT_EQ(device.frames()[0].pixels, (std::vector<std::uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(device.frames()[1].width, 2);
}

}  // namespace
TEST(HeadlessDevice, TheKeyQueueHolds256KeysAndDropsTheNext) {
    HeadlessDevice device;
    device.typeAhead(std::string(keyQueueCapacity - 1, 'a'));
    device.type("bc");  // 'b' is the 256th key, 'c' the 257th
    device.type("d");
    device.clearKeyPressed();
    // Two rounds take 'b' and 'c' out of the script and leave 'd' for the last wait.
    for (int wait = 0; wait < 2; ++wait) {
        device.waitUntil(std::nullopt);  // lets one typed key arrive
        device.clearKeyPressed();
    }
    std::string queued;
    while (auto key = device.pollKey()) {
        queued += static_cast<char>(key->code);
    }
    // 255 times 'a' plus 'b' makes 256 keys: a full queue refuses the newcomer and keeps the older
    // keys.
    EXPECT_EQ(queued, std::string(keyQueueCapacity - 1, 'a') + "b");
    // With room again the next key is queued.
    EXPECT_EQ(device.waitKey(), (Key{'d', 0}));
}

}  // namespace lpda
