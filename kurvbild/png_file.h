// The chart as a PNG file: 8-bit grey, white drawing on black.
#pragma once

#include <filesystem>
#include <string>

#include "kurvbild/chart_picture.h"

namespace kurvbild {

/// Writes `picture` to `file`. The picture is first written beside it under a temporary name
/// and then renamed over it, so an existing file is replaced only by a complete picture.
/// Gives an empty text on success, else what went wrong.
std::string writePng(const ChartPicture& picture, const std::filesystem::path& file);

}  // namespace kurvbild
