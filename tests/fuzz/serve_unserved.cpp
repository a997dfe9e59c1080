// The fuzz target's `lpda serve`: every other subcommand is lpda's own, but a server would
// listen until interrupted, so this one refuses as a failed run does.
#include <iostream>

#include "lpda/command/serve_command.h"

namespace lpda::cli {

int runServe(const ServeOptions&) {
    std::cerr << "lpda: the fuzz target serves no page\n";
    return 1;
}

}  // namespace lpda::cli
