/*
 * Turns Print Screen presses and the program's own notices into window titles; SDL_GetTicks64
 * times both their start and their end, and the window's own title comes back only when
 * restoreTitleWhenDue is called.
 */
#include "platform/sdl_print_screen.h"

#include <utility>

namespace lpda {

SdlPrintScreen::SdlPrintScreen(SDL_Window* window, std::string title, int areaWidthPx,
                               int areaHeightPx)
    : window_(window), key_(std::move(title), areaWidthPx, areaHeightPx) {}

bool SdlPrintScreen::takes(const SDL_Event& event, const IndexedPicture& picture,
                           std::span<const std::uint32_t, 16> palette) {
    if ((event.type != SDL_KEYDOWN && event.type != SDL_KEYUP) ||
        event.key.keysym.scancode != SDL_SCANCODE_PRINTSCREEN) {
        return false;
    }
    if (event.type == SDL_KEYDOWN && event.key.repeat == 0) {
        SDL_SetWindowTitle(window_, key_.press(picture, palette, SDL_GetTicks64()).c_str());
    }
    // Releases and repeats count as taken too, though they write nothing, so the caller can drop
    // the whole key stroke.
    return true;
}

void SdlPrintScreen::showNotice(std::string_view words, std::uint64_t shownMs) {
    SDL_SetWindowTitle(window_, key_.notice(words, SDL_GetTicks64(), shownMs).c_str());
}

void SdlPrintScreen::restoreTitleWhenDue() {
    if (const auto title = key_.titleToRestore(SDL_GetTicks64())) {
        SDL_SetWindowTitle(window_, title->c_str());
    }
}

bool SdlPrintScreen::noticeShown() const {
    return key_.msUntilRestore(SDL_GetTicks64()).has_value();
}

}  // namespace lpda
