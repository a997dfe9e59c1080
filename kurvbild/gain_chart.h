// The gain chart: a design chart of LPDA gain over the element shortening factor τ and the
// spacing factor σ, drawn once into a 669 x 497 two-colour picture. Everything drawn lies
// within x 43-558 and y 15-453, so the picture's top-left 640 x 480 holds all of it.
#pragma once

#include <string_view>
#include <vector>

#include "kurvbild/chart_font.h"
#include "kurvbild/chart_picture.h"

namespace kurvbild {

inline constexpr int kChartWidthPx = 669;
inline constexpr int kChartHeightPx = 497;

/// How a text is set into its box. Every text stands with its capitals' top on the box's top.
enum class LabelFit {
    FillBox,   // letter width and spacing chosen so that the letters span the box's width
    FromLeft,  // letters of the normal width, starting at the box's left
    Centred,   // letters of the normal width, centred between the box's left and right
};

struct ChartLabel {
    std::string_view text;  // UTF-8
    PixelBox box;
    LabelFit fit = LabelFit::FillBox;
};

/// Every text of the chart with the box it is set into.
const std::vector<ChartLabel>& chartLabels();

/// The letters of `label` as `font` sets them, placed in the picture.
TextPixels setLabel(const ChartFont& font, const ChartLabel& label);

/// The whole chart. Without a font (nullptr) everything but the texts is drawn.
ChartPicture drawGainChart(const ChartFont* font);

}  // namespace kurvbild
