/*
 * Builds the data folder's path from HOME, or from the password database when HOME is unset or
 * empty; the folder is not created here.
 */
#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "platform/user_folders.h"

namespace lpda {

std::optional<std::filesystem::path> defaultDataFolder() {
    std::string home;
    if (const char* variable = ::getenv("HOME"); variable != nullptr) {
        home = variable;
    }
    if (home.empty()) {
        if (const passwd* user = ::getpwuid(::getuid()); user != nullptr && user->pw_dir) {
            home = user->pw_dir;
        }
    }
    // A relative HOME gives nothing; the password entry is not tried then.
    if (home.empty() || !std::filesystem::path(home).is_absolute()) {
        return std::nullopt;
    }
    return std::filesystem::path(home) / "lpdacalc";
}

}  // namespace lpda
