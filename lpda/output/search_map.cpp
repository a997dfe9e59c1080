/*
 * Paints one fixed-size picture of a finished design search from a MapData. It goes either to a
 * PNG through writeSearchMap or to a recording surface that searchMapTexts discards after
 * collecting text boxes. Both run drawPicture, which paints the page, sets the font face the
 * helpers rely on, then draws the map with its legend on the left and the winner's two charts on
 * the right. Later shapes cover earlier ones, so the order of the drawing steps decides what stays
 * visible. The helpers share one cairo context, and text() also fills the thread-local
 * recordedTexts while that is set.
 */
#include "lpda/output/search_map.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "console/translation.h"
#include "design/design.h"
#include "lpda/output/plot.h"
#include "lpda/output/plot_system.h"

namespace lpda::cli {

namespace {

// A rectangle in cairo's units: x and y are the top left corner and y grows downwards, so
// everything plotted upwards has to be subtracted from y + height.
struct Area {
    double x, y, width, height;
};

std::string fixed(double value, int decimals) {
    // snprintf cuts a longer number off at 31 characters rather than writing past the buffer.
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    return buffer;
}

/// Where searchMapTexts collects the texts drawn, none while drawing a picture.
thread_local std::vector<PlotTextBox>* recordedTexts = nullptr;

// Measures in the face currently selected, as text() draws, so the two agree when given the same
// size. The context's font size stays changed afterwards.
double advanceOf(cairo_t* cr, const std::string& words, double size) {
    cairo_set_font_size(cr, size);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, words.c_str(), &extents);
    return extents.x_advance;
}

// Draws in the caller's colour with y as the baseline. alignX is the share of the advance lying
// left of x: 0 starts there, 0.5 centres, 1 ends there. Words 40 wide at x = 100 with 0.5 start at
// 80.
void text(cairo_t* cr, double x, double y, const std::string& words, double alignX, double size) {
    cairo_set_font_size(cr, size);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, words.c_str(), &extents);
    if (recordedTexts != nullptr) {
        // The map draws untransformed: user space is the picture's.
        PlotTextBox box;
        box.text = words;
        // The bearing moves from the pen's start to the ink, so the box covers what is visible and
        // not the advance, which also holds the side spacing.
        box.left = x - extents.x_advance * alignX + extents.x_bearing;
        box.top = y + extents.y_bearing;
        box.right = box.left + extents.width;
        box.bottom = box.top + extents.height;
        cairo_clip_extents(cr, &box.clipLeft, &box.clipTop, &box.clipRight, &box.clipBottom);
        recordedTexts->push_back(box);
    }
    cairo_move_to(cr, x - extents.x_advance * alignX, y);
    cairo_show_text(cr, words.c_str());
    // Showing text leaves a current point at its end, and a following cairo_arc would draw a line
    // from there.
    cairo_new_path(cr);
}

/// Blue (low) through green and yellow to red (high).
void bandColour(cairo_t* cr, double share) {
    const double s = std::clamp(share, 0.0, 1.0);
    // Each channel is a plateau with sloping sides, centred at a share of 0.75 for red, 0.5 for
    // green and 0.25 for blue. At 0.5 the terms are 0.5, 1 and 0.5, which the last line lifts to
    // 0.625, 1 and 0.625; the lift by 0.25 keeps every band clear of black.
    const double r = std::clamp(1.5 - std::fabs(4 * s - 3), 0.0, 1.0);
    const double g = std::clamp(1.5 - std::fabs(4 * s - 2), 0.0, 1.0);
    const double b = std::clamp(1.5 - std::fabs(4 * s - 1), 0.0, 1.0);
    cairo_set_source_rgb(cr, 0.25 + 0.75 * r, 0.25 + 0.75 * g, 0.25 + 0.75 * b);
}

/// The gain at a place from the evaluated designs around it (inverse squared distances in
/// the axes' own spans), and whether the nearest design holds the constraints.
struct Sample {
    double gain;
    bool feasible;
    // False when the field holds no built design; gain is then a placeholder 0 and must not be
    // coloured as a gain.
    bool any;
};

// u and v run from 0 to 1 across the tau and sigma ranges, so both axes count equally whatever
// their units. An empty field yields neither a gain nor feasibility.
Sample sampleAt(const std::vector<MapPoint>& field, double u, double v, const MapData& data) {
    double weights = 0;
    double sum = 0;
    double nearest = INFINITY;
    bool feasible = false;
    bool any = false;
    // The floor keeps a range of a single value from dividing by zero.
    const double tauSpan = std::max(data.tau.high - data.tau.low, 1e-9);
    const double sigmaSpan = std::max(data.sigma.high - data.sigma.low, 1e-9);
    for (const auto& point : field) {
        const double du = (point.tau - data.tau.low) / tauSpan - u;
        const double dv = (point.sigma - data.sigma.low) / sigmaSpan - v;
        const double distance2 = du * du + dv * dv;
        // Tested before the built check, so a design that was not built still decides the shading
        // although it adds no gain. Of two equally near designs the first in the field wins.
        if (distance2 < nearest) {
            nearest = distance2;
            feasible = point.feasible;
        }
        if (!point.built) {
            continue;
        }
        any = true;
        // distance2 is already a square, so the weight falls with the fourth power of the
        // distance: 10000 at 0.1, but 625 at 0.2. The floor caps it at 1e12 for a cell lying on a
        // design.
        const double weight = 1 / std::max(distance2 * distance2, 1e-12);
        weights += weight;
        sum += weight * point.worstGainDbi;
    }
    return {any ? sum / weights : 0, feasible, any};
}

// Frames the area and labels six evenly spaced values on each side. It is called after the
// contents so that the frame lies over their edges, and it leaves the colour black and the line
// width 1.
void axes(cairo_t* cr, Area area, double xLow, double xHigh, double yLow, double yHigh,
          const std::string& xLabel, const std::string& yLabel, int xDecimals, int yDecimals) {
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, 1);
    cairo_rectangle(cr, area.x, area.y, area.width, area.height);
    cairo_stroke(cr);
    for (int tick = 0; tick <= 5; ++tick) {
        const double share = tick / 5.0;
        const double x = area.x + share * area.width;
        const double y = area.y + area.height - share * area.height;
        text(cr, x, area.y + area.height + 16, fixed(xLow + share * (xHigh - xLow), xDecimals), 0.5,
             12);
        text(cr, area.x - 6, y + 4, fixed(yLow + share * (yHigh - yLow), yDecimals), 1, 12);
    }
    text(cr, area.x + area.width / 2, area.y + area.height + 34, xLabel, 0.5, 13);
    cairo_save(cr);
    cairo_move_to(cr, area.x - 48, area.y + area.height / 2);
    // The current point stays where it is on the page when the axes turn, so the relative move
    // that follows runs along the rotated text and centres it on the area's height.
    cairo_rotate(cr, -M_PI / 2);
    cairo_set_font_size(cr, 13);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, yLabel.c_str(), &extents);
    cairo_rel_move_to(cr, -extents.x_advance / 2, 0);
    cairo_show_text(cr, yLabel.c_str());
    cairo_restore(cr);
    // cairo_restore does not bring back the path, so the point left by the text is dropped here.
    cairo_new_path(cr);
}

void drawMap(cairo_t* cr, Area area, const MapData& data) {
    // toX and toY do not clamp: a design outside the ranges lands outside the map.
    const auto toX = [&](double tau) {
        return area.x +
               (tau - data.tau.low) / std::max(data.tau.high - data.tau.low, 1e-9) * area.width;
    };
    const auto toY = [&](double sigma) {
        return area.y + area.height -
               (sigma - data.sigma.low) / std::max(data.sigma.high - data.sigma.low, 1e-9) *
                   area.height;
    };
    double low = INFINITY;
    double high = -INFINITY;
    for (const auto& point : data.field) {
        if (point.built) {
            low = std::min(low, point.worstGainDbi);
            high = std::max(high, point.worstGainDbi);
        }
    }
    // Without a built design low is still infinite and high minus infinity, so a 0 to 1 scale
    // stands in to keep the arithmetic finite.
    if (!(low <= high)) {
        low = 0;
        high = 1;
    }
    // Ten bands at most: everything further below the best is one colour.
    high = std::ceil(high);
    // Gains from 3.4 to 16.2 give high = 17 and low = 7. If every gain is exactly 8, both ends
    // round to 8 and the next line raises high to 9, so that high - low never divides by zero.
    low = std::max(std::floor(low), high - 10);
    high = std::max(high, low + 1);
    // Filled contours: the field sampled on cells, each cell coloured by its 1 dB band.
    constexpr int cells = 150;
    const double cellWidth = area.width / cells;
    const double cellHeight = area.height / cells;
    std::vector<Sample> samples(cells * cells);
    for (int row = 0; row < cells; ++row) {
        for (int column = 0; column < cells; ++column) {
            const double u = (column + 0.5) / cells;
            // Row 0 is at the top of the picture, where sigma is highest.
            const double v = 1 - (row + 0.5) / cells;
            const Sample sample = sampleAt(data.field, u, v, data);
            // Kept for the shading pass, which would otherwise walk the whole field again for each
            // cell.
            samples[row * cells + column] = sample;
            if (sample.any) {
                // Rounding down to the whole dB makes the steps between bands. With low = 7 and
                // high = 17 a gain of 9.6 gives (9 - 7) / 10 = 0.2, the same share the legend
                // computes for band 2.
                bandColour(cr, (std::max(std::floor(sample.gain), low) - low) / (high - low));
            } else {
                cairo_set_source_rgb(cr, 0.85, 0.85, 0.85);
            }
            // Cell edges fall between pixels, so each cell reaches half a unit further to cover
            // the seam to its neighbour.
            cairo_rectangle(cr, area.x + column * cellWidth, area.y + row * cellHeight,
                            cellWidth + 0.5, cellHeight + 0.5);
            cairo_fill(cr);
        }
    }
    // Where the nearest design breaks a constraint: shaded with grey hatching.
    cairo_save(cr);
    // The cells are gathered into one path and used as a clip, so the translucent grey is painted
    // once and their overlaps do not turn darker. If no cell is infeasible the clip is empty and
    // nothing is painted.
    for (int row = 0; row < cells; ++row) {
        for (int column = 0; column < cells; ++column) {
            if (!samples[row * cells + column].feasible) {
                cairo_rectangle(cr, area.x + column * cellWidth, area.y + row * cellHeight,
                                cellWidth + 0.5, cellHeight + 0.5);
            }
        }
    }
    cairo_clip(cr);
    cairo_set_source_rgba(cr, 0.3, 0.3, 0.3, 0.45);
    cairo_paint(cr);
    cairo_set_source_rgba(cr, 0.1, 0.1, 0.1, 0.6);
    cairo_set_line_width(cr, 1);
    // Starts one height left of the area, because the slanted lines move right by the full height
    // as they rise; starting at 0 would leave the upper left corner without hatching.
    for (double offset = -area.height; offset < area.width; offset += 9) {
        cairo_move_to(cr, area.x + offset, area.y + area.height);
        cairo_line_to(cr, area.x + offset + area.height, area.y);
    }
    cairo_stroke(cr);
    cairo_restore(cr);

    // The table estimate depends on tau alone: its contours are upright lines where it
    // reaches a whole dBd.
    cairo_save(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_set_line_width(cr, 1.5);
    const double dashes[] = {6, 4};
    cairo_set_dash(cr, dashes, 2, 0);
    float previous = gainEstimate(static_cast<float>(data.tau.low));
    double lastLabelX = -INFINITY;
    int labelRow = 0;
    constexpr int steps = 400;
    for (int step = 1; step <= steps; ++step) {
        const double tau = data.tau.low + (data.tau.high - data.tau.low) * step / steps;
        const float estimate = gainEstimate(static_cast<float>(tau));
        // Compares neighbouring steps, so a line stands at the first step past the whole value, at
        // most 1/400 of the tau range late. A step that passes two whole values draws one line,
        // labelled with the higher.
        if (std::floor(estimate) > std::floor(previous)) {
            const double x = toX(tau);
            cairo_move_to(cr, x, area.y);
            cairo_line_to(cr, x, area.y + area.height);
            cairo_stroke(cr);
            cairo_set_dash(cr, nullptr, 0, 0);
            // A label less than 75 units after the previous one moves down a row, cycling through
            // three; otherwise it returns to the top. Lines at 100, 150 and 300 get rows 0, 1 and
            // 0. The first label sees an infinite gap and takes row 0.
            labelRow = x - lastLabelX < 75 ? (labelRow + 1) % 3 : 0;
            lastLabelX = x;
            // Left of its line where the map's right edge would cut it.
            const std::string words = tr("table ") + fixed(std::floor(estimate), 0) + " dBd";
            const bool fits = x + 3 + advanceOf(cr, words, 11) <= area.x + area.width - 2;
            text(cr, fits ? x + 3 : x - 3, area.y + 14 + 14 * labelRow, words, fits ? 0 : 1, 11);
            cairo_set_dash(cr, dashes, 2, 0);
        }
        previous = estimate;
    }
    cairo_restore(cr);

    // The global stage's designs, the local searches' paths, the winner.
    cairo_set_source_rgb(cr, 0, 0, 0);
    for (const auto& point : data.grid) {
        cairo_arc(cr, toX(point.tau), toY(point.sigma), 2.5, 0, 2 * M_PI);
        // Filled one at a time, since cairo would join successive arcs with lines.
        cairo_fill(cr);
    }
    cairo_set_line_width(cr, 1.5);
    for (const auto& path : data.paths) {
        for (std::size_t index = 0; index < path.size(); ++index) {
            const double x = toX(path[index].tau);
            const double y = toY(path[index].sigma);
            index == 0 ? cairo_move_to(cr, x, y) : cairo_line_to(cr, x, y);
        }
        cairo_stroke(cr);
        // The dots wait until the line is stroked, because an arc added to the open path would
        // become part of it.
        for (const auto& point : path) {
            cairo_arc(cr, toX(point.tau), toY(point.sigma), 1.8, 0, 2 * M_PI);
            cairo_fill(cr);
        }
    }
    const double wx = toX(data.winner.tau);
    const double wy = toY(data.winner.sigma);
    // The white disc sets the cross off from whatever colours, dots and paths lie beneath it.
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_arc(cr, wx, wy, 9, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0.8, 0, 0.6);
    cairo_set_line_width(cr, 3);
    cairo_move_to(cr, wx - 7, wy - 7);
    cairo_line_to(cr, wx + 7, wy + 7);
    cairo_move_to(cr, wx - 7, wy + 7);
    cairo_line_to(cr, wx + 7, wy - 7);
    cairo_stroke(cr);

    axes(cr, area, data.tau.low, data.tau.high, data.sigma.low, data.sigma.high,
         tr("shortening factor ") + "\u03C4", tr("spacing factor ") + "\u03C3", 3, 3);

    // The legend: the bands' colours, the shading, the marks.
    const double lx = area.x + area.width + 16;
    // ly runs down the legend as a cursor; each entry draws at it and then moves it on.
    double ly = area.y;
    cairo_set_source_rgb(cr, 0, 0, 0);
    text(cr, lx, ly + 10, tr("worst forward"), 0, 12);
    text(cr, lx, ly + 24, tr("gain / dBi"), 0, 12);
    ly += 34;
    // Both ends are whole numbers 1 to 10 apart, so the cast loses nothing.
    const int bands = static_cast<int>(high - low);
    const double bandHeight = std::min(22.0, 280.0 / bands);
    // Highest band first, as on a scale read upwards. Band 0 is labelled "below" because it also
    // takes every gain under low: with low = 7 it reads "below 8", and the one above it "8 to 9".
    for (int band = bands - 1; band >= 0; --band) {
        bandColour(cr, static_cast<double>(band) / (high - low));
        cairo_rectangle(cr, lx, ly, 18, bandHeight);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        text(cr, lx + 24, ly + bandHeight / 2 + 4,
             band == 0 ? tr("below ") + fixed(low + 1, 0)
                       : fixed(low + band, 0) + tr(" to ") + fixed(low + band + 1, 0),
             0, 11);
        ly += bandHeight;
    }
    ly += 14;
    cairo_set_source_rgba(cr, 0.3, 0.3, 0.3, 0.6);
    cairo_rectangle(cr, lx, ly, 18, 14);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    text(cr, lx + 24, ly + 11, tr("breaks a"), 0, 11);
    text(cr, lx + 24, ly + 24, tr("constraint"), 0, 11);
    ly += 40;
    cairo_arc(cr, lx + 9, ly, 2.5, 0, 2 * M_PI);
    cairo_fill(cr);
    text(cr, lx + 24, ly + 4, tr("grid stage"), 0, 11);
    ly += 18;
    cairo_move_to(cr, lx, ly);
    cairo_line_to(cr, lx + 18, ly);
    cairo_stroke(cr);
    text(cr, lx + 24, ly + 4, tr("local search"), 0, 11);
    ly += 18;
    cairo_set_source_rgb(cr, 0.8, 0, 0.6);
    cairo_set_line_width(cr, 3);
    cairo_move_to(cr, lx + 3, ly - 6);
    cairo_line_to(cr, lx + 15, ly + 6);
    cairo_move_to(cr, lx + 3, ly + 6);
    cairo_line_to(cr, lx + 15, ly - 6);
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    text(cr, lx + 24, ly + 4, tr("winner"), 0, 11);
    ly += 18;
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_set_line_width(cr, 1.5);
    const double dashes2[] = {6, 4};
    cairo_set_dash(cr, dashes2, 2, 0);
    cairo_rectangle(cr, lx, ly - 6, 18, 12);
    cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
    // The rectangle stays in the path, so the stroke below dashes its outline together with the
    // middle line. The grey fill is needed because the white line would vanish on the white page.
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_move_to(cr, lx + 9, ly - 6);
    cairo_line_to(cr, lx + 9, ly + 6);
    cairo_stroke(cr);
    cairo_set_dash(cr, nullptr, 0, 0);
    cairo_set_source_rgb(cr, 0, 0, 0);
    // Two lines: one would run into the winner's charts beside the legend.
    text(cr, lx + 24, ly + 4, tr("lpdacalc's table"), 0, 11);
    text(cr, lx + 24, ly + 17, tr("estimate (not NEC)"), 0, 11);
}

// Plots the figure that value picks out of each point. The sweep must be in rising frequency, as
// its first and last points set the horizontal scale, and yHigh must lie above yLow.
void curve(cairo_t* cr, Area area, const std::vector<nec::Performance>& sweep,
           double (*value)(const nec::Performance&), double yLow, double yHigh, double red,
           double green, double blue) {
    if (sweep.empty()) {
        return;
    }
    const double xLow = sweep.front().frequencyMHz;
    // A sweep of one frequency is drawn at the left edge instead of dividing by zero.
    const double xHigh = std::max(sweep.back().frequencyMHz, xLow + 1e-9);
    cairo_save(cr);
    cairo_rectangle(cr, area.x, area.y, area.width, area.height);
    cairo_clip(cr);
    cairo_set_source_rgb(cr, red, green, blue);
    cairo_set_line_width(cr, 1.6);
    for (std::size_t index = 0; index < sweep.size(); ++index) {
        const double x = area.x + (sweep[index].frequencyMHz - xLow) / (xHigh - xLow) * area.width;
        const double y = area.y + area.height -
                         (std::clamp(value(sweep[index]), yLow - 1, yHigh + 1) - yLow) /
                             (yHigh - yLow) * area.height;
        index == 0 ? cairo_move_to(cr, x, y) : cairo_line_to(cr, x, y);
    }
    cairo_stroke(cr);
    cairo_restore(cr);
}

// Nothing is clipped here, so the caller's range has to contain the value.
void level(cairo_t* cr, Area area, double value, double yLow, double yHigh,
           const std::string& words) {
    const double y = area.y + area.height - (value - yLow) / (yHigh - yLow) * area.height;
    cairo_set_source_rgb(cr, 0.7, 0, 0);
    cairo_set_line_width(cr, 1);
    const double dashes[] = {5, 3};
    cairo_set_dash(cr, dashes, 2, 0);
    cairo_move_to(cr, area.x, y);
    cairo_line_to(cr, area.x + area.width, y);
    cairo_stroke(cr);
    cairo_set_dash(cr, nullptr, 0, 0);
    text(cr, area.x + area.width - 4, y - 4, words, 1, 11);
}

// Without a sweep the right side of the page stays blank. The curves are drawn before their axes,
// and both take the horizontal range from the sweep's ends, so the tick labels match the curve.
void drawSweep(cairo_t* cr, Area gainArea, Area swrArea, const MapData& data) {
    const auto& sweep = data.winnerSweep;
    if (sweep.empty()) {
        return;
    }
    double gainLow = INFINITY;
    double gainHigh = -INFINITY;
    // Starting half a unit above the limit guarantees that the limit line falls inside the chart.
    double swrHigh = data.maxSwr + 0.5;
    for (const auto& p : sweep) {
        gainLow = std::min(gainLow, p.gainDbi);
        gainHigh = std::max(gainHigh, p.gainDbi);
        // Points count for at most 6, so a single badly matched frequency cannot flatten the rest
        // of the curve.
        swrHigh = std::max(swrHigh, std::min(p.swr, 6.0));
    }
    gainLow = std::floor(gainLow - 0.5);
    // Half a dB of room on each side, rounded outwards, and at least 2 dB in all: a flat gain of
    // 7.5 would give 7 to 8 and is widened to 7 to 9.
    gainHigh = std::max(std::ceil(gainHigh + 0.5), gainLow + 2);
    swrHigh = std::ceil(swrHigh);
    const double xLow = sweep.front().frequencyMHz;
    const double xHigh = sweep.back().frequencyMHz;
    cairo_set_source_rgb(cr, 0, 0, 0);
    text(cr, gainArea.x, gainArea.y - 8, tr("the winner: forward gain"), 0, 14);
    curve(
        cr, gainArea, sweep, [](const nec::Performance& p) { return p.gainDbi; }, gainLow, gainHigh,
        0.1, 0.3, 0.8);
    axes(cr, gainArea, xLow, xHigh, gainLow, gainHigh, tr("frequency / MHz"), tr("gain / dBi"), 1,
         1);
    cairo_set_source_rgb(cr, 0, 0, 0);
    text(cr, swrArea.x, swrArea.y - 8,
         tr("the winner: SWR against ") + fixed(data.referenceOhm, 0) + " \u03A9", 0, 14);
    curve(
        cr, swrArea, sweep, [](const nec::Performance& p) { return p.swr; }, 1, swrHigh, 0.1, 0.55,
        0.2);
    level(cr, swrArea, data.maxSwr, 1, swrHigh, tr("limit ") + fixed(data.maxSwr, 1));
    axes(cr, swrArea, xLow, xHigh, 1, swrHigh, tr("frequency / MHz"), tr("SWR"), 1, 1);
}

void drawPicture(cairo_t* cr, const MapData& data) {
    // Has to come first: it covers the whole surface, and a new RGB24 image starts out black.
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_source_rgb(cr, 0, 0, 0);
    text(cr, 20, 26, data.title, 0, 17);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    text(cr, 20, 46, data.fieldNote, 0, 12);
    // The map ends at 700, its legend starts at 716 and the charts' frames at 900, with their
    // labels reaching left of that. Moving one area means checking the others and mapWidth.
    drawMap(cr, {80, 70, 620, 620}, data);
    drawSweep(cr, {900, 90, 370, 260}, {900, 430, 370, 260}, data);
}

// A function of its own so that the context and then the surface are destroyed on return, before
// writeSearchMap's guard releases the font caches.
void drawAndWrite(const std::filesystem::path& file, const MapData& data) {
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, mapWidth, mapHeight), cairo_surface_destroy);
    std::unique_ptr<cairo_t, decltype(&cairo_destroy)> context(cairo_create(surface.get()),
                                                               cairo_destroy);
    cairo_t* cr = context.get();
    drawPicture(cr, data);
    cairo_surface_flush(surface.get());
    // A cairo context keeps its first error and ignores further drawing, so one check at the end
    // covers every step, and no file is written after a failure.
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
        throw PlotError(tr("cannot draw the map: ") + cairo_status_to_string(cairo_status(cr)));
    }
    writePng(surface.get(), file);
}

}  // namespace

void writeSearchMap(const std::filesystem::path& file, const MapData& data) {
    // As writePlot: cairo's toy fonts keep fontconfig's caches until released.
    struct ReleaseFontCaches {
        ~ReleaseFontCaches() { releaseFontCaches(); }
    } release;
    drawAndWrite(file, data);
}

std::vector<PlotTextBox> searchMapTexts(const MapData& data) {
    struct ReleaseFontCaches {
        ~ReleaseFontCaches() { releaseFontCaches(); }
    } release;
    const cairo_rectangle_t bounds{0, 0, mapWidth, mapHeight};
    // A recording surface keeps the drawing operations instead of pixels. The bounds give it the
    // PNG's size, so the clip extents noted with each text are those of the real page.
    cairo_surface_t* surface = cairo_recording_surface_create(CAIRO_CONTENT_COLOR, &bounds);
    cairo_t* cr = cairo_create(surface);
    std::vector<PlotTextBox> texts;
    // Thread-local, so a picture drawn meanwhile on another thread adds nothing to this list.
    recordedTexts = &texts;
    drawPicture(cr, data);
    // Cleared before the vector leaves the function, since a later text() on this thread would
    // otherwise write through a stale pointer.
    recordedTexts = nullptr;
    // The context and the surface go before the return, so the guard above runs when neither holds
    // a font any more.
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return texts;
}

}  // namespace lpda::cli
