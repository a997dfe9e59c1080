/*
 * Draws the picture of a simulated antenna with cairo and writes it as a PNG. drawPlot() lays out
 * the panels: gain and SWR charts per sweep, the azimuth pattern, the Smith chart and, over
 * ground, the elevation cut. writePlot() runs it on an image surface and hands that to writePng();
 * plotTexts() runs the same drawing on a recording surface to learn where the words land. Words
 * all pass through text(), which makes that possible. Colour, line width, dash and font live in
 * the cairo context and carry over from one step to the next.
 */
#include "lpda/output/plot.h"

#include <cairo.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <complex>
#include <cstdio>
#include <memory>

#include "console/replace_file.h"
#include "console/translation.h"
#include "lpda/output/plot_system.h"

namespace lpda::cli {

namespace {

struct Rect {
    double x, y, width, height;
};

struct Range {
    double low, high;
};

// Formats independently of the locale. A number too long for the buffer becomes "?", and a value
// that rounds to zero loses its sign: -0.004 with two decimals gives "-0.00", then "0.00".
std::string label(double value, int decimals) {
    char buffer[32];
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    std::string text = error == std::errc{} ? std::string(buffer, end) : std::string("?");
    if (text.find_first_not_of("-0.") == std::string::npos && text.front() == '-') {
        text.erase(0, 1);
    }
    return text;
}

/// A tick step of 1, 2 or 5 times a power of ten giving about `ticks` intervals.
double niceStep(double span, int ticks) {
    // The span must be above zero. For 12 and 5 ticks raw is 2.4 and power 1, so the first factor
    // that is large enough gives a step of 5; the step is never below raw, so about `ticks`
    // intervals is the upper end.
    const double raw = span / ticks;
    const double power = std::pow(10, std::floor(std::log10(raw)));
    for (const double factor : {1.0, 2.0, 5.0, 10.0}) {
        if (factor * power >= raw) {
            return factor * power;
        }
    }
    // Only rounding that leaves 10 * power just under raw, or a NaN, gets here.
    return 10 * power;
}

// Decimals that tell neighbouring ticks apart: a step of 0.2 needs 1, 0.05 needs 2. The 1e-9 keeps
// 0.01 at 2 when its logarithm comes out slightly high.
int decimalsFor(double step) {
    return step >= 1 ? 0 : static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
}

// Widens a range to at least `least` about its middle, then moves both ends outwards to whole
// steps. With 4.2 to 5.1 and least 2 it becomes 3.65 to 5.65, the step is 0.5, and the axis runs
// from 3.5 to 6. A positive `least` also keeps niceStep() from a span of zero.
Range padded(Range range, double least) {
    if (range.high - range.low < least) {
        const double middle = (range.high + range.low) / 2;
        range = {middle - least / 2, middle + least / 2};
    }
    const double step = niceStep(range.high - range.low, 5);
    return {std::floor(range.low / step) * step, std::ceil(range.high / step) * step};
}

/// Where plotTexts collects the texts drawn, none while drawing a picture.
thread_local std::vector<PlotTextBox>* recordedTexts = nullptr;

/// The box of user space (x0, y0)-(x1, y1) in device space, enclosing its turned corners.
void deviceBox(cairo_t* cr, double x0, double y0, double x1, double y1, double& left, double& top,
               double& right, double& bottom) {
    // Starting inside out lets the first corner set all four sides. Each corner is turned by
    // itself, because under a rotation any of them may become the leftmost or topmost.
    left = top = INFINITY;
    right = bottom = -INFINITY;
    for (auto [x, y] : {std::pair{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}}) {
        cairo_user_to_device(cr, &x, &y);
        left = std::min(left, x);
        top = std::min(top, y);
        right = std::max(right, x);
        bottom = std::max(bottom, y);
    }
}

// Notes the words' inked box together with the clip in force, both in device space, so that turned
// text and text from differently shifted panels can be compared. It has to run while the transform
// and clip of the drawing are still set.
void record(cairo_t* cr, const std::string& words, double x, double y,
            const cairo_text_extents_t& extents) {
    PlotTextBox box;
    box.text = words;
    deviceBox(cr, x + extents.x_bearing, y + extents.y_bearing,
              x + extents.x_bearing + extents.width, y + extents.y_bearing + extents.height,
              box.left, box.top, box.right, box.bottom);
    double x0 = 0;
    double y0 = 0;
    double x1 = 0;
    double y1 = 0;
    // cairo gives the clip in user space, hence the second way through deviceBox().
    cairo_clip_extents(cr, &x0, &y0, &x1, &y1);
    deviceBox(cr, x0, y0, x1, y1, box.clipLeft, box.clipTop, box.clipRight, box.clipBottom);
    recordedTexts->push_back(box);
}

/// The size, at most `size`, at which the words take no more than `width` across.
double sizeToFit(cairo_t* cr, const std::string& words, double size, double width) {
    // Text width grows in proportion to the font size, so one measurement is enough: an advance of
    // 400 at size 12 fits 300 at size 9. The context is left at `size`, not at the result, which
    // text() then sets itself.
    cairo_set_font_size(cr, size);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, words.c_str(), &extents);
    return extents.x_advance > width ? size * width / extents.x_advance : size;
}

// Places words by their inked height, not by the baseline: alignY 0 puts the top of the ink at y,
// 1 its bottom, 0.5 its middle. alignX does the same across with the advance, 0 starting at x and
// 1 ending there. Colour and font face are those the caller has set.
void text(cairo_t* cr, double x, double y, const std::string& words, double alignX, double alignY,
          double size) {
    cairo_set_font_size(cr, size);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, words.c_str(), &extents);
    const double startX = x - extents.x_advance * alignX;
    const double startY = y - extents.y_bearing - extents.height * alignY;
    if (recordedTexts != nullptr) {
        record(cr, words, startX, startY, extents);
    }
    cairo_move_to(cr, startX, startY);
    cairo_show_text(cr, words.c_str());
    cairo_new_path(cr);  // show_text leaves a current point that the next arc would join
}

/// The box the words take when text() draws them so.
Rect textBox(cairo_t* cr, double x, double y, const std::string& words, double alignX,
             double alignY, double size) {
    // The same arithmetic as in text(); the two must change together, or labels would be kept
    // clear of places where they are not drawn. The font face must also be the one used for
    // drawing.
    cairo_set_font_size(cr, size);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, words.c_str(), &extents);
    const double startX = x - extents.x_advance * alignX;
    const double startY = y - extents.y_bearing - extents.height * alignY;
    return {startX + extents.x_bearing, startY + extents.y_bearing, extents.width, extents.height};
}

// Boxes that merely share an edge do not meet.
bool meet(const Rect& a, const Rect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height &&
           b.y < a.y + a.height;
}

/// Draws the words beside the point (x, y) where they cover none of `taken` and stay within
/// `area`: the nearest free place of several rings around it (the first, when none is free);
/// their box joins `taken`.
void labelBeside(cairo_t* cr, std::vector<Rect>& taken, Rect area, double x, double y,
                 const std::string& words, double size) {
    struct Place {
        double dx, dy, alignX, alignY;
    };
    // Four rings of eight places, nearest ring first, so the first free one found is also in the
    // nearest possible ring.
    std::vector<Place> places;
    for (const double gap : {6.0, 16.0, 28.0, 42.0}) {
        // The alignment turns the words away from the point: the first place of gap 6 lies 6 right
        // and 5 up, with the words starting there and standing above it; the third is its mirror
        // image to the left.
        const Place ring[] = {{gap, -gap / 2 - 2, 0, 1},  {gap, gap / 2 + 2, 0, 0},
                              {-gap, -gap / 2 - 2, 1, 1}, {-gap, gap / 2 + 2, 1, 0},
                              {0, -gap - 2, 0.5, 1},      {0, gap + 2, 0.5, 0},
                              {gap + 2, 0, 0, 0.5},       {-gap - 2, 0, 1, 0.5}};
        places.insert(places.end(), std::begin(ring), std::end(ring));
    }
    // Points into `places`, which must not grow from here on.
    const Place* chosen = &places.front();
    for (const Place& place : places) {
        const Rect box =
            textBox(cr, x + place.dx, y + place.dy, words, place.alignX, place.alignY, size);
        const bool inside = box.x >= area.x && box.y >= area.y &&
                            box.x + box.width <= area.x + area.width &&
                            box.y + box.height <= area.y + area.height;
        if (inside && std::none_of(taken.begin(), taken.end(),
                                   [&box](const Rect& other) { return meet(box, other); })) {
            chosen = &place;
            break;
        }
    }
    const Rect box =
        textBox(cr, x + chosen->dx, y + chosen->dy, words, chosen->alignX, chosen->alignY, size);
    // A margin of one pixel on each side keeps later labels from touching this one.
    taken.push_back({box.x - 1, box.y - 1, box.width + 2, box.height + 2});
    text(cr, x + chosen->dx, y + chosen->dy, words, chosen->alignX, chosen->alignY, size);
}

// `x`, `y` and `part` run in step, one entry a point; `flagged` may be shorter or empty.
// drawPlot() fills the members by position, so their order matters.
struct Curve {
    std::vector<double> x, y;
    std::vector<int> part;  // a new part starts a new line
    double red, green, blue;
    std::vector<bool> flagged;  // points drawn with a red ring (beam off forward, a high lobe)
    double width = 2;
    bool dots = true;  // a dot on each point, where there are few
};

/// The colour of everything that marks a point whose beam is not forward.
void flagColour(cairo_t* cr) {
    cairo_set_source_rgb(cr, 0.85, 0.1, 0.1);
}

// Leaves the context red with a line width of 1.5, so whoever draws on must set its own again.
void flagRing(cairo_t* cr, double x, double y) {
    flagColour(cr);
    cairo_set_line_width(cr, 1.5);
    // Without a new sub-path a line would lead from the current point to the start of the arc.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x, y, 5, 0, 2 * M_PI);
    cairo_stroke(cr);
}

/// Axes with ticks and grid in `area`, the series as lines with dots, and optional
/// horizontal lines (value, label).
void chart(cairo_t* cr, Rect area, const std::string& title, const std::string& xLabel,
           const std::string& yLabel, Range xRange, Range yRange, const std::vector<Curve>& series,
           const std::vector<std::pair<double, std::string>>& levels,
           const std::string& note = {}) {
    // The margins hold the words: 70 on the left for the tick labels and turned axis name, 40
    // above for the title, 60 below for ticks and axis name, 30 on the right.
    const Rect plot{area.x + 70, area.y + 40, area.width - 100, area.height - 100};
    // Both mappings divide by the width of their range, so low and high must differ.
    const auto px = [&](double x) {
        return plot.x + (x - xRange.low) / (xRange.high - xRange.low) * plot.width;
    };
    const auto py = [&](double y) {
        // cairo's y grows downwards, so the low end of the range is measured up from the bottom
        // edge.
        return plot.y + plot.height - (y - yRange.low) / (yRange.high - yRange.low) * plot.height;
    };
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    text(cr, plot.x, area.y + 24, title, 0, 0.5, 16);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);

    // Grid and ticks.
    const double xStep =
        niceStep(xRange.high - xRange.low, std::max(3, static_cast<int>(plot.width / 100)));
    const double yStep = niceStep(yRange.high - yRange.low, 5);
    cairo_set_line_width(cr, 1);
    // Ticks are the multiples of the step within the range: from 87.5 with step 5 the first is 18
    // * 5 = 90. The slack of 1e-9 steps keeps a tick at either end that rounding would push just
    // outside.
    for (double x = std::ceil(xRange.low / xStep - 1e-9) * xStep; x <= xRange.high + 1e-9 * xStep;
         x += xStep) {
        cairo_set_source_rgb(cr, 0.85, 0.85, 0.85);
        // A line one pixel wide is sharp only when its middle lies on a pixel's middle; on a whole
        // coordinate it would be smeared over two.
        cairo_move_to(cr, std::round(px(x)) + 0.5, plot.y);
        cairo_line_to(cr, std::round(px(x)) + 0.5, plot.y + plot.height);
        cairo_stroke(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        text(cr, px(x), plot.y + plot.height + 18, label(x, decimalsFor(xStep)), 0.5, 0.5, 12);
    }
    for (double y = std::ceil(yRange.low / yStep - 1e-9) * yStep; y <= yRange.high + 1e-9 * yStep;
         y += yStep) {
        cairo_set_source_rgb(cr, 0.85, 0.85, 0.85);
        cairo_move_to(cr, plot.x, std::round(py(y)) + 0.5);
        cairo_line_to(cr, plot.x + plot.width, std::round(py(y)) + 0.5);
        cairo_stroke(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        text(cr, plot.x - 8, py(y), label(y, decimalsFor(yStep)), 1, 0.5, 12);
    }
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_rectangle(cr, plot.x + 0.5, plot.y + 0.5, plot.width, plot.height);
    cairo_stroke(cr);
    if (!note.empty()) {
        cairo_set_source_rgb(cr, 0.25, 0.25, 0.25);
        // A line per line of the note, each within the chart.
        double y = plot.y + 10;
        // The last line has no newline after it: find() then gives npos, min() makes that the
        // note's size, and start = size + 1 ends the loop.
        for (std::size_t start = 0; start <= note.size();) {
            const std::size_t end = std::min(note.find('\n', start), note.size());
            const std::string line = note.substr(start, end - start);
            text(cr, plot.x + 6, y, line, 0, 0.5, sizeToFit(cr, line, 11, plot.width - 12));
            y += 14;
            start = end + 1;
        }
        cairo_set_source_rgb(cr, 0, 0, 0);
    }
    text(cr, plot.x + plot.width / 2, plot.y + plot.height + 42, xLabel, 0.5, 0.5, 13);
    // The y axis name is drawn at the origin of a space moved to its place and turned a quarter to
    // the left; the restore brings the chart's own coordinates back.
    cairo_save(cr);
    cairo_translate(cr, area.x + 16, plot.y + plot.height / 2);
    cairo_rotate(cr, -M_PI / 2);
    text(cr, 0, 0, yLabel, 0.5, 0.5, 13);
    cairo_restore(cr);

    // From here on drawing is cut to the plot, so that a curve or level outside the axes does not
    // run over the labels around it.
    cairo_save(cr);
    cairo_rectangle(cr, plot.x, plot.y, plot.width, plot.height);
    cairo_clip(cr);
    for (const auto& [value, words] : levels) {
        cairo_set_source_rgb(cr, 0.8, 0.1, 0.1);
        cairo_set_line_width(cr, 2);
        const double dashes[] = {8, 5};
        cairo_set_dash(cr, dashes, 2, 0);
        cairo_move_to(cr, plot.x, py(value));
        cairo_line_to(cr, plot.x + plot.width, py(value));
        cairo_stroke(cr);
        // The dash belongs to the context, so without this the curves after it would be dashed
        // too.
        cairo_set_dash(cr, nullptr, 0, 0);
        text(cr, plot.x + plot.width - 6, py(value) - 10, words, 1, 0.5,
             sizeToFit(cr, words, 12, plot.width - 12));
    }
    for (const auto& line : series) {
        cairo_set_source_rgb(cr, line.red, line.green, line.blue);
        cairo_set_line_width(cr, line.width);
        for (std::size_t index = 0; index < line.x.size(); ++index) {
            // A value that is not finite leaves a gap: it is skipped here, and the next finite
            // point starts a new line because its predecessor was not finite.
            if (!std::isfinite(line.y[index])) {
                continue;
            }
            if (index == 0 || line.part[index] != line.part[index - 1] ||
                !std::isfinite(line.y[index - 1])) {
                cairo_move_to(cr, px(line.x[index]), py(line.y[index]));
            } else {
                cairo_line_to(cr, px(line.x[index]), py(line.y[index]));
            }
        }
        cairo_stroke(cr);
        // With more than 101 points the dots would run into each other, so only the line is drawn.
        if (line.dots && line.x.size() <= 101) {
            for (std::size_t index = 0; index < line.x.size(); ++index) {
                if (std::isfinite(line.y[index])) {
                    cairo_arc(cr, px(line.x[index]), py(line.y[index]), 3, 0, 2 * M_PI);
                    cairo_fill(cr);
                }
            }
        }
        // Rings come after line and dots, both to lie on top and because flagRing() changes the
        // colour. The double bound allows for a `flagged` list shorter than the points.
        for (std::size_t index = 0; index < line.flagged.size() && index < line.x.size(); ++index) {
            if (line.flagged[index] && std::isfinite(line.y[index])) {
                flagRing(cr, px(line.x[index]), py(line.y[index]));
            }
        }
    }
    cairo_restore(cr);
}

/// The colour of the n-th pattern asked for besides the centre's (blue).
void morePatternColour(cairo_t* cr, std::size_t index) {
    static constexpr double colours[][3] = {
        {0.1, 0.6, 0.2}, {0.9, 0.5, 0.0}, {0.6, 0.2, 0.7}, {0.0, 0.6, 0.7}, {0.5, 0.5, 0.5}};
    // After five patterns the colours start again, so the sixth has the first one's.
    const auto& c = colours[index % 5];
    cairo_set_source_rgb(cr, c[0], c[1], c[2]);
}

/// The line under a pattern's title that names the colours of the patterns asked for.
void morePatternsLegend(cairo_t* cr, double x, double y, const PlotData& data) {
    double at = x;
    for (std::size_t index = 0; index < data.morePatterns.size(); ++index) {
        morePatternColour(cr, index);
        const std::string words = label(data.morePatterns[index].frequencyMHz, 3) + " MHz";
        text(cr, at, y, words, 0, 0.5, 12);
        cairo_text_extents_t extents;
        // Measured at the size that text() has just set, so the next entry starts 16 pixels after
        // the end of this one.
        cairo_text_extents(cr, words.c_str(), &extents);
        at += extents.x_advance + 16;
    }
}

// The azimuth pattern as a polar diagram of gain, forward upwards, with the figures of the same
// frequency in lines beneath it. The further patterns asked for share its scale.
void polar(cairo_t* cr, Rect area, const PlotData& data) {
    const double centreX = area.x + area.width / 2;
    // The 50 pixels leave room for the angle labels, which stand 20 outside the rim.
    const double radius = std::min(area.width, area.height) / 2 - 50;
    const double centreY = area.y + 100 + radius;  // under the title
    // The peak is taken over every pattern drawn, so that one scale holds them all and none is cut
    // off at the rim.
    double peak = -999;
    for (const auto& point : data.pattern) {
        peak = std::max(peak, point.gainDbi);
    }
    for (const auto& more : data.morePatterns) {
        for (const auto& point : more.azimuth) {
            peak = std::max(peak, point.gainDbi);
        }
    }
    // The rim is the next multiple of 5 dBi at or above the peak and the centre lies 40 dB lower:
    // a peak of 7.3 gives 10 and -30, and a gain of -10 falls at half the radius. The clamp puts
    // anything weaker at the centre.
    const double top = std::ceil(peak / 5) * 5;
    const double floorDb = top - 40;
    const auto r = [&](double gain) {
        return std::clamp((gain - floorDb) / (top - floorDb), 0.0, 1.0) * radius;
    };
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    // The performance simulated at the pattern's own frequency, null when there is none; the title
    // then leaves out the elevation and no line for the maximum is drawn. Frequencies are compared
    // with a small tolerance because both are doubles.
    const nec::Performance* shown = nullptr;
    for (const auto& p : data.performances) {
        if (std::fabs(p.frequencyMHz - data.patternMHz) <= 1e-9) {
            shown = &p;
            break;
        }
    }
    text(cr, area.x + 20, area.y + 24,
         tr("Pattern at ") + label(data.patternMHz, 3) + " MHz, " +
             (data.overGround && shown != nullptr
                  ? tr("azimuth at elevation ") + label(shown->cutElevationDeg, 0) + "\u00B0"
                  : tr("plane of the elements")),
         0, 0.5, 16);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_line_width(cr, 1);
    for (int ring = 0; ring <= 4; ++ring) {
        const double gain = floorDb + ring * 10;
        cairo_set_source_rgb(cr, 0.8, 0.8, 0.8);
        cairo_arc(cr, centreX, centreY, r(gain), 0, 2 * M_PI);
        cairo_stroke(cr);
        if (ring > 0) {  // the innermost ring is the centre
            cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
            text(cr, centreX + 4, centreY - r(gain) + 2, label(gain, 0) + " dBi", 0, 1, 11);
        }
    }
    for (int angle = 0; angle < 360; angle += 30) {
        const double radians = angle * M_PI / 180;
        // Forward (phi 0, towards the shortest element) points up.
        const double dx = std::sin(radians);
        const double dy = -std::cos(radians);
        cairo_set_source_rgb(cr, 0.85, 0.85, 0.85);
        cairo_move_to(cr, centreX, centreY);
        cairo_line_to(cr, centreX + dx * radius, centreY + dy * radius);
        cairo_stroke(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        text(cr, centreX + dx * (radius + 20), centreY + dy * (radius + 20),
             std::to_string(angle) + "\u00B0", 0.5, 0.5, 12);
    }
    // Joins the points in the order they come and does not close the curve, so the cut must be in
    // order of angle and hold its first direction again at the end to look closed.
    const auto curve = [&](const std::vector<nec::PatternPoint>& cut) {
        bool first = true;
        for (const auto& point : cut) {
            const double radians = point.phiDeg * M_PI / 180;
            const double distance = r(point.gainDbi);
            const double x = centreX + std::sin(radians) * distance;
            const double y = centreY - std::cos(radians) * distance;
            if (first) {
                cairo_move_to(cr, x, y);
                first = false;
            } else {
                cairo_line_to(cr, x, y);
            }
        }
        cairo_stroke(cr);
    };
    // The further patterns go first, so that the blue one of the centre lies on top.
    cairo_set_line_width(cr, 1.5);
    for (std::size_t index = 0; index < data.morePatterns.size(); ++index) {
        morePatternColour(cr, index);
        curve(data.morePatterns[index].azimuth);
    }
    cairo_set_source_rgb(cr, 0.1, 0.3, 0.8);
    cairo_set_line_width(cr, 2);
    curve(data.pattern);
    morePatternsLegend(cr, area.x + 20, area.y + 46, data);
    // A beam that points forward needs no mark, and an azimuth that is not finite could not be
    // drawn.
    if (shown != nullptr && !shown->beamForward && std::isfinite(shown->maxAzimuthDeg)) {
        // The azimuth of the maximum, on both sides (the pattern is symmetric about the boom).
        for (const double side : {1.0, -1.0}) {
            const double radians = side * shown->maxAzimuthDeg * M_PI / 180;
            flagColour(cr);
            cairo_set_line_width(cr, 1.5);
            const double dashes[] = {6, 4};
            cairo_set_dash(cr, dashes, 2, 0);
            cairo_move_to(cr, centreX, centreY);
            cairo_line_to(cr, centreX + std::sin(radians) * radius,
                          centreY - std::cos(radians) * radius);
            cairo_stroke(cr);
            cairo_set_dash(cr, nullptr, 0, 0);
        }
    }
    cairo_set_source_rgb(cr, 0, 0, 0);
    // The lines below stack downwards from here, each moving lineY on before it draws, so optional
    // lines leave no gap when they are absent.
    double lineY = centreY + radius + 50;
    text(cr, centreX, lineY, tr("0\u00B0 = forward, towards the shortest element; total gain"), 0.5,
         0.5, 12);
    // The figures of that frequency beside its pattern.
    for (const auto& p : data.performances) {
        if (std::fabs(p.frequencyMHz - data.patternMHz) > 1e-9) {
            continue;
        }
        // The sign of the reactance is written apart from its size, so 36.5 and -12.3 read "36.5 -
        // j12.3 Ω". A beamwidth of zero or less is shown as "-".
        const std::string lines[] = {
            (p.overGround ? tr("gain at take-off ") + label(p.takeoffDeg, 0) + "\u00B0 "
                          : tr("forward gain ")) +
                label(p.gainDbi, 2) + " dBi (" + label(p.gainDbd, 2) + " dBd)",
            tr("forward lobe: F/B ") + label(p.frontToBackDb, 1) + tr(" dB, width ") +
                (p.beamwidthDeg > 0 ? label(p.beamwidthDeg, 1) + "\u00B0" : std::string("-")),
            tr("sphere's maximum ") + label(p.maxGainDbi, 2) + tr(" dBi at azimuth ") +
                label(p.maxAzimuthDeg, 0) + tr("\u00B0, elevation ") + label(p.maxElevationDeg, 0) +
                "\u00B0",
            tr("feed ") + label(p.rOhm, 1) + (p.xOhm < 0 ? " - j" : " + j") +
                label(std::fabs(p.xOhm), 1) + " \u03A9, " + tr("SWR") + " " + label(p.swr, 2),
        };
        lineY += 14;
        for (const auto& line : lines) {
            lineY += 22;
            text(cr, centreX, lineY, line, 0.5, 0.5, 14);
        }
        if (p.overGround && std::isfinite(p.firstLobeDeg)) {
            lineY += 22;
            text(cr, centreX, lineY,
                 tr("at the first lobe's ") + label(p.firstLobeDeg, 0) +
                     "\u00B0: " + label(p.firstLobeGainDbi, 2) + " dBi",
                 0.5, 0.5, 14);
        }
        if (!p.beamForward) {
            lineY += 22;
            flagColour(cr);
            text(cr, centreX, lineY, tr("beam off forward: the forward figures are a side lobe's"),
                 0.5, 0.5, 13);
        }
        if (p.highLobe) {
            lineY += 22;
            flagColour(cr);
            text(cr, centreX, lineY, tr("high lobe: the take-off lies high above the first lobe"),
                 0.5, 0.5, 13);
        }
        // One set of figures is enough, even if the frequency was simulated more than once.
        break;
    }
}

/// The Smith chart of the feed impedance normalised to the reference, a curve per band with
/// its ends labelled, and the circle of SWR 2.
// The measured points, on the SWR chart and the Smith chart alike.
constexpr double measuredColour[3] = {0.6, 0.35, 0.1};

/// The sweep whose simulated frequencies span `mhz`; -1 for none.
int sweepOfFrequency(const PlotData& data, double mhz) {
    // Walks the points as runs of equal sweep number and tests `mhz` against a run's lowest and
    // highest frequency once the run ends. With a sweep 0 of 144 to 146 and a sweep 1 of 430 to
    // 440, 435 gives 1 and 200 gives -1. If runs overlap, the first wins.
    int found = -1;
    double low = INFINITY;
    double high = -INFINITY;
    int sweep = -1;
    for (std::size_t index = 0; index <= data.performances.size(); ++index) {
        // One step past the end yields -2, a number no sweep has, which closes the last run.
        // Points without a sweep number count as sweep 0, as in the other panels.
        const int next = index < data.performances.size()
                             ? (index < data.sweepOfPoint.size() ? data.sweepOfPoint[index] : 0)
                             : -2;
        if (next != sweep) {
            // A small relative slack, so that a measured frequency equal to a band end is not lost
            // to rounding.
            const double slack = 1e-9 * std::fabs(high);
            if (sweep >= 0 && found < 0 && mhz >= low - slack && mhz <= high + slack) {
                found = sweep;
            }
            sweep = next;
            low = INFINITY;
            high = -INFINITY;
        }
        if (index < data.performances.size()) {
            low = std::min(low, data.performances[index].frequencyMHz);
            high = std::max(high, data.performances[index].frequencyMHz);
        }
    }
    return found;
}

// Shows the feed impedance in the plane of the complex reflection, the unit circle scaled to
// `radius`: a perfect match is the centre, total reflection the rim. Grid and fixed labels are
// drawn first, then the simulated sweeps with their end dots, then the end labels, and the
// measured line last.
void smith(cairo_t* cr, Rect area, const PlotData& data) {
    const double radius = std::min(area.width, area.height) / 2 - 45;
    const double centreX = area.x + area.width / 2;
    const double centreY = area.y + 50 + radius;
    // Positive imaginary parts, which are inductive, go up, hence the minus.
    const auto at = [&](std::complex<double> reflection) {
        return std::pair{centreX + reflection.real() * radius,
                         centreY - reflection.imag() * radius};
    };
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    text(cr, area.x + 20, area.y + 24,
         tr("Feed impedance / ") + label(data.referenceOhm, 0) + tr(" \u03A9 (Smith chart)"), 0,
         0.5, 16);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    // The circles of constant reactance reach far outside the chart; the clip cuts them to arcs
    // that end on the rim.
    cairo_save(cr);
    cairo_arc(cr, centreX, centreY, radius, 0, 2 * M_PI);
    cairo_clip(cr);
    cairo_set_line_width(cr, 1);
    cairo_set_source_rgb(cr, 0.82, 0.82, 0.82);
    for (const double r : {0.2, 0.5, 1.0, 2.0, 5.0}) {
        // The circle of constant resistance r: centre r/(r+1), radius 1/(r+1).
        cairo_new_sub_path(cr);
        cairo_arc(cr, centreX + r / (r + 1) * radius, centreY, radius / (r + 1), 0, 2 * M_PI);
        cairo_stroke(cr);
    }
    for (const double x : {0.2, 0.5, 1.0, 2.0, 5.0, -0.2, -0.5, -1.0, -2.0, -5.0}) {
        // The circle of constant reactance x: centre (1, 1/x), radius 1/|x|.
        cairo_new_sub_path(cr);
        cairo_arc(cr, centreX + radius, centreY - radius / x, radius / std::fabs(x), 0, 2 * M_PI);
        cairo_stroke(cr);
    }
    cairo_move_to(cr, centreX - radius, centreY);
    cairo_line_to(cr, centreX + radius, centreY);
    cairo_stroke(cr);
    cairo_restore(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, 1.5);
    cairo_arc(cr, centreX, centreY, radius, 0, 2 * M_PI);
    cairo_stroke(cr);
    // Every label's box, that the band ends' labels keep clear of.
    std::vector<Rect> taken;
    for (const double r : {0.2, 0.5, 1.0, 2.0, 5.0}) {
        cairo_set_source_rgb(cr, 0.35, 0.35, 0.35);
        // The circle of resistance r crosses the axis at reflection (r - 1) / (r + 1), for r = 2
        // at a third of the radius right of the centre; its label starts just beside that
        // crossing.
        const double x = centreX + (r - 1) / (r + 1) * radius + 2;
        const std::string words = label(r, r < 1 ? 1 : 0);
        // The box must be given the same position, alignment and size as the text drawn after it.
        taken.push_back(textBox(cr, x, centreY + 2, words, 0, 0, 10));
        text(cr, x, centreY + 2, words, 0, 0, 10);
    }
    // SWR 2: |reflection| = 1/3.
    cairo_set_source_rgb(cr, 0.8, 0.1, 0.1);
    cairo_set_line_width(cr, 1.5);
    const double dashes[] = {8, 5};
    cairo_set_dash(cr, dashes, 2, 0);
    cairo_arc(cr, centreX, centreY, radius / 3, 0, 2 * M_PI);
    cairo_stroke(cr);
    cairo_set_dash(cr, nullptr, 0, 0);
    // 0.72 is slightly more than the cosine of 45 degrees, so the words start just outside the
    // circle at its upper right.
    const double swrX = centreX + radius / 3 * 0.72 + 3;
    const double swrY = centreY - radius / 3 * 0.72 - 3;
    taken.push_back(textBox(cr, swrX, swrY, tr("SWR") + " 2", 0, 1, 11));
    text(cr, swrX, swrY, tr("SWR") + " 2", 0, 1, 11);
    // The dots of the band ends come first, so that no label covers one.
    struct End {
        double x, y, frequencyMHz;
    };
    std::vector<End> ends;

    const double colours[][3] = {{0.1, 0.3, 0.8}, {0.55, 0.2, 0.7}};
    std::size_t first = 0;
    // Each round takes one sweep, the points from `first` to `last` that carry the same number, so
    // a sweep's points must follow each other.
    while (first < data.performances.size()) {
        const int sweep = first < data.sweepOfPoint.size() ? data.sweepOfPoint[first] : 0;
        std::size_t last = first;
        while (last + 1 < data.performances.size() &&
               (last + 1 < data.sweepOfPoint.size() ? data.sweepOfPoint[last + 1] : 0) == sweep) {
            ++last;
        }
        // The impedance is normalised before (z - 1) / (z + 1): 75 Ω against 50 gives z = 1.5 and
        // 0.5 / 2.5 = 0.2, a point a fifth of the radius to the right.
        const auto reflectionOf = [&](const nec::Performance& p) {
            const std::complex<double> z(p.rOhm / data.referenceOhm, p.xOhm / data.referenceOhm);
            return (z - 1.0) / (z + 1.0);
        };
        // Two colours take turns, so neighbouring bands differ and a third band looks like the
        // first.
        const auto* colour = colours[sweep % 2];
        cairo_set_source_rgb(cr, colour[0], colour[1], colour[2]);
        cairo_set_line_width(cr, 1.5);
        for (std::size_t index = first; index <= last; ++index) {
            const auto [x, y] = at(reflectionOf(data.performances[index]));
            if (index == first) {
                cairo_move_to(cr, x, y);
            } else {
                cairo_line_to(cr, x, y);
            }
        }
        cairo_stroke(cr);
        // A second pass, because a ring drawn within the first would break the line's path and
        // change its colour.
        for (std::size_t index = first; index <= last; ++index) {
            if (!data.performances[index].beamForward || data.performances[index].highLobe) {
                const auto [x, y] = at(reflectionOf(data.performances[index]));
                flagRing(cr, x, y);
            }
        }
        for (const std::size_t end : {first, last}) {
            const auto [x, y] = at(reflectionOf(data.performances[end]));
            cairo_set_source_rgb(cr, 0, 0, 0);
            cairo_arc(cr, x, y, 3.5, 0, 2 * M_PI);
            cairo_fill(cr);
            ends.push_back({x, y, data.performances[end].frequencyMHz});
            // The dot's own box is taken as well, a little larger than its radius of 3.5.
            taken.push_back({x - 4, y - 4, 8, 8});
        }
        first = last + 1;
    }
    cairo_set_source_rgb(cr, 0, 0, 0);
    for (const End& end : ends) {
        labelBeside(cr, taken, area, end.x, end.y, label(end.frequencyMHz, 2), 12);
    }
    // The measured impedance, a line per band.
    cairo_set_source_rgb(cr, measuredColour[0], measuredColour[1], measuredColour[2]);
    cairo_set_line_width(cr, 1.5);
    // -1 means that no line is under way, so the next usable point starts one.
    int previousSweep = -1;
    for (const auto& point : data.measured) {
        const std::complex<double> z(point.rOhm / data.referenceOhm,
                                     point.xOhm / data.referenceOhm);
        const std::complex<double> reflection = (z - 1.0) / (z + 1.0);
        const int sweep = sweepOfFrequency(data, point.frequencyMHz);
        // An impedance of exactly minus the reference would divide by zero, and a frequency
        // outside the simulated bands has no sweep. Both break the line, so that nothing joins the
        // points on either side.
        if (!std::isfinite(reflection.real()) || !std::isfinite(reflection.imag()) || sweep < 0) {
            previousSweep = -1;
            continue;
        }
        const auto [x, y] = at(reflection);
        if (sweep != previousSweep) {
            cairo_move_to(cr, x, y);
        } else {
            cairo_line_to(cr, x, y);
        }
        previousSweep = sweep;
    }
    // All the bands' lines are one path of several pieces, stroked together.
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    text(cr, centreX, centreY + radius + 22,
         data.overGround ? tr("band ends in MHz; red rings: beam off forward or a high lobe")
                         : tr("band ends in MHz; red rings on every curve: beam off forward"),
         0.5, 0.5, 12);
    if (!data.measured.empty()) {
        text(cr, centreX, centreY + radius + 40, tr("brown: measured"), 0.5, 0.5, 12);
    }
}

/// Over ground: the vertical cut, forward to the right and backward to the left, with the
/// take-off angle.
void elevation(cairo_t* cr, Rect area, const PlotData& data) {
    // A half circle needs half the width but the full height; the 60 pixels under its centre hold
    // the horizon's labels and the two lines of text.
    const double radius = std::min(area.width / 2, area.height) - 70;
    const double centreX = area.x + area.width / 2;
    const double centreY = area.y + area.height - 60;
    // The same scale as in polar(), a rim at a multiple of 5 dBi and 40 dB down to the centre, but
    // from the vertical cuts' own peak, so the two diagrams may have different rims.
    double peak = -999;
    for (const auto& point : data.elevationCut) {
        peak = std::max(peak, point.gainDbi);
    }
    for (const auto& more : data.morePatterns) {
        for (const auto& point : more.elevation) {
            peak = std::max(peak, point.gainDbi);
        }
    }
    const double top = std::ceil(peak / 5) * 5;
    const double floorDb = top - 40;
    const auto r = [&](double gain) {
        return std::clamp((gain - floorDb) / (top - floorDb), 0.0, 1.0) * radius;
    };
    const nec::Performance* shown = nullptr;
    for (const auto& p : data.performances) {
        if (std::fabs(p.frequencyMHz - data.patternMHz) <= 1e-9) {
            shown = &p;
            break;
        }
    }
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    text(cr, area.x + 20, area.y + 24,
         tr("Elevation at ") + label(data.patternMHz, 3) + tr(" MHz, vertical cut"), 0, 0.5, 16);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_line_width(cr, 1);
    for (int ring = 1; ring <= 4; ++ring) {
        const double gain = floorDb + ring * 10;
        cairo_set_source_rgb(cr, 0.8, 0.8, 0.8);
        // With y growing downwards, the angles from pi to 2 pi are the upper half.
        cairo_arc(cr, centreX, centreY, r(gain), M_PI, 2 * M_PI);
        cairo_stroke(cr);
        cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
        text(cr, centreX + r(gain) - 2, centreY + 4, label(gain, 0), 0.5, 0, 10);
    }
    for (int angle = 0; angle <= 180; angle += 30) {
        const double radians = angle * M_PI / 180;
        cairo_set_source_rgb(cr, 0.85, 0.85, 0.85);
        cairo_move_to(cr, centreX, centreY);
        cairo_line_to(cr, centreX + std::cos(radians) * radius,
                      centreY - std::sin(radians) * radius);
        cairo_stroke(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        // Both sides are labelled with the elevation above the horizon, so the drawing angle 150
        // reads 30°.
        const int shownAngle = angle <= 90 ? angle : 180 - angle;
        text(cr, centreX + std::cos(radians) * (radius + 16),
             centreY - std::sin(radians) * (radius + 16), std::to_string(shownAngle) + "\u00B0",
             0.5, 0.5, 11);
    }
    // Forward (phi 0) at elevation e is drawn at angle e from the right, backward at 180 - e.
    const auto drawCut = [&](const std::vector<nec::PatternPoint>& cut) {
        // Collected first and drawn afterwards, because forward and backward points need not come
        // in drawing order.
        std::vector<std::pair<double, double>> curve;  // (drawing angle, gain)
        for (const auto& point : cut) {
            // Left out rather than clamped, or the curve would be pulled to the centre at this
            // point.
            if (point.gainDbi <= -999) {
                continue;
            }
            const double elevationDeg = 90 - point.thetaDeg;
            // The remainder brings whole turns to zero, so phi 360 is forward like phi 0; every
            // other phi counts as backward. A theta of 60 is an elevation of 30, drawn at 30 when
            // forward and at 150 when backward.
            const bool forward = std::fabs(std::remainder(point.phiDeg, 360.0)) < 1e-6;
            curve.emplace_back(forward ? elevationDeg : 180 - elevationDeg, point.gainDbi);
        }
        // By drawing angle, so that one line runs from the forward horizon over the top to the
        // backward one. The zenith may come from both halves; both points then lie at 90, next to
        // each other.
        std::sort(curve.begin(), curve.end());
        for (std::size_t index = 0; index < curve.size(); ++index) {
            const double radians = curve[index].first * M_PI / 180;
            const double x = centreX + std::cos(radians) * r(curve[index].second);
            const double y = centreY - std::sin(radians) * r(curve[index].second);
            index == 0 ? cairo_move_to(cr, x, y) : cairo_line_to(cr, x, y);
        }
        cairo_stroke(cr);
    };
    cairo_set_line_width(cr, 1.5);
    for (std::size_t index = 0; index < data.morePatterns.size(); ++index) {
        morePatternColour(cr, index);
        drawCut(data.morePatterns[index].elevation);
    }
    cairo_set_source_rgb(cr, 0.1, 0.3, 0.8);
    cairo_set_line_width(cr, 2);
    drawCut(data.elevationCut);
    morePatternsLegend(cr, area.x + 20, area.y + 46, data);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_move_to(cr, centreX - radius - 10, centreY + 0.5);
    cairo_line_to(cr, centreX + radius + 10, centreY + 0.5);
    cairo_stroke(cr);
    // The take-off line needs a simulated point at the pattern's frequency; without one this part
    // and its text, the ground's description included, are left out.
    if (shown != nullptr && std::isfinite(shown->takeoffDeg)) {
        const double radians = shown->takeoffDeg * M_PI / 180;
        cairo_set_source_rgb(cr, 0.1, 0.55, 0.2);
        cairo_set_line_width(cr, 1.5);
        const double dashes[] = {6, 4};
        cairo_set_dash(cr, dashes, 2, 0);
        cairo_move_to(cr, centreX, centreY);
        cairo_line_to(cr, centreX + std::cos(radians) * radius,
                      centreY - std::sin(radians) * radius);
        cairo_stroke(cr);
        cairo_set_dash(cr, nullptr, 0, 0);
        if (!shown->beamForward || shown->highLobe) {
            // The ring sits on the line at the gain of the take-off, not at the rim.
            flagRing(cr, centreX + std::cos(radians) * r(shown->gainDbi),
                     centreY - std::sin(radians) * r(shown->gainDbi));
        }
        cairo_set_source_rgb(cr, 0, 0, 0);
        text(cr, centreX, centreY + 22,
             tr("take-off ") + label(shown->takeoffDeg, 0) + "\u00B0, " + label(shown->gainDbi, 2) +
                 tr(" dBi, F/B there ") + label(shown->frontToBackDb, 1) + " dB",
             0.5, 0.5, 12);
        text(cr, centreX, centreY + 40,
             data.groundText + tr("; forward to the right, rings in dBi"), 0.5, 0.5, 11);
    }
}

}  // namespace

namespace {

void drawAndWrite(const std::filesystem::path& file, const PlotData& data);

}  // namespace

void writePlot(const std::filesystem::path& file, const PlotData& data) {
    // cairo's toy fonts keep fontconfig's caches for the life of the process; a plot is drawn
    // once, so release them afterwards (and the leak checker sees no leftovers).
    struct ReleaseFontCaches {
        // Runs when drawAndWrite() has returned or thrown; by then its context and surface, which
        // use the fonts, are already destroyed.
        ~ReleaseFontCaches() { releaseFontCaches(); }
    } release;
    drawAndWrite(file, data);
}

namespace {

void drawAndWrite(const std::filesystem::path& file, const PlotData& data) {
    // The context is declared after the surface and so is destroyed before it. Neither is tested
    // for failure here: cairo hands back an object in an error state rather than null, and drawing
    // on it does nothing.
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, plotWidth, plotHeight),
        cairo_surface_destroy);
    std::unique_ptr<cairo_t, decltype(&cairo_destroy)> context(cairo_create(surface.get()),
                                                               cairo_destroy);
    cairo_t* cr = context.get();
    drawPlot(cr, data);
    // Finishes pending drawing before the surface's pixels are read.
    cairo_surface_flush(surface.get());
    // A cairo context keeps its first error, so this one test covers its creation and all the
    // drawing before it.
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
        throw PlotError(tr("cannot draw the plot: ") + cairo_status_to_string(cairo_status(cr)));
    }
    writePng(surface.get(), file);
}

}  // namespace

// The surface stays the caller's. Any failure comes back as words in `problem` and is thrown as a
// PlotError.
void writePng(cairo_surface_t* surface, const std::filesystem::path& file) {
    // As every file lpda writes: a new file renamed into place, never through a link.
    const std::string problem = replaceFile(file, ".lpda-", [surface](std::FILE* out) {
        // cairo takes a plain C callback, so the lambda captures nothing and the file comes
        // through the stream pointer. A short write, as on a full disk, becomes a cairo error,
        // which ends the writing.
        const auto toFile = [](void* stream, const unsigned char* bytes, unsigned int length) {
            return std::fwrite(bytes, 1, length, static_cast<std::FILE*>(stream)) == length
                       ? CAIRO_STATUS_SUCCESS
                       : CAIRO_STATUS_WRITE_ERROR;
        };
        const cairo_status_t written = cairo_surface_write_to_png_stream(surface, toFile, out);
        // An empty string reports success.
        return written == CAIRO_STATUS_SUCCESS ? std::string()
                                               : std::string(cairo_status_to_string(written));
    });
    if (!problem.empty()) {
        throw PlotError(problem);
    }
}

// Draws the whole picture on any cairo context: charts in the left 740 units, the azimuth pattern
// in the next 460, the Smith chart and the elevation cut in the rest. First it sorts the points by
// sweep and finds the axes, then it draws. The save and restore around it give the caller's
// context back as it was.
void drawPlot(cairo_t* cr, const PlotData& data) {
    cairo_save(cr);
    cairo_rectangle(cr, 0, 0, plotWidth, plotHeight);
    cairo_clip(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    text(cr, 20, 22, data.title, 0, 0.5, 18);

    // One pair of charts per sweep (a dual-band design has two bands far apart), sharing
    // the gain and SWR axes so the bands compare at a glance.
    int sweeps = 1;
    // Sweeps are numbered from 0, so the highest number plus one is their count; with no numbers
    // at all there is one sweep.
    for (const int sweep : data.sweepOfPoint) {
        sweeps = std::max(sweeps, sweep + 1);
    }
    std::vector<Curve> gains(sweeps, Curve{{}, {}, {}, 0.1, 0.3, 0.8, {}});
    // The sphere's maximum is drawn thinner than the gain, and the measured SWR below has no dots,
    // as a measured file may hold very many points.
    std::vector<Curve> maxima(sweeps, Curve{{}, {}, {}, 0.95, 0.6, 0.1, {}, 1.5});
    std::vector<Curve> swrs(sweeps, Curve{{}, {}, {}, 0.1, 0.55, 0.2, {}});
    std::vector<Curve> measuredSwrs(
        sweeps,
        Curve{{}, {}, {}, measuredColour[0], measuredColour[1], measuredColour[2], {}, 2, false});
    // Inside out, so that a sweep's first point sets both ends.
    std::vector<Range> xRanges(sweeps, Range{INFINITY, -INFINITY});
    // Starting from the estimate keeps its dashed level within the axis, even when all simulated
    // gains lie elsewhere.
    Range gainRange{data.estimateDbd, data.estimateDbd};
    Range swrRange{1, 2};
    for (std::size_t index = 0; index < data.performances.size(); ++index) {
        const auto& p = data.performances[index];
        const int sweep = index < data.sweepOfPoint.size() ? data.sweepOfPoint[index] : 0;
        gains[sweep].x.push_back(p.frequencyMHz);
        gains[sweep].y.push_back(p.gainDbd);
        gains[sweep].part.push_back(0);
        gains[sweep].flagged.push_back(!p.beamForward || p.highLobe);
        maxima[sweep].x.push_back(p.frequencyMHz);
        // The maximum is given in dBi; less the dipole's gain it is in dBd like the forward gain,
        // so both fit one axis.
        maxima[sweep].y.push_back(p.maxGainDbi - nec::dipoleGainDbi);
        maxima[sweep].part.push_back(0);
        swrs[sweep].flagged.push_back(!p.beamForward || p.highLobe);
        swrs[sweep].x.push_back(p.frequencyMHz);
        // Values above 10, infinite ones too, run along 10, so that one bad point does not flatten
        // the rest. A NaN stays NaN, since min() returns its first argument when the comparison
        // fails, and leaves a gap in the curve.
        swrs[sweep].y.push_back(std::min(p.swr, 10.0));
        swrs[sweep].part.push_back(0);
        Range& xRange = xRanges[sweep];
        xRange = {std::min(xRange.low, p.frequencyMHz), std::max(xRange.high, p.frequencyMHz)};
        for (const double dbd : {p.gainDbd, p.maxGainDbi - nec::dipoleGainDbi}) {
            // An infinite or NaN gain must not reach the axis, whose step and ticks are computed
            // from its ends.
            if (std::isfinite(dbd)) {
                gainRange = {std::min(gainRange.low, dbd), std::max(gainRange.high, dbd)};
            }
        }
        if (std::isfinite(p.swr)) {
            swrRange.high = std::max(swrRange.high, std::min(p.swr, 10.0));
        }
    }
    for (const auto& point : data.measured) {
        const int sweep = sweepOfFrequency(data, point.frequencyMHz);
        // Measured points outside every simulated band have no chart to go on.
        if (sweep < 0 || sweep >= sweeps) {
            continue;
        }
        measuredSwrs[sweep].x.push_back(point.frequencyMHz);
        measuredSwrs[sweep].y.push_back(std::min(point.swr, 10.0));
        measuredSwrs[sweep].part.push_back(0);
        if (std::isfinite(point.swr)) {
            swrRange.high = std::max(swrRange.high, std::min(point.swr, 10.0));
        }
    }
    // Half a dB of air on both sides, then round ends: gains of 5 to 7 become 4.5 to 7.5, and with
    // a step of 1 the axis runs from 4 to 8.
    const Range gainAxis = padded({gainRange.low - 0.5, gainRange.high + 0.5}, 2);
    // Only the upper end is rounded, since no SWR is below 1: a highest value of 2.3 gives a step
    // of 0.5 and an axis up to 2.5.
    const Range swrAxis{1, padded({1, swrRange.high}, 1).high};
    const double leftWidth = 740;
    const double chartWidth = leftWidth / sweeps;
    const double chartHeight = (plotHeight - 40) / 2.0;
    for (Range& xRange : xRanges) {
        // True for a sweep without points, whose range is still inside out; written as a negation
        // so that NaN ends are caught as well.
        if (!(xRange.low <= xRange.high)) {
            xRange = {0, 1};
        }
        // A single frequency would make chart() divide by zero: 145 becomes 144.5 to 145.5.
        if (xRange.high - xRange.low < 1e-9) {
            xRange = {xRange.low - 0.5, xRange.high + 0.5};
        }
    }
    // Narrow bands keep their decimals, and every band's title then takes them, so the titles
    // read alike; three bands and more leave the titles to the bands alone (the quantity stands
    // on the axis and in the first chart's note).
    int decimals = 0;
    for (const Range& xRange : xRanges) {
        // Limits within 0.005 of a whole MHz count as round: 144 to 146 stays "144-146", while 50
        // to 50.4 needs "50.00-50.40".
        const bool limitsRound = std::fabs(xRange.low - std::round(xRange.low)) < 5e-3 &&
                                 std::fabs(xRange.high - std::round(xRange.high)) < 5e-3;
        if (label(xRange.low, 0) == label(xRange.high, 0) || !limitsRound) {
            decimals = 2;
        }
    }
    for (int sweep = 0; sweep < sweeps; ++sweep) {
        const Range xRange = xRanges[sweep];
        const std::string bandLimits =
            label(xRange.low, decimals) + "-" + label(xRange.high, decimals) + " MHz";
        const bool narrow = sweeps > 2;
        const std::string band = sweeps > 1 ? ", " + bandLimits : "";
        const std::string swrTitle = tr("SWR against ") + label(data.referenceOhm, 0) + " \u03A9";
        // The gain comes after the maximum in the list, so it lies on top where the two coincide.
        chart(cr, {sweep * chartWidth, 40, chartWidth, chartHeight},
              narrow ? bandLimits
                     : (data.overGround ? tr("Gain at take-off") : tr("Forward gain")) + band,
              tr("frequency / MHz"), tr("gain / dBd"), xRange, gainAxis,
              {maxima[sweep], gains[sweep]},
              {{data.estimateDbd,
                (sweeps > 1 ? tr("lpdacalc's table ") : tr("lpdacalc's table estimate ")) +
                    label(data.estimateDbd, 2) + " dBd"}},
              sweep > 0 ? std::string()
                        : tr("blue: ") + (data.overGround ? tr("at take-off") : tr("forward")) +
                              "\n" + tr("orange: sphere's maximum"));
        // Directly under the sweep's gain chart and with the same frequency range, so that a
        // frequency stands at the same place in both.
        chart(cr, {sweep * chartWidth, 40 + chartHeight, chartWidth, chartHeight},
              (narrow ? bandLimits : swrTitle + band) +
                  (data.measured.empty() || narrow ? "" : tr(": model green, measured brown")),
              tr("frequency / MHz"), tr("SWR"), xRange, swrAxis, {swrs[sweep], measuredSwrs[sweep]},
              {}, narrow && sweep == 0 ? swrTitle : std::string());
    }
    const double polarWidth = 460;
    polar(cr, {leftWidth, 40, polarWidth, plotHeight - 40}, data);
    const double rightX = leftWidth + polarWidth;
    const double rightWidth = plotWidth - rightX;
    if (data.overGround) {
        smith(cr, {rightX, 40, rightWidth, 400}, data);
        elevation(cr, {rightX, 440, rightWidth, plotHeight - 440}, data);
    } else {
        // Without an elevation cut the Smith chart has the column to itself and is centred in its
        // height.
        smith(cr, {rightX, 40 + (plotHeight - 40 - 420) / 2.0, rightWidth, 420}, data);
    }
    cairo_restore(cr);
}

// Gives the place of every text of the plot without writing a file. The recording surface has the
// picture's bounds, so clipping works as in the real drawing.
std::vector<PlotTextBox> plotTexts(const PlotData& data) {
    struct ReleaseFontCaches {
        ~ReleaseFontCaches() { releaseFontCaches(); }
    } release;
    const cairo_rectangle_t bounds{0, 0, plotWidth, plotHeight};
    cairo_surface_t* surface = cairo_recording_surface_create(CAIRO_CONTENT_COLOR, &bounds);
    cairo_t* cr = cairo_create(surface);
    std::vector<PlotTextBox> texts;
    // Switches text() to recording for this thread alone; drawings on other threads have their own
    // pointer.
    recordedTexts = &texts;
    drawPlot(cr, data);
    // Cleared before the list is handed back, so a later drawing on this thread records nothing.
    recordedTexts = nullptr;
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return texts;
}

}  // namespace lpda::cli
