#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include "console/unique_file.h"

namespace lpda {

int createNewFile(const std::filesystem::path& path) {
    // The wide name as it is; _O_EXCL fails on any existing entry of that name, a link too.
    return ::_wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                    _S_IREAD | _S_IWRITE);
}

}  // namespace lpda
