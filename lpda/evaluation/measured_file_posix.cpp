/*
 * Reads a plain file or a pipe in pieces of up to 64 KiB and hands each to a callback, asking
 * between reads whether to stop. The file is opened without blocking, and its type then decides
 * the rest: a plain file is set back to blocking reads, a pipe is polled before each read, and the
 * other types are refused. Failures are thrown, and Descriptor closes the file on every way out.
 */
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "console/translation.h"
#include "lpda/evaluation/measured_file.h"

namespace lpda::cli {

namespace {

// Owns one descriptor and closes it when destroyed; the negative value of a failed open is held
// but not closed.
class Descriptor {
  public:
    explicit Descriptor(int descriptor) : descriptor_(descriptor) {}
    ~Descriptor() {
        if (descriptor_ >= 0) {
            close(descriptor_);
        }
    }
    // A copy would close the same descriptor a second time.
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return descriptor_; }

  private:
    int descriptor_;
};

}  // namespace

void readFilePieces(const std::string& path, const std::function<void(std::string_view)>& piece,
                    const std::function<bool()>& stopped) {
    const auto failed = [&path](const std::string& why) {
        throw std::runtime_error(path + ": " + why);
    };
    // Without blocking: a pipe with no writer yet would hold open() beyond any interrupt.
    const Descriptor file(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.get() < 0) {
        failed(tr("cannot be read: ") + std::strerror(errno));
    }
    struct stat status {};
    // Asks the open descriptor, not the path, so the type checked is that of the file actually
    // read.
    if (fstat(file.get(), &status) != 0) {
        failed(tr("cannot be read: ") + std::strerror(errno));
    }
    if (S_ISDIR(status.st_mode)) {
        failed(tr("is a folder, not a Touchstone file"));
    }
    const bool pipe = S_ISFIFO(status.st_mode);
    if (!pipe && !S_ISREG(status.st_mode)) {
        failed(tr("is neither a plain file nor a pipe"));
    }
    if (!pipe) {
        const int flags = fcntl(file.get(), F_GETFL);
        if (flags < 0 || fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
            failed(tr("cannot be read: ") + std::strerror(errno));
        }
    }
    char buffer[64 * 1024];
    for (;;) {
        if (pipe) {
            // A pipe: read once poll says there is something (data, or the writer's end);
            // a pipe that never had a writer says nothing and is waited for.
            pollfd waiting{file.get(), POLLIN, 0};
            // The timeout of 100 ms lets stopped be asked while the writer is silent.
            const int ready = poll(&waiting, 1, 100);
            if (stopped()) {
                throw std::runtime_error(tr("interrupted"));
            }
            if (ready < 0 && errno != EINTR) {
                failed(tr("cannot be read: ") + std::strerror(errno));
            }
            // Reading now would return 0 on a pipe without a writer, which would pass for the end
            // of the file.
            if (ready <= 0) {
                continue;
            }
        } else if (stopped()) {
            throw std::runtime_error(tr("interrupted"));
        }
        const ssize_t count = read(file.get(), buffer, sizeof buffer);
        if (count < 0) {
            // A signal, or a pipe found empty after all, is no failure: the loop polls and asks
            // stopped again.
            if (errno == EINTR || errno == EAGAIN) {
                continue;
            }
            failed(tr("cannot be read: ") + std::strerror(errno));
        }
        if (count == 0) {
            return;
        }
        // The view points into the reused buffer, so the callback must copy what it wants to keep.
        piece(std::string_view(buffer, static_cast<std::size_t>(count)));
    }
}

}  // namespace lpda::cli
