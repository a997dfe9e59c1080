// The picture of a search: the worst-band gain over tau x sigma as filled contours, the table
// estimate's contours, the designs that break a constraint shaded, the search's path and the
// winner; beside it the winner's gain and SWR over the band.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "lpda/evaluation/search.h"
#include "lpda/output/plot.h"
#include "nec/nec_output.h"

namespace lpda::cli {

inline constexpr int mapWidth = 1300;
inline constexpr int mapHeight = 760;

struct MapPoint {
    double tau = 0;
    double sigma = 0;
    bool built = false;
    bool feasible = false;
    double worstGainDbi = 0;
};

struct MapData {
    std::string title;
    Bounds tau;
    Bounds sigma;
    std::vector<MapPoint> field;               // what the contours and the shading are drawn from
    std::vector<std::vector<MapPoint>> paths;  // each local search in the order it went
    std::vector<MapPoint> grid;                // the global stage's designs
    MapPoint winner;
    std::vector<nec::Performance> winnerSweep;
    double maxSwr = 2;
    double referenceOhm = 50;
    std::string fieldNote;  // what the field is made of
};

/// Draws the picture with cairo and writes it as a PNG; throws PlotError.
void writeSearchMap(const std::filesystem::path& file, const MapData& data);

/// Every text the picture holds, in the order drawn, with the clip it is drawn in.
std::vector<PlotTextBox> searchMapTexts(const MapData& data);

}  // namespace lpda::cli
