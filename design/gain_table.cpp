// The gain table, the spacing guide value. Pure functions of binary32 inputs.
#include <array>
#include <string>

#include "design/design.h"

namespace lpda {

namespace {

struct GainRow {
    float factorFrom;
    float gainDbd;
};

// Row 1 is the floor row: it covers every factor up to and including its key. Rows 2 to 78
// apply from their key upward. Keys and gains are the binary32 values nearest to the
// decimals, so a factor typed as a key compares equal to it.
constexpr GainRow floorRow{0.789f, 6.15f};

constexpr std::array<GainRow, 77> gainRows{{
    {0.790f, 6.28f},  {0.795f, 6.32f},  {0.800f, 6.35f},  {0.805f, 6.39f},  {0.810f, 6.41f},
    {0.815f, 6.44f},  {0.820f, 6.48f},  {0.825f, 6.51f},  {0.830f, 6.55f},  {0.835f, 6.60f},
    {0.840f, 6.65f},  {0.845f, 6.71f},  {0.850f, 6.78f},  {0.855f, 6.84f},  {0.860f, 6.92f},
    {0.865f, 7.00f},  {0.870f, 7.08f},  {0.875f, 7.16f},  {0.880f, 7.25f},  {0.885f, 7.34f},
    {0.890f, 7.43f},  {0.895f, 7.53f},  {0.900f, 7.64f},  {0.902f, 7.70f},  {0.905f, 7.78f},
    {0.908f, 7.87f},  {0.910f, 7.91f},  {0.912f, 7.99f},  {0.914f, 8.05f},  {0.916f, 8.11f},
    {0.918f, 8.19f},  {0.920f, 8.25f},  {0.923f, 8.35f},  {0.925f, 8.43f},  {0.928f, 8.54f},
    {0.930f, 8.61f},  {0.932f, 8.70f},  {0.934f, 8.79f},  {0.936f, 8.85f},  {0.938f, 8.90f},
    {0.939f, 8.95f},  {0.940f, 9.00f},  {0.942f, 9.10f},  {0.944f, 9.20f},  {0.946f, 9.30f},
    {0.948f, 9.42f},  {0.949f, 9.49f},  {0.950f, 9.52f},  {0.952f, 9.63f},  {0.954f, 9.74f},
    {0.956f, 9.87f},  {0.957f, 9.91f},  {0.958f, 9.98f},  {0.959f, 10.00f}, {0.960f, 10.10f},
    {0.962f, 10.20f}, {0.963f, 10.30f}, {0.965f, 10.40f}, {0.967f, 10.50f}, {0.968f, 10.60f},
    {0.970f, 10.70f}, {0.971f, 10.80f}, {0.973f, 10.90f}, {0.974f, 11.00f}, {0.975f, 11.10f},
    {0.977f, 11.20f}, {0.978f, 11.30f}, {0.980f, 11.40f}, {0.981f, 11.50f}, {0.982f, 11.60f},
    {0.984f, 11.70f}, {0.985f, 11.80f}, {0.986f, 11.90f}, {0.987f, 12.00f}, {0.988f, 12.10f},
    {0.989f, 12.20f}, {0.990f, 12.30f},
}};

}  // namespace

float gainEstimate(float shorteningFactor) {
    // The search starts from the floor row's gain rather than from 0: a factor strictly
    // between 0.789 and 0.790 (or a NaN, which no comparison reaches) would otherwise get
    // 0 dBd, a gain no antenna of this kind has.
    float gainDbd = floorRow.gainDbd;
    if (shorteningFactor <= floorRow.factorFrom) {
        return gainDbd;
    }
    for (const GainRow& row : gainRows) {
        if (shorteningFactor >= row.factorFrom) {
            gainDbd = row.gainDbd;
        }
    }
    return gainDbd;
}

float spacingGuideFor(float shorteningFactor, const std::string& dualBand) {
    float guide = static_cast<float>(0.19 * static_cast<double>(shorteningFactor));
    // A dual-band antenna takes a third of the spacing factor.
    if (dualBand == "j") {
        guide = static_cast<float>(0.33 * static_cast<double>(guide));
    }
    return guide;
}

}  // namespace lpda
