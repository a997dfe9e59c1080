// kurvbild's command line: nothing (show the chart), or --save FILE.png.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace kurvbild {

struct Command {
    enum class Action { ShowChart, SaveChart, ShowHelp, ShowVersion, Refuse };
    Action action = Action::ShowChart;
    std::string file;     // SaveChart: the picture to write
    std::string problem;  // Refuse: what is wrong with the command line
};

/// The command for the arguments after the program name.
Command parseCommandLine(std::span<const std::string_view> arguments);

/// The text of --help.
std::string_view usageText();

/// The text of --version.
std::string_view versionText();

}  // namespace kurvbild
