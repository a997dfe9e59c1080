// The narrow seam between the console and the outside world: a picture to show, keys, a
// clock, and child processes. A device never sees console state.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lpda {

/// One colour as 0xRRGGBB.
using Rgb = std::uint32_t;
/// The colours in which the colour numbers 0 to 15 appear.
using Palette = std::array<Rgb, 16>;

/// An indexed picture: one byte per pixel holding a colour number 0 to 15, row by row.
struct FrameView {
    std::span<const std::uint8_t> pixels;
    int width = 0;
    int height = 0;
};

/// A key from the queue: a code page 437 character, or code 0 with the PC scan code for keys
/// without a character (F1 0x3B, Left 0x4B, Right 0x4D, Up 0x48, Down 0x50, ...).
struct Key {
    std::uint8_t code = 0;
    std::uint8_t scan = 0;
    friend bool operator==(const Key&, const Key&) = default;
};

/// The key queue holds at most this many keys (room for a pasted line); further keys are
/// dropped until there is room again.
inline constexpr std::size_t keyQueueCapacity = 256;

/// How a child process ended.
struct ChildResult {
    bool started = false;
    int error = 0;       // errno when it could not be started
    int exitStatus = 0;  // when it was started
};

/// Receives a child's output (standard output and error) as it arrives, as raw bytes.
using ChildOutput = std::function<void(std::string_view bytes)>;

/// The 18.2 Hz clock of the PC timer.
inline constexpr double ticksPerSecond = 18.20648193359375;

class Device {
  public:
    virtual ~Device() = default;

    /// Shows the picture. Called whenever the program waits, so what is shown is current.
    virtual void present(const FrameView& frame, const Palette& palette) = 0;

    /// Takes one key from the queue, waiting without a time limit for one to arrive.
    /// Returns nothing when the abort key was pressed (or the window closed) while waiting.
    virtual std::optional<Key> waitKey() = 0;
    /// Takes one key from the queue if one is there; never waits.
    virtual std::optional<Key> pollKey() = 0;
    /// Drops every queued key.
    virtual void discardKeys() = 0;

    /// Set by every key-down (modifiers alone included); cleared only by clearKeyPressed.
    virtual bool keyPressed() = 0;
    virtual void clearKeyPressed() = 0;
    /// Set by the abort key (Ctrl+Break) and by closing the window; never cleared.
    virtual bool abortRequested() = 0;

    /// Clock ticks since the device started (18.2 per second).
    virtual std::uint64_t ticks() = 0;
    /// Waits until ticks() reaches `tick`, a key-down sets the key-pressed flag, or the abort
    /// key is pressed, whichever comes first. Without a `tick` it waits for a key-down alone.
    virtual void waitUntil(std::optional<std::uint64_t> tick) = 0;

    /// Runs a program (argv[0] is its path) to its end, handing its output over as it comes.
    /// Keys typed meanwhile belong to the child and are dropped; the device stays responsive.
    virtual ChildResult runChild(const std::vector<std::string>& argv,
                                 const ChildOutput& onOutput) = 0;
};

}  // namespace lpda
