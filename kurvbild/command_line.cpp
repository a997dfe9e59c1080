/*
 * Turns the arguments after the program name into one Command and holds the fixed texts for --help
 * and --version. Parsing prints nothing and throws no error of its own: a bad command line comes
 * back as Refuse with the message in `problem`, which main.cpp prints before the usage text. The
 * first argument alone picks the action, and just --save looks at those after it.
 */
#include "kurvbild/command_line.h"

#include "console/version_notice.h"

namespace kurvbild {

Command parseCommandLine(std::span<const std::string_view> arguments) {
    using Action = Command::Action;
    if (arguments.empty()) {
        // The default Command is ShowChart with both strings empty.
        return {};
    }
    const std::string_view first = arguments[0];
    if (first == "--help" || first == "-h") {
        return {Action::ShowHelp, {}, {}};
    }
    if (first == "--version") {
        return {Action::ShowVersion, {}, {}};
    }
    if (first == "--save") {
        // The size is tested first, so arguments[1] is read only when it exists; an empty name is
        // refused the same way.
        if (arguments.size() < 2 || arguments[1].empty()) {
            return {Action::Refuse, {}, "--save needs the name of the PNG file to write"};
        }
        // `--save a.png b.png` is refused, naming b.png.
        if (arguments.size() > 2) {
            return {Action::Refuse, {}, "unexpected argument: " + std::string(arguments[2])};
        }
        return {Action::SaveChart, std::string(arguments[1]), {}};
    }
    return {Action::Refuse, {}, "unknown argument: " + std::string(first)};
}

std::string_view usageText() {
    // A view of a string literal, so it stays valid for the whole run.
    return "Usage: kurvbild [--save FILE]\n"
           "Show the LPDA gain chart of lpdacalc: gain over the element shortening factor\n"
           "and the spacing factor.\n"
           "\n"
           "Without arguments kurvbild shows the chart in a window until a key is pressed\n"
           "(Print Screen keeps it as LPDA0001.PNG, ... in the current folder and does not\n"
           "end it); without a display it ends at once.\n"
           "\n"
           "Options:\n"
           "  --save FILE  write the whole chart (669 x 497) as a PNG picture and exit\n"
           "  --help       print this text and exit\n"
           "  --version    print the version and exit\n"
           "\n"
           "Environment:\n"
           "  KURVBILD_FONT   a TrueType font for the lettering instead of DejaVu Sans\n"
           "  XDG_CACHE_HOME  the folder of the chart kept between starts (default ~/.cache)\n"
           "\n"
           "Files:\n"
           "  $XDG_CACHE_HOME/lpdacalc/kurvbild-chart\n"
           "      the chart as last drawn, shown again while the font and the program stay\n"
           "      the same (drawing it takes several times as long); safe to delete\n";
}

std::string_view versionText() {
    // Adjacent literals are joined at compile time, so the macros must expand to string literals.
    return "kurvbild " LPDA_VERSION "\n" LPDA_COPYRIGHT_NOTICE LPDA_WARRANTY_NOTICE;
}

}  // namespace kurvbild
