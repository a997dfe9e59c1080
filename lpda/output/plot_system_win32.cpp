#include <cairo.h>

#include "lpda/output/plot_system.h"

namespace lpda::cli {

void releaseFontCaches() {
    // cairo's win32 fonts come from the system: only cairo's own caches to release.
    cairo_debug_reset_static_data();
}

std::string cairoFileName(const std::filesystem::path& file) {
    const std::u8string name = file.u8string();
    return std::string(name.begin(), name.end());
}

}  // namespace lpda::cli
