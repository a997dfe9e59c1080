// `lpda table`: the design as a readable table, a cut list for spreadsheets, or JSON.
#pragma once

#include <string>
#include <vector>

#include "lpda/antenna/construction.h"
#include "lpda/antenna/design_input.h"

namespace lpda::cli {

/// One element of the cut list, lengths in cm as the result screen rounds them.
struct CutListRow {
    int element = 0;
    float halfLengthCm = 0;  // boom centre to tip, as the result screen
    float fullLengthCm = 0;  // tip to tip
    bool hasSpacing = false;
    float spacingCm = 0;   // to the next element
    float positionCm = 0;  // on the boom, from element 1
};

std::vector<CutListRow> cutList(const Design& design);

/// The two booms as the feeder line: their spacing for the feeder's impedance.
struct BoomSpacing {
    nec::Boom boom;
    double feederOhm = 0;
    double centreSpacingMm = 0;
    // Where the feeder's impedance comes from: Carrel's relation for this feed, or simulation.
    double feedOhm = 50;
    bool foundBySimulation = false;
};

/// What the cut list shows beyond the electrical lengths.
struct CutListOptions {
    std::optional<Mounting> mounting;     // the tube of each half
    std::optional<BoomSpacing> boomLine;  // the booms' spacing, when they are the feeder
    std::vector<double> diametersMm;      // per element, when asked for
    std::string diameterNote;             // where the diameters come from
    // NEC's forward gain over the band (lowest, highest), printed beside the table estimate
    // when a simulation exists.
    std::optional<std::pair<double, double>> necGainDbd;
    double boomLineCm = 0;  // the stub the booms carry behind the longest element
};

/// Why the boom is too wide for the design's elements (the shortest one sets the limit, said
/// in mm), or empty when every half leaves it with a tube to cut.
std::string boomFitProblem(const Design& design, const Mounting& mounting);

/// The band line of the header: "Single-band LPDA (INI.dat) 144 - 146 MHz".
std::string designTitle(const Design& design);

/// Which series made the design, in words.
std::string seriesLine(const Design& design);

std::string tableText(const Design& design, const CutListOptions& options = {});
std::string tableCsv(const Design& design, const CutListOptions& options = {});
std::string tableJson(const Design& design, const CutListOptions& options = {});

/// A number with this many decimals, as the cut list's columns write it ("0.00", never
/// "-0.00").
std::string decimalText(double value, int places);

/// The element rows of the table with their headings, and what each length is measured from.
std::string cutListText(const Design& design, const CutListOptions& options);

}  // namespace lpda::cli
