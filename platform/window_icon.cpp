/*
 * Decodes the PNG embedded in the program into an RGBA buffer and gives it to SDL as the window's
 * icon; when decoding fails, the window is left as it was.
 */
#include "platform/window_icon.h"

#include <SDL.h>
#include <png.h>

#include <cstddef>
#include <vector>

extern const unsigned char lpdaWindowIconPng[];
extern const std::size_t lpdaWindowIconPngSize;

namespace lpda {

void setWindowIcon(SDL_Window* window) {
    if (window == nullptr || lpdaWindowIconPngSize == 0) {
        return;
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&image, lpdaWindowIconPng, lpdaWindowIconPngSize) == 0) {
        return;
    }
    // Must be set before PNG_IMAGE_SIZE, which then counts four bytes a pixel.
    image.format = PNG_FORMAT_RGBA;
    std::vector<png_byte> rgba(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr) == 0) {
        png_image_free(&image);
        return;
    }
    const int width = static_cast<int>(image.width);
    const int height = static_cast<int>(image.height);
    // The surface borrows the pixels of rgba, which must outlive it; SDL_SetWindowIcon keeps its
    // own copy, so both can go afterwards.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(rgba.data(), width, height, 32,
                                                              width * 4, SDL_PIXELFORMAT_RGBA32);
    if (surface != nullptr) {
        SDL_SetWindowIcon(window, surface);
        SDL_FreeSurface(surface);
    }
}

}  // namespace lpda
