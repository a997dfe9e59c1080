// `lpda table`: the design as a readable table, a cut list for spreadsheets, or JSON.
#pragma once

#include <string>
#include <vector>

#include "lpda/design_input.h"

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

/// The band line of the header: "Single-band LPDA (INI.dat) 144 - 146 MHz".
std::string designTitle(const Design& design);

/// Which series made the design, in words.
std::string seriesLine(const Design& design);

std::string tableText(const Design& design);
std::string tableCsv(const Design& design);
std::string tableJson(const Design& design);

}  // namespace lpda::cli
