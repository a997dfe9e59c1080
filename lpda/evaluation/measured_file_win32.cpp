/*
 * Reads a plain file through the standard streams in pieces of up to 64 KiB, asking before each
 * whether to stop.
 */
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "console/translation.h"
#include "lpda/evaluation/measured_file.h"

namespace lpda::cli {

void readFilePieces(const std::string& path, const std::function<void(std::string_view)>& piece,
                    const std::function<bool()>& stopped) {
    const auto failed = [&path](const std::string& why) {
        throw std::runtime_error(path + ": " + why);
    };
    // With an error code status does not throw; a missing file passes both checks and is refused
    // when opening fails.
    std::error_code error;
    const auto status = std::filesystem::status(std::filesystem::path(path), error);
    if (std::filesystem::is_directory(status)) {
        failed(tr("is a folder, not a Touchstone file"));
    }
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
        failed(tr("is neither a plain file nor a pipe"));
    }
    // Text mode would turn CR LF into LF and change the bytes.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        failed(tr("cannot be read"));
    }
    char buffer[64 * 1024];
    while (in) {
        if (stopped()) {
            throw std::runtime_error(tr("interrupted"));
        }
        in.read(buffer, sizeof buffer);
        // The last read usually falls short and fails the stream, yet its bytes count: 70000 bytes
        // arrive as 65536 and 4464.
        if (in.gcount() > 0) {
            piece(std::string_view(buffer, static_cast<std::size_t>(in.gcount())));
        }
    }
    if (in.bad()) {
        failed(tr("cannot be read"));
    }
}

}  // namespace lpda::cli
