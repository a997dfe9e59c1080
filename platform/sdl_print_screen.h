// The Print Screen key on an SDL window: the key taken out of the window's events, the
// picture kept (print_screen.h), the window's title telling which file for a few seconds.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/print_screen.h"

namespace lpda {

class SdlPrintScreen {
  public:
    /// `window` keeps the title `title` but for the notices; pictures smaller than the area
    /// stand centred on black in it.
    SdlPrintScreen(SDL_Window* window, std::string title, int areaWidthPx, int areaHeightPx);

    /// True when `event` is the Print Screen key, which then belongs to nobody else: on its
    /// press (not its repeats) `picture` is written in the colours of `palette`.
    bool takes(const SDL_Event& event, const IndexedPicture& picture,
               std::span<const std::uint32_t, 16> palette);
    /// Puts `words` in the title for `shownMs` (the program's own notice).
    void showNotice(std::string_view words, std::uint64_t shownMs);
    /// Puts the window's own title back once a notice has been shown long enough.
    void restoreTitleWhenDue();
    /// Whether a notice is shown, whose end a wait must not sleep through.
    bool noticeShown() const;

  private:
    SDL_Window* window_;
    PrintScreenKey key_;
};

}  // namespace lpda
