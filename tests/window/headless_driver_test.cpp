// The window device without a display: the drivers that show nothing run it when asked for by
// name (tests, benchmarks), and SDL's own fall-back to one of them is refused.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/sdl_device.h"

namespace lpda {
namespace {

/// Sets or removes environment variables for one case, and puts back what was there.
class ScopedVariables {
  public:
    explicit ScopedVariables(std::vector<std::pair<const char*, const char*>> changes) {
        for (const auto& [name, value] : changes) {
            const char* old = ::getenv(name);
            saved_.push_back(
                {name, old != nullptr ? std::optional<std::string>(old) : std::nullopt});
            if (value != nullptr) {
                ::setenv(name, value, 1);
            } else {
                ::unsetenv(name);
            }
        }
    }
    ~ScopedVariables() {
        for (const auto& [name, value] : saved_) {
            if (value) {
                ::setenv(name, value->c_str(), 1);
            } else {
                ::unsetenv(name);
            }
        }
    }
    ScopedVariables(const ScopedVariables&) = delete;
    ScopedVariables& operator=(const ScopedVariables&) = delete;

  private:
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

TEST(WithoutDisplay, OnlyADriverAskedForByNameStartsTheDevice) {
    struct Case {
        const char* asked;  // SDL_VIDEODRIVER
        const char* refusal;
    };
    const Case cases[] = {
        {"offscreen", nullptr},
        {"dummy", nullptr},
        {"x11,offscreen", nullptr},
        {nullptr, "no display (DISPLAY is not set)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked != nullptr ? c.asked : "SDL_VIDEODRIVER unset");
        const ScopedVariables environment(
            {{"SDL_VIDEODRIVER", c.asked}, {"DISPLAY", nullptr}, {"WAYLAND_DISPLAY", nullptr}});
        SdlDevice device;
        try {
            device.viewport();  // starts the video driver
            EXPECT_TRUE(c.refusal == nullptr) << "started";
        } catch (const NoDisplay& error) {
            EXPECT_STREQ(error.what(), c.refusal);
        }
    }
}

}  // namespace
}  // namespace lpda
