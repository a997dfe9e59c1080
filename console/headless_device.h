// A device without a window: keys come from a script, time is virtual, and the pictures
// shown at each wait are kept. Every screen of the program runs and is tested on it.
#pragma once

#include <cstdint>
#include <deque>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "console/device.h"

namespace lpda {

/// Thrown when the program waits for a key and the script has none left.
struct ScriptExhausted : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class HeadlessDevice : public Device {
  public:
    /// Keys typed before the program looks: already pending (pollKey sees them). The queue
    /// holds keyQueueCapacity keys; more are dropped.
    void typeAhead(std::string_view cp437);
    /// Keys the user types later, one at a time whenever the program waits.
    void type(std::string_view cp437);
    void type(Key key);
    /// Enter.
    void typeEnter() { type(Key{13, 0x1C}); }
    /// A key-down that queues no key (Shift alone, say), when the program next waits.
    void pressModifier();
    /// The abort key, when the program next waits.
    void pressAbort();
    /// The user waits: a pending pause runs out (and nothing else happens).
    void letTimePass();

    /// Whether every shown picture is kept (off: only the last one).
    void keepFrames(bool keep) { keepFrames_ = keep; }
    struct RecordedFrame {
        std::vector<std::uint8_t> pixels;
        int width = 0;
        int height = 0;
        Palette palette{};
    };
    const std::vector<RecordedFrame>& frames() const { return frames_; }
    const RecordedFrame& lastFrame() const { return last_; }
    std::uint64_t presentCount() const { return presentCount_; }
    /// Script entries not yet used.
    std::size_t scriptLeft() const { return script_.size(); }

    // Device
    void present(const FrameView& frame, const Palette& palette) override;
    std::optional<Key> waitKey() override;
    std::optional<Key> pollKey() override;
    void discardKeys() override;
    bool keyPressed() override { return keyPressed_; }
    void clearKeyPressed() override { keyPressed_ = false; }
    bool abortRequested() override { return abort_; }
    std::uint64_t ticks() override { return ticks_; }
    void waitUntil(std::optional<std::uint64_t> tick) override;
    ChildResult runChild(const std::vector<std::string>& argv,
                         const ChildOutput& onOutput) override;

  private:
    enum class EventKind { key, modifier, abort, timePasses };
    struct Event {
        EventKind kind;
        Key key;
    };
    /// Lets the next script event happen; false when the script is empty.
    bool happen();
    void enqueue(Key key);

    std::deque<Event> script_;
    std::deque<Key> pending_;
    bool keyPressed_ = false;
    bool abort_ = false;
    std::uint64_t ticks_ = 0;
    bool keepFrames_ = false;
    std::vector<RecordedFrame> frames_;
    RecordedFrame last_;
    std::uint64_t presentCount_ = 0;
};

}  // namespace lpda
