// The picture of a simulation: gain and SWR over frequency, the pattern at the centre, the
// Smith chart of the feed impedance, and over ground the vertical cut forward.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "lpda/evaluation/simulation_json.h"
#include "lpda/evaluation/touchstone.h"
#include "nec/nec_output.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace lpda::cli {

inline constexpr int plotWidth = 1660;
inline constexpr int plotHeight = 800;

struct PlotData {
    std::string title;
    std::vector<nec::Performance> performances;  // in sweep order
    std::vector<int> sweepOfPoint;               // which sweep each point belongs to
    double estimateDbd = 0;                      // the table's gain estimate
    double referenceOhm = 50;
    double patternMHz = 0;
    std::vector<nec::PatternPoint> pattern;  // the azimuth cut at patternMHz
    bool overGround = false;
    std::vector<nec::PatternPoint> elevationCut;  // over ground: theta 0-90 at phi 0 and 180
    std::string groundText;                       // over ground: which ground, how high
    std::vector<MeasuredPoint> measured;          // a VNA's points within the bands, if any
    std::vector<PatternAt> morePatterns;          // asked for besides the centre's (--at)
};

struct PlotError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// Draws the picture onto `cr` in plotWidth x plotHeight units from its origin (the PNG's
/// pixels; a PDF page scales it), on a white ground.
void drawPlot(cairo_t* cr, const PlotData& data);

/// A text of the picture as drawPlot draws it, in its units: the box its glyphs take and the
/// box of the clip it is drawn in (the picture's, or a chart's where lines are clipped).
struct PlotTextBox {
    std::string text;
    double left = 0, top = 0, right = 0, bottom = 0;
    double clipLeft = 0, clipTop = 0, clipRight = 0, clipBottom = 0;
};

/// Every text drawPlot draws for the data, in the order drawn.
std::vector<PlotTextBox> plotTexts(const PlotData& data);

/// Writes the drawn surface as a PNG: a new file renamed into place, never through a link.
void writePng(cairo_surface_t* surface, const std::filesystem::path& file);

/// Draws the picture with cairo and writes it as a PNG of plotWidth x plotHeight.
void writePlot(const std::filesystem::path& file, const PlotData& data);

}  // namespace lpda::cli
