// The chart kept between starts. Drawing it (hinting its lettering above all) takes several
// times as long as reading it back, and it is the same picture at every start as long as
// neither the font nor the program changes; so the viewer keeps what it drew in the user's
// cache folder and shows that the next time.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kurvbild/chart_picture.h"

namespace kurvbild {

/// Where the kept chart lives: $XDG_CACHE_HOME/lpdacalc/kurvbild-chart, or
/// ~/.cache/lpdacalc/kurvbild-chart when XDG_CACHE_HOME is unset or not an absolute path;
/// nothing without an absolute HOME either.
std::optional<std::filesystem::path> chartCacheFile();

/// The running program's build identity (its GNU build ID, in hexadecimal); nothing when it
/// was linked without one.
std::optional<std::string> programBuildId();

/// What a kept chart must have been drawn with to be shown again: the program `buildId` and
/// the font file (its name, device, inode, size and modification time); nothing when the
/// font file cannot be looked at.
std::optional<std::string> chartCacheKey(std::string_view buildId,
                                         const std::filesystem::path& fontFile);

/// A kept chart's file contents: `picture` under `key`.
std::vector<unsigned char> encodeChartCache(std::string_view key, const ChartPicture& picture);

/// The picture `width` x `height` that the file contents `bytes` keep under `key`; nothing
/// when they keep it under another key or size, or are damaged (anything but what
/// encodeChartCache makes).
std::optional<ChartPicture> decodeChartCache(std::span<const unsigned char> bytes,
                                             std::string_view key, int width, int height);

/// The picture kept in `file` under `key`, `width` x `height`; nothing when there is none,
/// or it was kept under another key, has another size, or is damaged.
std::optional<ChartPicture> readChartCache(const std::filesystem::path& file, std::string_view key,
                                           int width, int height);

/// Keeps `picture` in `file` under `key`, creating the folder when missing (for the user
/// alone). The file is replaced only by a complete one. Gives an empty text on success, else
/// what went wrong.
std::string writeChartCache(const std::filesystem::path& file, std::string_view key,
                            const ChartPicture& picture);

}  // namespace kurvbild
