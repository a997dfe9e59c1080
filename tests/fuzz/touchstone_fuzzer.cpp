// The Touchstone reader on arbitrary bytes: a file either reads or is refused at one of its
// own lines; what reads has rising finite frequencies, finite reflections and a positive
// reference, and written again reads back exactly the same.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "lpda/evaluation/touchstone.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

using lpda::fuzz::require;

// Runs only on input the reader accepted. The finiteness checks come before the round trip because
// a NaN never equals itself and would fail the exact comparisons there.
void checkRead(const lpda::cli::Reflections& read, std::string_view input) {
    require(!read.points.empty(), "a file read holds a point", input);
    require(std::isfinite(read.referenceOhm) && read.referenceOhm > 0, "the reference is positive",
            input);
    // Starts below zero so that a first point at 0 MHz passes; after that a repeated frequency
    // fails, as the comparison is strict.
    double previous = -1;
    for (const auto& point : read.points) {
        require(std::isfinite(point.frequencyMHz) && point.frequencyMHz > previous,
                "frequencies are finite and rise", input);
        require(std::isfinite(point.reflection.real()) && std::isfinite(point.reflection.imag()),
                "reflections are finite", input);
        previous = point.frequencyMHz;
    }
    const auto again = lpda::cli::readTouchstone(lpda::cli::touchstoneText(read, {"again"}));
    // The equal sizes are required before the loop below, which indexes both lists with one index.
    require(again.referenceOhm == read.referenceOhm && again.points.size() == read.points.size(),
            "written again it reads back", input);
    for (std::size_t index = 0; index < read.points.size(); ++index) {
        require(again.points[index].frequencyMHz == read.points[index].frequencyMHz &&
                    again.points[index].reflection == read.points[index].reflection,
                "every point reads back exactly", input);
    }
    for (const auto& point : lpda::cli::measuredPoints(read, 50)) {
        // Negated rather than written as at least 1, so a NaN passes, as infinity does.
        require(!(point.swr < 1), "an SWR is at least 1", input);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // One more than the newlines: empty input counts as 1 line, and "a\n" as 2, so a refusal may
    // name the line after the last newline.
    const int lines = 1 + static_cast<int>(std::count(input.begin(), input.end(), '\n'));
    try {
        checkRead(lpda::cli::readTouchstone(input), input);
    } catch (const lpda::cli::TouchstoneError& error) {
        // Only this exception counts as a refusal; one of an unrelated type leaves the function
        // and ends the run.
        require(error.line >= 1 && error.line <= lines, "a refusal names one of the file's lines",
                input);
    }
    return 0;
}
