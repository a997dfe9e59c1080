/*
 * Flushes and closes stdout once, at a program's end, and folds an earlier error, a failed flush
 * and a failed close into the exit status.
 */
#include "console/standard_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace lpda {

int finishStandardOutput(std::string_view program, int status) {
    // Read first, because a write that failed earlier may leave nothing to flush, and the stream
    // cannot be asked after fclose. Its errno is not known here, hence the message without a
    // reason.
    const bool failedBefore = std::ferror(stdout) != 0;
    int error = 0;
    errno = 0;
    bool failed = std::fflush(stdout) != 0;
    if (failed) {
        error = errno;
    }
    // With nothing left to write, EBADF only says that there was no standard output to close.
    errno = 0;
    if (std::fclose(stdout) != 0 && !failed && errno != EBADF) {
        failed = true;
        error = errno;
    }
    if (!failed && !failedBefore) {
        return status;
    }
    if (status == 0 && error != EPIPE) {
        if (error != 0) {
            std::fprintf(stderr, "%.*s: cannot write to standard output: %s\n",
                         static_cast<int>(program.size()), program.data(), std::strerror(error));
        } else {
            std::fprintf(stderr, "%.*s: cannot write to standard output\n",
                         static_cast<int>(program.size()), program.data());
        }
    }
    return status == 0 ? 1 : status;
}

}  // namespace lpda
