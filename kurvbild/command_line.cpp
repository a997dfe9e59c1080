#include "kurvbild/command_line.h"

namespace kurvbild {

Command parseCommandLine(std::span<const std::string_view> arguments) {
    using Action = Command::Action;
    if (arguments.empty()) {
        return {};
    }
    const std::string_view first = arguments[0];
    if (first == "--help" || first == "-h") {
        return {Action::ShowHelp, {}, {}};
    }
    if (first == "--save") {
        if (arguments.size() < 2 || arguments[1].empty()) {
            return {Action::Refuse, {}, "--save needs the name of the PNG file to write"};
        }
        if (arguments.size() > 2) {
            return {Action::Refuse, {}, "unexpected argument: " + std::string(arguments[2])};
        }
        return {Action::SaveChart, std::string(arguments[1]), {}};
    }
    return {Action::Refuse, {}, "unknown argument: " + std::string(first)};
}

std::string_view usageText() {
    return "usage: kurvbild              show the LPDA gain chart until a key is pressed\n"
           "       kurvbild --save FILE  write the chart (669 x 497) as a PNG picture\n";
}

}  // namespace kurvbild
