// The chart drawn once for all tests of a program: with its lettering, and without it, so that
// a test can tell the letters' pixels from everything else.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "kurvbild/chart_font.h"
#include "kurvbild/gain_chart.h"

namespace kurvbild::testing {

struct DrawnCharts {
    std::optional<ChartFont> font;
    std::optional<ChartPicture> lettered;
    ChartPicture unlettered = drawGainChart(nullptr);

    // Set by the lettering alone.
    bool isLetter(int x, int y) const { return lettered->at(x, y) && !unlettered.at(x, y); }
};

inline const DrawnCharts& drawnCharts() {
    static const DrawnCharts charts = [] {
        DrawnCharts made;
        if (const auto file = findChartFontFile()) {
            made.font = ChartFont::open(*file);
        }
        if (made.font) {
            made.lettered = drawGainChart(&*made.font);
        }
        return made;
    }();
    return charts;
}

class ChartTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The chart's font comes with the build's dependencies; without it the chart is wrong.
        ASSERT_TRUE(drawnCharts().lettered.has_value())
            << "no readable DejaVu Sans font (fonts-dejavu-core, or KURVBILD_FONT)";
    }
    const ChartPicture& chart() const { return *drawnCharts().lettered; }
    const ChartPicture& lines() const { return drawnCharts().unlettered; }
    bool isLetter(int x, int y) const { return drawnCharts().isLetter(x, y); }
};

// Chart coordinates to pixels as the chart's scales define them: τ 1.00 at x 75 down to 0.77
// at x 558, σ 0.22 at y 29 down to 0.04 at y 407, 21 pixels per 0.01.
inline double pixelX(double tau) {
    return 75 + 21 * (1.00 - tau) / 0.01;
}
inline double pixelY(double sigma) {
    return 29 + 21 * (0.22 - sigma) / 0.01;
}

// The optimum band's centre line, straight from σ 0.187 at the left frame to σ 0.139 at the
// right frame.
inline double bandY(double x) {
    return pixelY(0.187) + (pixelY(0.139) - pixelY(0.187)) * (x - 75) / (558 - 75);
}

inline int nearest(double value) {
    return static_cast<int>(std::lround(value));
}

}  // namespace kurvbild::testing
