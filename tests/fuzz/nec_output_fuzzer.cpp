// nec2c's output reader on whatever a nec2c may leave behind: the bytes as they are, cut off
// part-way (a run stopped), and the lines of two halves interleaved (two writers in one file).
// Each is read into figures that are all finite, or refused with a message of printable ASCII
// that shows the bytes it quotes escaped and shortened. The count of finished frequencies is
// the same however the output arrives in pieces.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "nec/nec_output.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

using lpda::fuzz::require;
namespace nec = lpda::nec;

bool printable(std::string_view text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) {
            return false;
        }
    }
    return true;
}

void checkRead(std::string_view text, std::string_view input) {
    std::vector<nec::FrequencyResult> results;
    try {
        results = nec::parseNecOutput(text);
    } catch (const nec::OutputError& error) {
        const std::string_view message = error.what();
        require(printable(message), "a refusal's message is printable ASCII", input);
        require(message.size() <= 200, "a refusal's message is a short line", input);
        return;
    }
    for (const auto& result : results) {
        require(std::isfinite(result.frequencyMHz) && std::isfinite(result.rOhm) &&
                    std::isfinite(result.xOhm) && std::isfinite(result.efficiencyPercent),
                "the figures read are finite", input);
        require(!result.pattern.empty(), "a frequency read has its pattern", input);
        bool forward = false;
        bool backward = false;
        for (const auto& point : result.pattern) {
            require(std::isfinite(point.phiDeg) && std::isfinite(point.gainDbi),
                    "the pattern read is finite", input);
            forward = forward || std::remainder(point.phiDeg, 360.0) == 0;
            backward = backward || std::remainder(point.phiDeg - 180, 360.0) == 0;
        }
        for (const auto& point : result.sphere) {
            require(std::isfinite(point.phiDeg) && std::isfinite(point.thetaDeg) &&
                        std::isfinite(point.gainDbi),
                    "the sphere read is finite", input);
        }
        const nec::Performance overGround = nec::performanceOf(result, 50, true);
        require(std::isfinite(overGround.beamwidthDeg) && overGround.beamwidthDeg >= 0 &&
                    overGround.beamwidthDeg <= 360,
                "a beam width over ground lies within a turn", input);
        const nec::Performance performance = nec::performanceOf(result, 50);
        require(!std::isnan(performance.swr) && performance.swr >= 1, "an SWR is 1 or more", input);
        require(std::isfinite(performance.beamwidthDeg) && performance.beamwidthDeg >= 0 &&
                    performance.beamwidthDeg <= 360,
                "a beam width lies within a turn", input);
        require(!forward || std::isfinite(performance.gainDbi), "the forward gain is finite",
                input);
        require(!(forward && backward) || std::isfinite(performance.frontToBackDb),
                "the front-to-back ratio is finite", input);
    }
}

std::vector<std::string_view> linesOf(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        lines.push_back(text.substr(0, end == std::string_view::npos ? text.size() : end + 1));
        text.remove_prefix(lines.back().size());
    }
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    checkRead(input, input);

    // Cut off where the first bytes say, as a run stopped part-way leaves it.
    const std::size_t cut =
        size < 2 ? 0 : (static_cast<std::size_t>(data[0]) << 8 | data[1]) % (size + 1);
    checkRead(input.substr(0, cut), input);

    // The lines of the two halves in turn.
    const auto first = linesOf(input.substr(0, size / 2));
    const auto second = linesOf(input.substr(size / 2));
    std::string interleaved;
    for (std::size_t line = 0; line < std::max(first.size(), second.size()); ++line) {
        if (line < first.size()) {
            interleaved += first[line];
        }
        if (line < second.size()) {
            interleaved += second[line];
        }
    }
    checkRead(interleaved, input);

    // nec2c's last words as a message shows them.
    const std::string last = nec::shownText(nec::lastLineOf(input));
    require(printable(last) && last.size() <= 80 + 3, "a quoted line is short and printable",
            input);

    // The progress count, the output read in pieces of the sizes the bytes say.
    nec::FinishedFrequencyCounter whole;
    whole.add(input);
    nec::FinishedFrequencyCounter pieces;
    std::size_t at = 0;
    for (std::size_t step = 0; at < size; ++step) {
        const std::size_t length = 1 + data[step % size] % 37;
        pieces.add(input.substr(at, length));
        at += length;
    }
    require(pieces.count() == whole.count(), "pieces count as the whole output", input);
    return 0;
}
