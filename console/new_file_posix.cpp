/*
 * Opens a new file for writing, failing when the name exists.
 */
#include <fcntl.h>

#include "console/unique_file.h"

namespace lpda {

int createNewFile(const std::filesystem::path& path) {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
}

}  // namespace lpda
