/*
 * Tears down global font state and passes path bytes unconverted.
 */
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include "lpda/output/plot_system.h"

namespace lpda::cli {

void releaseFontCaches() {
    cairo_debug_reset_static_data();
    // Must come second: cairo's caches hold fontconfig objects until reset.
    FcFini();
}

std::string cairoFileName(const std::filesystem::path& file) {
    return file.string();
}

}  // namespace lpda::cli
