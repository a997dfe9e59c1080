// The chart as a PNG file: 8-bit grey, white drawing on black.
#pragma once

#include <filesystem>
#include <string>

#include "kurvbild/chart_picture.h"

namespace kurvbild {

/// Writes `picture` to `file`. The picture is first written beside it into a new file of a
/// fresh, unpredictable name (created exclusively, never through a link) and then renamed
/// over it, so an existing file is replaced only by a complete picture, and no file that
/// merely lies in the way is written through.
/// Gives an empty text on success, else what went wrong.
std::string writePng(const ChartPicture& picture, const std::filesystem::path& file);

}  // namespace kurvbild
