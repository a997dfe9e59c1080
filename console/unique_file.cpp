/*
 * Draws random names until createNewFile accepts one or 64 tries are used up.
 */
#include "console/unique_file.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <random>

namespace lpda {

std::string unguessableNamePart() {
    static std::random_device randomSource;
    std::uniform_int_distribution<unsigned long long> digits;
    std::array<char, 24> part{};
    // Zero padding keeps the length at 16 digits, which fit the array together with the closing
    // null.
    std::snprintf(part.data(), part.size(), "%016llx", digits(randomSource));
    return part.data();
}

int createUniqueFile(const std::filesystem::path& folder, std::string_view prefix,
                     std::string_view extension, std::filesystem::path& path) {
    constexpr int attempts = 64;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        std::string name(prefix);
        name += unguessableNamePart();
        name += extension;
        path = folder / name;
        const int descriptor = createNewFile(path);
        // Only a taken name is worth another draw; any other error goes back at once, with errno
        // as createNewFile left it.
        if (descriptor >= 0 || errno != EEXIST) {
            return descriptor;
        }
    }
    errno = EEXIST;
    return -1;
}

}  // namespace lpda
