// The least an SDL2 program does before its first frame: start the video driver, open a
// 640 x 480 window, make a renderer, present one frame. Its frame carries a band in the
// title's light magenta, so that start-up is detected the same way as for lpdacalc. It then
// waits until it is closed (SIGTERM arrives as SDL_QUIT).
#include <SDL.h>

#include <cstdio>

namespace {

void drawFrame(SDL_Renderer* renderer) {
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_SetRenderDrawColor(renderer, 0xFF, 0x55, 0xFF, 255);
    const SDL_Rect band{184, 16, 272, 64};  // where lpdacalc's title letters stand
    SDL_RenderFillRect(renderer, &band);
    SDL_RenderPresent(renderer);
}

}  // namespace

int main(int, char**) {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "floor_sdl: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window =
        SDL_CreateWindow("floor_sdl", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640, 480, 0);
    SDL_Renderer* renderer = window != nullptr ? SDL_CreateRenderer(window, -1, 0) : nullptr;
    if (renderer == nullptr) {
        std::fprintf(stderr, "floor_sdl: %s\n", SDL_GetError());
        SDL_Quit();
        return 1;
    }
    drawFrame(renderer);

    for (SDL_Event event; SDL_WaitEvent(&event) != 0;) {
        if (event.type == SDL_QUIT) {
            break;
        }
        if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_EXPOSED) {
            drawFrame(renderer);
        }
    }
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
