// The backup mark on POSIX systems: an extended attribute of the file, which stays with it
// through renames and second names and goes with its last name.
#include <sys/xattr.h>

#include "dataset/backup_mark.h"

namespace lpda::data_set_io::backup_mark_store {

namespace {

constexpr const char* markName = "user.lpdacalc.backup";

}  // namespace

void attach(const std::filesystem::path& file, const std::string& mark) {
    [[maybe_unused]] const int marked =
        ::lsetxattr(file.c_str(), markName, mark.data(), mark.size(), 0);
}

bool carries(const std::filesystem::path& file, const std::string& mark) {
    std::string found(mark.size() + 1, '\0');  // room for one byte more: longer differs
    const ssize_t length = ::lgetxattr(file.c_str(), markName, found.data(), found.size());
    return length >= 0 && static_cast<std::size_t>(length) == mark.size() &&
           found.compare(0, mark.size(), mark) == 0;
}

}  // namespace lpda::data_set_io::backup_mark_store
