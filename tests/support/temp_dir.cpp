/*
 * Makes a uniquely named folder under the system's temporary one, optionally enters it, and undoes
 * both on destruction.
 */
#include "tests/support/temp_dir.h"

#include <stdexcept>
#include <string>
#include <system_error>

#include "console/unique_file.h"

namespace lpda::testing {

TempDir::TempDir(bool enter) {
    // A new folder of a name nobody can take first, on every system.
    for (int attempt = 0; attempt < 64 && path_.empty(); ++attempt) {
        const std::filesystem::path folder =
            std::filesystem::temp_directory_path() / ("lpdacalc-test-" + unguessableNamePart());
        std::error_code error;
        // An existing folder gives false without an error, so another name is tried; a real error
        // ends the loop with path_ empty.
        if (std::filesystem::create_directory(folder, error)) {
            std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::replace, error);
            path_ = folder;
        } else if (error) {
            break;
        }
    }
    if (path_.empty()) {
        throw std::runtime_error("cannot create a temporary folder");
    }
    if (enter) {
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(path_);
        entered_ = true;
    }
}

TempDir::~TempDir() {
    // The error_code overloads keep a failed clean-up from throwing out of the destructor.
    std::error_code ignored;
    if (entered_) {
        // Left before it is removed, as some systems refuse to delete the current directory.
        std::filesystem::current_path(previous_, ignored);
    }
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace lpda::testing
