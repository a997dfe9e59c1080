/*
 * Keeps one flag for each thread, which EnglishOnly sets and translationHeld reports, and counts
 * columns of UTF-8 text.
 */
#include <algorithm>

#include "console/translation.h"
#include "console/translation_state.h"

namespace lpda {

namespace {
thread_local bool englishOnly = false;
}  // namespace

bool translationHeld() {
    return englishOnly;
}

EnglishOnly::EnglishOnly() : previous_(englishOnly) {
    englishOnly = true;
}

EnglishOnly::~EnglishOnly() {
    // Restoring the saved value instead of false lets scopes nest.
    englishOnly = previous_;
}

std::size_t columnsOf(const std::string& text) {
    // Continuation bytes (10xxxxxx) are skipped, so the two bytes of "é" count as one.
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

}  // namespace lpda
