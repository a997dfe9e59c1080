/*
 * Plays a script of key, modifier, abort and time events against the program, one at a time and
 * only while it waits. Events pass through happen() into the key queue and the key-pressed and
 * abort flags, which the waiting methods then check. Ticks advance only in waitUntil, so a pause
 * takes no real time. A wait that needs a key throws ScriptExhausted once the script is empty,
 * instead of hanging.
 */
#include "console/headless_device.h"

#include "console/child_program.h"

namespace lpda {

void HeadlessDevice::typeAhead(std::string_view cp437) {
    for (const char c : cp437) {
        enqueue(Key{static_cast<std::uint8_t>(c), 0});
    }
    if (!cp437.empty()) {
        keyPressed_ = true;
    }
}

void HeadlessDevice::type(std::string_view cp437) {
    for (const char c : cp437) {
        type(Key{static_cast<std::uint8_t>(c), 0});
    }
}

void HeadlessDevice::type(Key key) {
    script_.push_back(Event{EventKind::key, key});
}

void HeadlessDevice::pressModifier() {
    script_.push_back(Event{EventKind::modifier, Key{}});
}

void HeadlessDevice::pressAbort() {
    script_.push_back(Event{EventKind::abort, Key{}});
}

void HeadlessDevice::letTimePass() {
    script_.push_back(Event{EventKind::timePasses, Key{}});
}

void HeadlessDevice::present(const FrameView& frame, const Palette& palette) {
    // The frame only views the caller's pixels, so they are copied to outlive the call.
    last_.pixels.assign(frame.pixels.begin(), frame.pixels.end());
    last_.width = frame.width;
    last_.height = frame.height;
    last_.palette = palette;
    if (keepFrames_) {
        frames_.push_back(last_);
    }
    ++presentCount_;
}

std::optional<Key> HeadlessDevice::waitKey() {
    while (pending_.empty()) {
        if (abort_) {
            return std::nullopt;
        }
        if (script_.empty()) {
            throw ScriptExhausted("the program waits for a key, but the script has no more keys (" +
                                  std::to_string(presentCount_) + " pictures shown so far)");
        }
        // Time passing does not end a wait for a key.
        happen();
    }
    // An abort wins even over keys already queued; they stay there, and pollKey still finds them.
    if (abort_) {
        return std::nullopt;
    }
    const Key key = pending_.front();
    pending_.pop_front();
    return key;
}

std::optional<Key> HeadlessDevice::pollKey() {
    if (pending_.empty()) {
        return std::nullopt;
    }
    const Key key = pending_.front();
    pending_.pop_front();
    return key;
}

void HeadlessDevice::discardKeys() {
    pending_.clear();
}

void HeadlessDevice::waitUntil(std::optional<std::uint64_t> tick) {
    // The flag outlives the key that set it, so until clearKeyPressed is called this wait returns
    // at once.
    if (keyPressed_ || abort_ || (tick && ticks_ >= *tick)) {
        return;
    }
    if (!tick) {
        // A wait for a key-down alone: only a key, a modifier or the abort key ends it.
        while (!keyPressed_ && !abort_) {
            if (script_.empty()) {
                throw ScriptExhausted(
                    "the program waits for a key-down without a time limit, but the script is "
                    "used up");
            }
            happen();
        }
        ++ticks_;
        return;
    }
    // With a limit, an empty script or a time event lets the pause run out: at tick 100 with a
    // limit of 150, the clock jumps to 150.
    if (script_.empty() || script_.front().kind == EventKind::timePasses) {
        if (!script_.empty()) {
            script_.pop_front();
        }
        ticks_ = *tick;
        return;
    }
    // Any other event costs one tick and ends this call early: from 100 the clock reads 101, not
    // 150.
    happen();
    ++ticks_;
}

ChildResult HeadlessDevice::runChild(const std::vector<std::string>& argv,
                                     const ChildOutput& onOutput) {
    return runChildProcess(argv, onOutput);
}

void HeadlessDevice::enqueue(Key key) {
    // As the keyboard's queue: a key beyond its room is lost.
    if (pending_.size() < keyQueueCapacity) {
        pending_.push_back(key);
    }
}

bool HeadlessDevice::happen() {
    if (script_.empty()) {
        return false;
    }
    const Event event = script_.front();
    script_.pop_front();
    switch (event.kind) {
        case EventKind::key:
            enqueue(event.key);
            // Set even when a full queue dropped the key, since the key-down still happened.
            keyPressed_ = true;
            break;
        case EventKind::modifier:
            keyPressed_ = true;
            break;
        case EventKind::abort:
            abort_ = true;
            break;
        case EventKind::timePasses:
            break;
    }
    return true;
}

}  // namespace lpda
