// kurvbild's command line and its environment settings on arbitrary texts: the arguments
// (split at NUL bytes) give one action, and a file to save only as the argument after
// --save; the window scale is a whole number from 1 to 16; a position is "center" or two
// numbers that the text holds.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kurvbild/command_line.h"
#include "kurvbild/viewer_settings.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

using lpda::fuzz::require;

// The parts are views into the input, so they stay valid only as long as its bytes do. "--save",
// NUL, "a" gives two parts; a NUL at the very end adds no empty part after it, while a lone NUL
// gives one empty argument. Only an empty input gives no arguments.
std::vector<std::string_view> splitAtNul(std::string_view text) {
    std::vector<std::string_view> parts;
    while (!text.empty()) {
        const std::size_t nul = text.find('\0');
        parts.push_back(text.substr(0, nul));
        // The last part has no NUL after it. Without this exit npos + 1 would wrap to 0, nothing
        // would be removed and the loop would not end.
        if (nul == std::string_view::npos) {
            break;
        }
        text.remove_prefix(nul + 1);
    }
    return parts;
}

void checkCommandLine(std::string_view input) {
    const std::vector<std::string_view> arguments = splitAtNul(input);
    const kurvbild::Command command = kurvbild::parseCommandLine(arguments);
    using Action = kurvbild::Command::Action;
    switch (command.action) {
        case Action::ShowChart:
            require(arguments.empty(), "the chart is shown only without arguments", input);
            break;
        case Action::SaveChart:
            // The count is tested first, so that neither index reaches past the end.
            require(arguments.size() == 2 && arguments[0] == "--save" && !command.file.empty() &&
                        command.file == arguments[1],
                    "the file saved is the argument after --save", input);
            break;
        case Action::Refuse:
            require(!command.problem.empty(), "a refusal says why", input);
            break;
        default:
            require(!arguments.empty(), "a request of its own needs an argument", input);
            break;
    }
    require(command.action == Action::SaveChart || command.file.empty(), "only saving names a file",
            input);
}

void checkSettings(std::string_view input) {
    // The copy ends at the first NUL, so the comma search below sees the same text as the parsers
    // get through c_str().
    const std::string value(input.substr(0, input.find('\0')));
    if (const std::optional<int> scale = kurvbild::requestedWindowScale(value.c_str())) {
        require(*scale >= 1 && *scale <= 16, "a window scale is 1 to 16", input);
    }
    // Either answer is accepted here; the call only has to return.
    [[maybe_unused]] const bool fullScreen = kurvbild::fullScreenRequested(value.c_str());
    if (const auto position = kurvbild::requestedWindowPosition(value.c_str())) {
        if (!position->centred) {
            require(value.find(',') != std::string::npos, "a position has two numbers", input);
        }
    }
    // A null pointer is what getenv gives for a variable that is not set.
    require(!kurvbild::requestedWindowScale(nullptr) && !kurvbild::fullScreenRequested(nullptr) &&
                !kurvbild::requestedWindowPosition(nullptr),
            "an unset variable asks for nothing", input);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    checkCommandLine(input);
    checkSettings(input);
    return 0;
}
