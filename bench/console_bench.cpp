// How fast the console draws: a whole screen of text, scrolling, and showing a picture in
// the real window (skipped without a display).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "console/console.h"
#include "console/headless_device.h"
#include "platform/sdl_device.h"

namespace {

std::string rowText(int row) {
    std::string text(lpda::columns, ' ');
    for (int column = 0; column < lpda::columns; ++column) {
        text[static_cast<std::size_t>(column)] =
            static_cast<char>(0x21 + (row * 7 + column) % 0x5E);
    }
    return text;
}

void fillScreen(lpda::Console& console) {
    for (int row = 1; row <= lpda::graphicsRows; ++row) {
        console.moveCursor(row, 1);
        console.printText(rowText(row));
    }
}

// 30 rows of 80 characters, each row one item.
void PrintFullScreen(benchmark::State& state) {
    lpda::HeadlessDevice device;
    lpda::Console console(device);
    console.clearScreen();
    console.enterGraphicsMode();
    for (auto _ : state) {
        fillScreen(console);
        benchmark::DoNotOptimize(console.pixel(639, 479));
    }
    state.SetItemsProcessed(state.iterations() * lpda::columns * lpda::graphicsRows);
    state.SetLabel("characters");
}
BENCHMARK(PrintFullScreen);

// A line end on row 30, thirty times: the whole picture moves up 30 times.
void Scroll30Rows(benchmark::State& state) {
    lpda::HeadlessDevice device;
    lpda::Console console(device);
    console.clearScreen();
    console.enterGraphicsMode();
    fillScreen(console);
    for (auto _ : state) {
        console.moveCursor(lpda::graphicsRows, 1);
        for (int i = 0; i < lpda::graphicsRows; ++i) {
            console.endLine();
        }
        benchmark::DoNotOptimize(console.pixel(0, 0));
    }
    state.SetItemsProcessed(state.iterations() * lpda::graphicsRows);
    state.SetLabel("scrolls");
}
BENCHMARK(Scroll30Rows);

// One present of a full screen of text in the real window: palette lookup into the
// texture, scaling, and the swap.
void SdlPresent(benchmark::State& state) {
    const char* display = ::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        state.SkipWithError("no X display: run under xvfb-run");
        return;
    }
    std::unique_ptr<lpda::SdlDevice> device;
    try {
        device = std::make_unique<lpda::SdlDevice>();
    } catch (const std::runtime_error& error) {
        state.SkipWithError(error.what());
        return;
    }
    lpda::Console console(*device);
    console.clearScreen();
    console.enterGraphicsMode();
    fillScreen(console);
    const lpda::FrameView frame = console.frame();
    for (auto _ : state) {
        device->present(frame, console.palette());
    }
    state.counters["scale"] = device->viewport().scale;
}
BENCHMARK(SdlPresent)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
