// The key translator in front of the line editor: a stream of SDL-like key-down and text
// events goes through KeyTranslator into lineInput on the headless device. The line is at
// most 255 characters and is what the editing keys make of the keys typed (Backspace and
// Left delete, Esc clears, Enter ends); the abort key ends the input; the cursor stays on
// the screen however the prompt and the echo wrap and scroll.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/failure.h"
#include "console/headless_device.h"
#include "platform/key_translator.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

using lpda::fuzz::require;

/// The headless device without the copy of every picture shown: only its size is checked.
class CheckingDevice : public lpda::HeadlessDevice {
  public:
    void present(const lpda::FrameView& frame, const lpda::Palette&) override {
        sizeRight_ = sizeRight_ && frame.width == 640 &&
                     (frame.height == 480 || frame.height == 400) &&
                     frame.pixels.size() == static_cast<std::size_t>(frame.width * frame.height);
    }
    bool sizeRight() const { return sizeRight_; }

  private:
    bool sizeRight_ = true;
};

/// What the device receives, in order: keys, and the abort key.
struct Typed {
    std::optional<lpda::Key> key;  // nothing: the abort key
};

/// The line the editor must return for these keys, or nothing when the abort comes first.
std::optional<std::string> expectedLine(const std::vector<Typed>& typed) {
    std::string line;
    for (const Typed& t : typed) {
        if (!t.key) {
            return std::nullopt;
        }
        const lpda::Key key = *t.key;
        if (key.code == 13) {
            return line;
        }
        if (key.code == 8 || (key.code == 0 && key.scan == 0x4B)) {
            if (!line.empty()) {
                line.pop_back();
            }
        } else if (key.code == 27) {
            line.clear();
        } else if (line.size() < lpda::lineInputCapacity) {
            line.push_back(static_cast<char>(key.code));
        }
    }
    return line;  // the Enter added at the end
}

lpda::KeyDownEvent keyDownFrom(FuzzedDataProvider& provider) {
    lpda::KeyDownEvent event;
    event.usbUsage = provider.ConsumeIntegralInRange<int>(0, 260);
    switch (provider.ConsumeIntegralInRange<int>(0, 3)) {
        case 0:
            event.symbol = 0;
            break;
        case 1:
            event.symbol = provider.ConsumeIntegralInRange<char32_t>(0x20, 0x7E);
            break;
        case 2:
            event.symbol = provider.ConsumeIntegralInRange<char32_t>(0, 0x2FF);
            break;
        default:
            event.symbol = provider.ConsumeIntegral<char32_t>();
            break;
    }
    const auto modifiers = provider.ConsumeIntegral<std::uint8_t>();
    event.modifiers.shift = (modifiers & 1) != 0;
    event.modifiers.ctrl = (modifiers & 2) != 0;
    event.modifiers.leftAlt = (modifiers & 4) != 0;
    event.modifiers.rightAlt = (modifiers & 8) != 0;
    event.repeat = (modifiers & 16) != 0;
    return event;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    FuzzedDataProvider provider(data, size);
    CheckingDevice device;
    lpda::Console console(device);
    const bool graphics = provider.ConsumeBool();
    if (graphics) {
        console.enterGraphicsMode();
    } else {
        console.enterTextMode();
    }
    console.moveCursor(provider.ConsumeIntegralInRange<int>(1, console.rows()),
                       provider.ConsumeIntegralInRange<int>(1, 80));
    const std::string prompt =
        provider.ConsumeBytesAsString(provider.ConsumeIntegralInRange<std::size_t>(0, 100));
    const lpda::LineEnd lineEnd =
        provider.ConsumeBool() ? lpda::LineEnd::after : lpda::LineEnd::none;

    // The events, translated as the SDL device translates them.
    lpda::KeyTranslator translator;
    std::vector<Typed> typed;
    bool aborted = false;
    const auto drain = [&] {
        while (const std::optional<lpda::Key> key = translator.take()) {
            typed.push_back({*key});
            device.type(*key);
        }
        if (translator.abortRequested() && !aborted) {
            aborted = true;
            typed.push_back({std::nullopt});
            device.pressAbort();
        }
    };
    while (provider.remaining_bytes() > 0) {
        switch (provider.ConsumeIntegralInRange<int>(0, 3)) {
            case 0:
            case 1:
                translator.keyDown(keyDownFrom(provider));
                break;
            case 2: {
                // SDL's text is a C string: it ends at the first NUL.
                const std::string text = provider.ConsumeBytesAsString(
                    provider.ConsumeIntegralInRange<std::size_t>(0, 6));
                translator.textInput(std::string_view(text.c_str()));
                break;
            }
            default:
                translator.settle();
                break;
        }
        drain();
    }
    translator.settle();
    drain();
    typed.push_back({lpda::Key{13, 0x1C}});
    device.typeEnter();

    std::optional<std::string> line;
    try {
        line = console.lineInput(prompt, lineEnd);
    } catch (const lpda::ProgramEnd&) {
    }
    for (const Typed& t : typed) {
        if (t.key) {
            require(t.key->code != 0 || t.key->scan != 0, "a key has a character or a scan code",
                    input);
        }
    }
    const std::optional<std::string> expected = expectedLine(typed);
    require(line.has_value() == expected.has_value(), "only the abort key ends without a line",
            input);
    if (line) {
        require(line->size() <= lpda::lineInputCapacity, "a line holds at most 255 characters",
                input);
        require(*line == *expected, "the line is what the editing keys make of the keys", input);
    }
    require(console.cursorRow() >= 1 && console.cursorRow() <= console.rows() &&
                console.cursorColumn() >= 1 && console.cursorColumn() <= 80,
            "the cursor stays on the screen", input);
    require(device.sizeRight(), "every picture shown is a whole screen", input);
    return 0;
}
