// The program's icon on its window: lpdacalc's icon, drawn at build time from its SVG and
// built into the program, so the window has it also when nothing is installed.
#pragma once

struct SDL_Window;

namespace lpda {

/// Gives the window the icon; a build without the icon leaves the window as it is.
void setWindowIcon(SDL_Window* window);

}  // namespace lpda
