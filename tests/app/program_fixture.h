// A whole program run on the headless device, in a temporary working folder, with the real
// command interpreter and chart program of the build.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/main_cycle.h"
#include "console/console.h"
#include "console/cp437.h"
#include "console/headless_device.h"
#include "design/design_records.h"
#include "tests/support/screen_reader.h"
#include "tests/support/temp_dir.h"

namespace lpda::testing {

class ProgramTest : public ::testing::Test {
  protected:
    ProgramTest() : console_(device_, Console::Options{.programDirectory = LPDA_BIN_DIR}) {
        unsetenv("COMSPEC");
        // The chart viewer finds no display and ends at once, as it does without one.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
    }

    void writeFile(const std::string& name, std::string_view bytes) {
        std::ofstream out(folder_.path() / name, std::ios::binary);
        out << bytes;
    }

    std::string readFile(const std::string& name) {
        std::ifstream in(folder_.path() / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    /// Types a line and Enter.
    void answer(std::string_view utf8) {
        device_.type(cp437FromUtf8(utf8));
        device_.typeEnter();
    }

    /// Enter for the load dialog and the five form fields.
    void acceptLoadAndForm() {
        for (int i = 0; i < 6; ++i) {
            device_.typeEnter();
        }
    }

    /// Runs the program until it ends; nothing when it ran out of keys instead.
    std::optional<ProgramEnd> run() {
        try {
            mainCycle(console_, parameters_, result_,
                      [this](std::string_view words) { notices_.emplace_back(words); });
        } catch (const ProgramEnd& end) {
            return end;
        } catch (const ScriptExhausted&) {
        }
        return std::nullopt;
    }

    ScreenReader screen() const { return ScreenReader(console_); }

    TempDir folder_;
    HeadlessDevice device_;
    Console console_;
    DesignParameters parameters_;
    DesignResult result_;
    /// What the program gave a window for its title, in order.
    std::vector<std::string> notices_;
};

/// The sample data set: single band, 144 to 146 MHz, factor 0.95, spacing factor 0.1805.
inline constexpr std::string_view sampleDataSet = "n\r\n 144 \r\n 146 \r\n .95 \r\n .1805 \r\n";

}  // namespace lpda::testing
