// The gain table's boundaries, the spacing guide value and the centre frequencies.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "design/design.h"

namespace {

// Checks gainEstimate against a table of keys and gains, then spacingGuideFor, then the centre
// frequencies that computeDesign stores. A row holds from its key up to the next one, so a step is
// tested at the key itself and at the nearest float below it. The first row is different: its gain
// also covers everything under its key and the gap up to the second. Expected values are compared
// exactly, as floats.
struct GainRow {
    int row;
    float factorFrom;
    float gainDbd;
};

// The published table: row 1 is the floor row (up to and including its key).
constexpr std::array<GainRow, 78> publishedRows{{
    {1, 0.789f, 6.15f},   {2, 0.790f, 6.28f},   {3, 0.795f, 6.32f},   {4, 0.800f, 6.35f},
    {5, 0.805f, 6.39f},   {6, 0.810f, 6.41f},   {7, 0.815f, 6.44f},   {8, 0.820f, 6.48f},
    {9, 0.825f, 6.51f},   {10, 0.830f, 6.55f},  {11, 0.835f, 6.60f},  {12, 0.840f, 6.65f},
    {13, 0.845f, 6.71f},  {14, 0.850f, 6.78f},  {15, 0.855f, 6.84f},  {16, 0.860f, 6.92f},
    {17, 0.865f, 7.00f},  {18, 0.870f, 7.08f},  {19, 0.875f, 7.16f},  {20, 0.880f, 7.25f},
    {21, 0.885f, 7.34f},  {22, 0.890f, 7.43f},  {23, 0.895f, 7.53f},  {24, 0.900f, 7.64f},
    {25, 0.902f, 7.70f},  {26, 0.905f, 7.78f},  {27, 0.908f, 7.87f},  {28, 0.910f, 7.91f},
    {29, 0.912f, 7.99f},  {30, 0.914f, 8.05f},  {31, 0.916f, 8.11f},  {32, 0.918f, 8.19f},
    {33, 0.920f, 8.25f},  {34, 0.923f, 8.35f},  {35, 0.925f, 8.43f},  {36, 0.928f, 8.54f},
    {37, 0.930f, 8.61f},  {38, 0.932f, 8.70f},  {39, 0.934f, 8.79f},  {40, 0.936f, 8.85f},
    {41, 0.938f, 8.90f},  {42, 0.939f, 8.95f},  {43, 0.940f, 9.00f},  {44, 0.942f, 9.10f},
    {45, 0.944f, 9.20f},  {46, 0.946f, 9.30f},  {47, 0.948f, 9.42f},  {48, 0.949f, 9.49f},
    {49, 0.950f, 9.52f},  {50, 0.952f, 9.63f},  {51, 0.954f, 9.74f},  {52, 0.956f, 9.87f},
    {53, 0.957f, 9.91f},  {54, 0.958f, 9.98f},  {55, 0.959f, 10.00f}, {56, 0.960f, 10.10f},
    {57, 0.962f, 10.20f}, {58, 0.963f, 10.30f}, {59, 0.965f, 10.40f}, {60, 0.967f, 10.50f},
    {61, 0.968f, 10.60f}, {62, 0.970f, 10.70f}, {63, 0.971f, 10.80f}, {64, 0.973f, 10.90f},
    {65, 0.974f, 11.00f}, {66, 0.975f, 11.10f}, {67, 0.977f, 11.20f}, {68, 0.978f, 11.30f},
    {69, 0.980f, 11.40f}, {70, 0.981f, 11.50f}, {71, 0.982f, 11.60f}, {72, 0.984f, 11.70f},
    {73, 0.985f, 11.80f}, {74, 0.986f, 11.90f}, {75, 0.987f, 12.00f}, {76, 0.988f, 12.10f},
    {77, 0.989f, 12.20f}, {78, 0.990f, 12.30f},
}};

TEST(GainEstimate, EachKeyStartsItsRowAndTheValueBelowBelongsToThePreviousRow) {
    // Take row 25: 0.902 gives 7.70, and the nearest float below it still gives the 7.64 of row
    // 24. A lookup with \"greater\" instead of \"greater or equal\" would fail at the key, and one
    // that compared with double keys could fail on either side.
    for (std::size_t i = 0; i < publishedRows.size(); ++i) {
        const GainRow& row = publishedRows[i];
        SCOPED_TRACE("row " + std::to_string(row.row) + " key " + std::to_string(row.factorFrom));
        EXPECT_EQ(lpda::gainEstimate(row.factorFrom), row.gainDbd);
        // Just below row 2's key lies the gap above the floor row's key: it takes 6.15 too.
        const float below = std::nextafter(row.factorFrom, 0.0f);
        // Row 1 has no row before it; a factor below its key stays at 6.15.
        const float previousGain = i == 0 ? row.gainDbd : publishedRows[i - 1].gainDbd;
        EXPECT_EQ(lpda::gainEstimate(below), previousGain) << "just below the key";
    }
}

TEST(GainEstimate, FactorsOutsideTheKeysAndBetweenThem) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        float factor;
        float gainDbd;
    };
    // There is no interpolation: 0.951 gets the 9.52 of the key 0.950. Factors beyond either end
    // take the gain of the end row, infinity included. NaN compares false with every key and so
    // has to come out at the floor.
    const std::vector<Case> cases{
        {"between two keys", 0.951f, 9.52f},
        {"next key", 0.952f, 9.63f},
        {"far below the floor key", 0.5f, 6.15f},
        {"zero", 0.0f, 6.15f},
        {"negative", -0.95f, 6.15f},
        {"just above the floor key", std::nextafter(0.789f, 1.0f), 6.15f},
        {"midway in the gap above the floor key", 0.7895f, 6.15f},
        {"just above the top key", std::nextafter(0.990f, 1.0f), 12.30f},
        {"one", 1.0f, 12.30f},
        {"far above", 2.0f, 12.30f},
        {"infinity", infinity, 12.30f},
        {"NaN takes the floor row", nan, 6.15f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lpda::gainEstimate(c.factor), c.gainDbd);
    }
}

TEST(SpacingGuide, OnlyTheExactAnswerJTakesAThird) {
    struct Case {
        float factor;
        std::string dualBand;
        float guide;
    };
    // The guide is 0.19 times the factor, so 0.95 gives 0.1805. For \"j\" that is multiplied by
    // 0.33, which gives 0.059565; an exact third would be 0.060167. Case and blanks are not
    // adjusted here, so the caller has to pass the answer as a bare small \"j\". Zero and negative
    // factors go through the same product without a bound.
    const std::vector<Case> cases{
        {0.95f, "n", 0.1805f},   {0.95f, "j", 0.059565f}, {0.95f, "J", 0.1805f},
        {0.95f, "", 0.1805f},    {0.95f, "ja", 0.1805f},  {0.95f, " j", 0.1805f},
        {0.89f, "n", 0.1691f},   {0.5f, "n", 0.095f},     {0.0f, "j", 0.0f},
        {-0.95f, "n", -0.1805f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("factor " + std::to_string(c.factor) + " dualBand \"" + c.dualBand + "\"");
        EXPECT_EQ(lpda::spacingGuideFor(c.factor, c.dualBand), c.guide);
    }
}

TEST(CentreFrequencies, AreRoundedDownNotToNearestNorTowardsZero) {
    struct Case {
        float lowerMHz;
        float upperMHz;
        float centreMHz;
        float tripleCentreMHz;
    };
    // The triple is taken from the centre after rounding: 144 and 145 give 144.5, then 144, then
    // 432, where three times 144.5 would be 433.5. In the same way 0.5 and 0.75 give 0 for both,
    // although three times 0.625 is above 1.
    const std::vector<Case> cases{
        {144, 146, 145, 435}, {144, 145, 144, 432},  // 144.5 rounded down
        {145, 146, 145, 435},                        // 145.5: not to the nearest
        {146, 144, 145, 435},                        // order of the limits does not matter
        {-3, 0, -2, -6},                             // -1.5: down, not towards zero
        {50, 450, 250, 750},  {0.5f, 0.75f, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.lowerMHz) + " to " + std::to_string(c.upperMHz) + " MHz");
        lpda::DesignParameters parameters;
        parameters.lowerMHz = c.lowerMHz;
        parameters.upperMHz = c.upperMHz;
        // The same factors serve every case, as the centres depend on the two limit frequencies
        // alone.
        parameters.shorteningFactor = 0.95f;
        parameters.effectiveSpacingFactor = 0.1805f;
        lpda::DesignResult result;
        (void)lpda::computeDesign(parameters, result);
        // The returned fault is ignored above because the case with an upper limit of 0 divides by
        // zero. The centres have to be right even then.
        EXPECT_EQ(result.centreMHz, c.centreMHz);
        EXPECT_EQ(result.tripleCentreMHz, c.tripleCentreMHz);
    }
}

}  // namespace
