// The least an SDL2 program does before its first frame: start the video driver, open a
// 640 x 480 window, fill its window surface (with no GPU renderer under it:
// SDL_HINT_FRAMEBUFFER_ACCELERATION "0") and show it once. What lpdacalc's and kurvbild's
// start-up are held to.
//
// Its frame carries what startup_bench looks for in theirs: the title's light magenta where
// lpdacalc's title letters stand, the white cursor cell of the load dialog's prompt, and a
// white patch standing for the chart's lines. It then waits until it is closed (SIGTERM
// arrives as SDL_QUIT), showing the frame again on expose.
#include <SDL.h>

#include <cstdio>

namespace {

void drawFrame(SDL_Window* window) {
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (surface == nullptr) {
        return;
    }
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    const SDL_Rect band{184, 16, 272, 64};  // where lpdacalc's title letters stand
    SDL_FillRect(surface, &band, SDL_MapRGB(surface->format, 0xFF, 0x55, 0xFF));
    const Uint32 white = SDL_MapRGB(surface->format, 0xFF, 0xFF, 0xFF);
    const SDL_Rect cursor{424, 288, 8, 16};  // the load dialog's prompt cursor, row 19
    SDL_FillRect(surface, &cursor, white);
    const SDL_Rect lines{40, 400, 100, 30};  // more white pixels than a chart needs to show
    SDL_FillRect(surface, &lines, white);
    SDL_UpdateWindowSurface(window);
}

}  // namespace

int main(int, char**) {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "floor_sdl: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window =
        SDL_CreateWindow("floor_sdl", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640, 480, 0);
    if (window == nullptr || SDL_GetWindowSurface(window) == nullptr) {
        std::fprintf(stderr, "floor_sdl: %s\n", SDL_GetError());
        SDL_Quit();
        return 1;
    }
    drawFrame(window);

    for (SDL_Event event; SDL_WaitEvent(&event) != 0;) {
        if (event.type == SDL_QUIT) {
            break;
        }
        if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_EXPOSED) {
            drawFrame(window);
        }
    }
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
