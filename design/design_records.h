// The two records through which the screens and the calculation exchange all design data.
// Each exists once for the whole run, owned by the program flow and passed by reference.
#pragma once

#include <array>
#include <string>

namespace lpda {

inline constexpr int maxElements = 23;

/// The inputs of a design, as typed in the form and kept in the data set file.
struct DesignParameters {
    float lowerMHz = 0;                // lower limit frequency; sets element 1
    float upperMHz = 0;                // upper limit frequency; sets the shortest element
    float shorteningFactor = 0;        // each element's length over the previous one's
    float spacingFactor = 0;           // as last typed or read; kept only in the data set file
    float effectiveSpacingFactor = 0;  // in force for this pass: typed, or the guide value
    std::string dualBand;              // "j", "n", empty, or any other answer as typed (cp437)
    std::string dataSetName;           // file name with ".dat", e.g. "INI.dat" (cp437)
    std::string enteredName;           // as typed in the last file dialog, without extension
};

/// Everything the calculation derives. Arrays are indexed from 0 for element 1.
struct DesignResult {
    float firstElementCm = 0;     // 7528 / lowerMHz
    float shortestElementCm = 0;  // 5690 / upperMHz, shown in the header only
    float elementLimitCm = 0;     // 5730 / upperMHz; the series ends below it
    int elementCount = 0;         // 1 to 23 after a calculation
    std::array<float, maxElements> elementLengthsCm{};
    std::array<float, maxElements> spacingsCm{};     // spacing n: element n to n + 1
    std::array<float, maxElements> boomLengthsCm{};  // spacing 1 + ... + spacing n
    bool calculable = false;
    float gainDbd = 0;
    float spacingGuide = 0;  // written by the input form, left alone by computeDesign
    float centreMHz = 0;
    float tripleCentreMHz = 0;
};

}  // namespace lpda
