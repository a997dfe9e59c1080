// A console on the headless device, on a cleared graphics screen as every screen starts.
#pragma once

#include <gtest/gtest.h>

#include <functional>

#include "console/console.h"
#include "console/cp437.h"
#include "console/headless_device.h"
#include "tests/support/screen_reader.h"

namespace lpda::testing {

/// Runs `step`, which must end the program, and gives the exit status it ended with.
inline int exitStatusOf(const std::function<void()>& step) {
    try {
        step();
    } catch (const ProgramEnd& end) {
        return end.exitStatus;
    }
    ADD_FAILURE() << "the program did not end";
    return -1;
}

/// Runs `step`, which must fail, and gives the failure code.
inline int failureOf(const std::function<void()>& step) {
    try {
        step();
    } catch (const Failure& failure) {
        return failure.code;
    }
    ADD_FAILURE() << "no failure";
    return -1;
}

class ConsoleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        console.clearScreen();
        console.enterGraphicsMode();
    }

    ScreenReader screen() const { return ScreenReader(console); }

    HeadlessDevice device;
    Console console{device};
};

}  // namespace lpda::testing
