// The bytes of a measured file (--measured): a plain file or a pipe, read in pieces, the wait
// for a pipe's writer ended by an interrupt. One source for each system.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace lpda::cli {

/// Hands the file's bytes to `piece` as they come. Refuses (std::runtime_error naming the
/// file) a folder and anything else that is neither a plain file nor a pipe; a pipe with no
/// writer yet is waited for, `stopped` asked every tenth of a second (true: throws
/// "interrupted").
void readFilePieces(const std::string& path, const std::function<void(std::string_view)>& piece,
                    const std::function<bool()>& stopped);

}  // namespace lpda::cli
