// The chart's texts, found as the pixels that the lettering adds to the chart without it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kurvbild/gain_curves.h"
#include "tests/kurvbild/chart_fixture.h"

namespace kurvbild::testing {
namespace {

using ChartLettering = ChartTest;

// Measures the chart's texts against expected boxes, scale positions and the font's own setting of
// them. letterBox shrinks a search area to the letters found in it, and the placement tests
// compare the result with the wanted box. The spacing tests count empty columns instead, with the
// title's word gaps as the yardstick for gaps inside number and unit. The fixture tests share the
// pictures from drawnCharts() and rely on SetUp having found the lettered one; the ChartFontTexts
// tests draw no chart.
struct PlacedText {
    std::string text;
    PixelBox box;  // where its letters stand
};

// The box of the letters added in `box` widened by `margin`.
PixelBox letterBox(const DrawnCharts& charts, const PixelBox& box, int margin) {
    // The box starts inside out, so the first letter pixel sets all four edges and later ones only
    // widen it. For the title with margin 3 the search covers x 73 to 400, and found starts with
    // left 401 and right 72. Without a letter it is returned like that, for callers to test with
    // empty().
    PixelBox found{box.right + margin + 1, box.bottom + margin + 1, box.left - margin - 1,
                   box.top - margin - 1};
    for (int y = box.top - margin; y <= box.bottom + margin; ++y) {
        for (int x = box.left - margin; x <= box.right + margin; ++x) {
            if (charts.isLetter(x, y)) {
                found = {std::min(found.left, x), std::min(found.top, y), std::max(found.right, x),
                         std::max(found.bottom, y)};
            }
        }
    }
    return found;
}

void expectWithin(const PixelBox& found, const PixelBox& wanted, int tolerance) {
    // The ASSERT leaves only this helper, which must return void for it; the calling test goes on
    // and still reports its other texts.
    ASSERT_FALSE(found.empty()) << "no letters";
    EXPECT_NEAR(found.left, wanted.left, tolerance) << "left";
    EXPECT_NEAR(found.top, wanted.top, tolerance) << "top";
    EXPECT_NEAR(found.right, wanted.right, tolerance) << "right";
    EXPECT_NEAR(found.bottom, wanted.bottom, tolerance) << "bottom";
}

// Edges are left, top, right, bottom and belong to the box: {100, 390, 132, 399} is 33 pixels wide
// and 10 high. The names are not compared with the letters.
std::vector<PlacedText> textsWithBoxes() {
    return {
        {"title", {76, 15, 397, 24}},
        {"ELEMENT - VERKÜRZUNGS - FAKTOR", {196, 431, 440, 440}},
        {"8dBd", {100, 390, 132, 399}},
        {"7,5", {149, 390, 166, 399}},
        {"7dBd", {194, 390, 225, 399}},
        {"6,5", {245, 390, 262, 399}},
        {"6dBd", {289, 390, 321, 399}},
        {"5,5", {360, 390, 377, 399}},
        {"8,5", {79, 369, 95, 378}},
        {"9dBd", {79, 305, 111, 315}},
        {"9,5", {87, 264, 104, 273}},
        {"10dBd", {79, 202, 117, 211}},
        {"11 above dBd", {80, 146, 103, 168}},
        {"10,5", {91, 36, 114, 45}},
        {"12 above the band", {79, 79, 90, 88}},
        {"12 below the band", {80, 118, 91, 127}},
    };
}

TEST_F(ChartLettering, EveryTextStandsInItsBox) {
    for (const PlacedText& placed : textsWithBoxes()) {
        SCOPED_TRACE(placed.text);
        // The margin of 3 exceeds the tolerance of 2, so letters standing 3 pixels out are still
        // seen and fail; a margin of 2 would cut the box off within tolerance.
        expectWithin(letterBox(drawnCharts(), placed.box, 3), placed.box, 2);
    }
}

TEST_F(ChartLettering, TauScaleIsLabelledUnderEverySecondGridLine) {
    for (int i = 0; i <= 10; ++i) {
        const int x = 117 + 42 * i;
        SCOPED_TRACE("label " + std::to_string(98 - 2 * i) + " at x " + std::to_string(x));
        // The search reaches 20 pixels to either side: label 98 is sought in x 97 to 137 and the
        // next from x 139, so neighbouring searches share no column.
        const PixelBox found = letterBox(drawnCharts(), {x - 18, 411, x + 18, 420}, 2);
        ASSERT_FALSE(found.empty());
        EXPECT_NEAR((found.left + found.right) / 2.0, x, 1.0) << "centred on the line";
        EXPECT_NEAR(found.width(), 27, 3) << "as wide as a σ label";
        EXPECT_NEAR(found.top, 411, 2);
        EXPECT_NEAR(found.bottom, 420, 2);
    }
}

TEST_F(ChartLettering, SigmaScaleIsLabelledLeftOfEverySecondGridLine) {
    for (int i = 0; i <= 7; ++i) {
        // σ 0.20 lies at y 71 and each label is 0.02 lower, ending with 0.06 at y 365 for i = 7.
        const int y = 71 + 42 * i;
        SCOPED_TRACE("label " + std::to_string(20 - 2 * i) + " at y " + std::to_string(y));
        const PixelBox found = letterBox(drawnCharts(), {45, y - 9, 71, y + 9}, 2);
        ASSERT_FALSE(found.empty());
        EXPECT_NEAR(found.left, 45, 2);
        EXPECT_NEAR(found.right, 71, 2);
        EXPECT_NEAR((found.top + found.bottom) / 2.0, y, 1.5) << "centred on the line";
    }
}

TEST_F(ChartLettering, SigmaAxisTitleStandsUnderTheArrowFromX43) {
    const PixelBox space = letterBox(drawnCharts(), {43, 431, 110, 440}, 2);
    const PixelBox factor = letterBox(drawnCharts(), {43, 444, 110, 453}, 2);
    SCOPED_TRACE("SPACE - / FAKTOR");
    // The left edge is passed as the right one too, so only the start and the rows of each line
    // are pinned; its end is bounded by the checks against 110.
    expectWithin({space.left, space.top, space.left, space.bottom}, {43, 431, 43, 440}, 2);
    expectWithin({factor.left, factor.top, factor.left, factor.bottom}, {43, 444, 43, 453}, 2);
    EXPECT_LT(space.right, 110);
    EXPECT_LT(factor.right, 110);
}

TEST_F(ChartLettering, MaxGainStandsInTheBandsGapBetweenItsTriangles) {
    const PixelBox max = letterBox(drawnCharts(), {393, 150, 423, 174}, 0);
    ASSERT_FALSE(max.empty());
    EXPECT_GT(max.left, 392) << "right of the left triangle";
    EXPECT_LT(max.right, 424) << "left of the right triangle";
    EXPECT_NEAR((max.top + max.bottom) / 2.0, bandY(408), 2.0) << "on the band's line";
    // Gain is sought 2 to 20 rows beneath the last row found for max, so max must have been found
    // first.
    const PixelBox gain = letterBox(drawnCharts(), {385, max.bottom + 2, 431, max.bottom + 20}, 0);
    ASSERT_FALSE(gain.empty()) << "Gain beneath max";
    EXPECT_NEAR((gain.left + gain.right) / 2.0, (max.left + max.right) / 2.0, 2.0);
}

// Where a text stands in the plot it is drawn on black: of the grid and the band nothing
// shows around its letters, only the curves, which run on through it.
TEST_F(ChartLettering, TextsInThePlotInterruptTheGridAndTheBand) {
    // kept collects the pixels allowed around a text: the curves and all labels. A chart pixel
    // inside a text's box that is absent from kept belongs to something the text should have
    // interrupted.
    ChartPicture kept(chart().width, chart().height);
    for (const GainCurve& curve : gainCurves()) {
        for (const auto& piece : curvePieces(curve)) {
            for (const PixelPoint& p : piece) {
                kept.set(p.x, p.y);
            }
        }
    }
    for (const ChartLabel& label : chartLabels()) {
        for (const auto& [x, y] : setLabel(*drawnCharts().font, label).pixels) {
            kept.set(x, y);
        }
    }
    std::vector<PlacedText> inPlot;
    for (const PlacedText& placed : textsWithBoxes()) {
        if (placed.box.top >= 30 && placed.box.bottom <= 406) {
            inPlot.push_back(placed);
        }
    }
    // "11" and the square beside it fill the first line's box only in part.
    std::erase_if(inPlot, [](const PlacedText& placed) { return placed.text == "11 above dBd"; });
    inPlot.push_back({"dBd under 11", {80, 159, 103, 168}});
    for (const PlacedText& placed : inPlot) {
        SCOPED_TRACE(placed.text);
        const PixelBox letters = letterBox(drawnCharts(), placed.box, 2);
        for (int y = letters.top; y <= letters.bottom; ++y) {
            for (int x = letters.left; x <= letters.right; ++x) {
                if (chart().at(x, y)) {
                    EXPECT_TRUE(kept.at(x, y))
                        << "grid or band shows through at (" << x << ", " << y << ")";
                }
            }
        }
    }
}

// The widest run of empty columns between the first and the last letter in `box`.
int widestGap(const DrawnCharts& charts, const PixelBox& box) {
    // The outermost columns of letters hold letter pixels, so blank margins never count as a gap.
    // Letters in columns 100 to 107 and from 110 on give 2; with no letters the loop is skipped
    // and the result is 0.
    const PixelBox letters = letterBox(charts, box, 2);
    int widest = 0;
    int run = 0;
    for (int x = letters.left; x <= letters.right; ++x) {
        bool empty = true;
        for (int y = letters.top; y <= letters.bottom; ++y) {
            empty = empty && !charts.isLetter(x, y);
        }
        run = empty ? run + 1 : 0;
        widest = std::max(widest, run);
    }
    return widest;
}

// The title's gaps between words, from left to right.
std::vector<int> titleWordGaps(const DrawnCharts& charts) {
    std::vector<int> gaps;
    int run = 0;
    for (int x = 76; x <= 400; ++x) {
        bool empty = true;
        for (int y = 13; y <= 26; ++y) {
            empty = empty && !charts.isLetter(x, y);
        }
        if (empty) {
            ++run;
        } else {
            // A run counts as a word gap from 4 columns on. A blank start of columns 76 to 79,
            // with the first letter at 80, is dropped by x > 80, and blanks after the last letter
            // are not pushed because no letter ends the run.
            if (run >= 4 && x > 80) {
                gaps.push_back(run);
            }
            run = 0;
        }
    }
    return gaps;
}

TEST_F(ChartLettering, TwoBlanksMakeTwiceTheWordGap) {
    // "LPDA -  DIAGRAMM  ZUR  GEWINN- ERMITTLUNG": single, double, double, double, single.
    const std::vector<int> gaps = titleWordGaps(drawnCharts());
    ASSERT_EQ(gaps.size(), 5u);
    for (int doubled : {gaps[1], gaps[2], gaps[3]}) {
        for (int single : {gaps[0], gaps[4]}) {
            // For a single gap of 6 the double one may be 9 to 14. Gaps are measured from ink to
            // ink and include the letters' own side space, so a second blank need not give exactly
            // twice the number.
            EXPECT_GE(doubled, single + 3) << "double gap " << doubled << ", single " << single;
            EXPECT_LE(doubled, 2 * single + 2) << "double gap " << doubled << ", single " << single;
        }
    }
}

TEST_F(ChartLettering, NumberAndUnitStandWithoutABlank) {
    const std::vector<int> wordGaps = titleWordGaps(drawnCharts());
    ASSERT_FALSE(wordGaps.empty());
    const int narrowestWordGap = *std::min_element(wordGaps.begin(), wordGaps.end());
    const std::vector<PlacedText> units = {
        {"8dBd", {100, 390, 132, 399}}, {"7dBd", {194, 390, 225, 399}},
        {"6dBd", {289, 390, 321, 399}}, {"9dBd", {79, 305, 111, 315}},
        {"10dBd", {79, 202, 117, 211}},
    };
    for (const PlacedText& unit : units) {
        SCOPED_TRACE(unit.text);
        EXPECT_LT(widestGap(drawnCharts(), unit.box), narrowestWordGap);
        // 3 is one less than the shortest run titleWordGaps accepts, so the two limits have to
        // move together.
        EXPECT_LE(widestGap(drawnCharts(), unit.box), 3);
    }
}

// The letters are what they say: each text matches the font's own setting of it, placed
// where the chart put it.
TEST_F(ChartLettering, TextsAreSetInTheChartFont) {
    const ChartFont& font = *drawnCharts().font;
    for (const ChartLabel& label : chartLabels()) {
        SCOPED_TRACE(std::string(label.text));
        const TextPixels text = setLabel(font, label);
        // A label that sets no pixels would otherwise pass, as the loop below would have nothing
        // to check.
        ASSERT_FALSE(text.ink.empty());
        for (const auto& [x, y] : text.pixels) {
            EXPECT_TRUE(chart().at(x, y)) << "letter pixel missing at (" << x << ", " << y << ")";
        }
    }
}

TEST(ChartFontTexts, Utf8IsReadCharacterByCharacter) {
    // A complete sequence gives one character. In a broken one the byte becomes the character of
    // its own value and reading goes on with the next byte, so C3 before a bracket gives U+00C3
    // and then the bracket.
    const std::vector<std::pair<std::string, std::u32string>> cases = {
        {"dBd", U"dBd"},
        {"VERKÜRZUNGS", U"VERK\u00DCRZUNGS"},
        {"\xE2\x82\xAC", U"\u20AC"},
        {"\xF0\x9F\x98\x80", U"\U0001F600"},
        {"a\xC3", U"a\u00C3"},  // cut short: the byte stands for itself
        {"\x80z", U"\u0080z"},  // a follow-on byte without its lead
        {"\xC3(", U"\u00C3("},  // a lead byte without its follow-on
        {"", U""},
    };
    for (const auto& [utf8, characters] : cases) {
        EXPECT_EQ(decodeUtf8(utf8), characters) << "text of " << utf8.size() << " bytes";
    }
}

TEST(ChartFontTexts, UmlautAndCommaAreTheCharactersQuoted) {
    const auto file = findChartFontFile();
    ASSERT_TRUE(file.has_value());
    const std::optional<ChartFont> font = ChartFont::open(*file);
    ASSERT_TRUE(font.has_value());
    const TextPixels umlaut = font->render("Ü", 13, 14);
    const TextPixels plain = font->render("U", 13, 14);
    EXPECT_LT(umlaut.ink.top, plain.ink.top) << "dots above the U";
    EXPECT_EQ(umlaut.ink.bottom, plain.ink.bottom);
    // Ü is two bytes in UTF-8; read as two characters it would be set wider than U.
    EXPECT_EQ(umlaut.ink.width(), plain.ink.width()) << "one character, not two";
    const TextPixels comma = font->render(",", 13, 14);
    EXPECT_GE(comma.ink.bottom, 0) << "a comma reaches below the baseline";
}

}  // namespace
}  // namespace kurvbild::testing
