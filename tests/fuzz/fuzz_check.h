// What a fuzz target does when a property fails: it says which one and on what input, then
// aborts, so that libFuzzer keeps the input as a reproducer.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace lpda::fuzz {

inline void require(bool holds, const char* property, std::string_view input) {
    if (holds) {
        return;
    }
    std::fprintf(stderr, "property broken: %s\ninput (%zu bytes):", property, input.size());
    constexpr std::size_t shownBytes = 256;
    for (std::size_t i = 0; i < input.size() && i < shownBytes; ++i) {
        std::fprintf(stderr, " %02X", static_cast<unsigned char>(input[i]));
    }
    std::fputs(input.size() > shownBytes ? " ...\n" : "\n", stderr);
    std::abort();
}

}  // namespace lpda::fuzz
