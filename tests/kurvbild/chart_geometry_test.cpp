// The chart's lines, scales, band, marks and extent, read from the picture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/kurvbild/chart_fixture.h"

namespace kurvbild::testing {
namespace {

using ChartGeometry = ChartTest;

TEST_F(ChartGeometry, PictureHasTheStoredSize) {
    EXPECT_EQ(chart().width, 669);
    EXPECT_EQ(chart().height, 497);
}

TEST_F(ChartGeometry, NothingIsDrawnOutsideTheChartArea) {
    for (const ChartPicture* picture : {&chart(), &lines()}) {
        for (int y = 0; y < picture->height; ++y) {
            for (int x = 0; x < picture->width; ++x) {
                if (picture->at(x, y)) {
                    EXPECT_TRUE(x >= 43 && x <= 558 && y >= 15 && y <= 453)
                        << "pixel at (" << x << ", " << y << ")";
                }
            }
        }
    }
}

TEST_F(ChartGeometry, FrameIsASolidOutlineWithNothingJustOutside) {
    for (int x = 75; x <= 558; ++x) {
        EXPECT_TRUE(chart().at(x, 29)) << "top side at x " << x;
        EXPECT_TRUE(chart().at(x, 407)) << "bottom side at x " << x;
        EXPECT_FALSE(chart().at(x, 28)) << "above the frame at x " << x;
        EXPECT_FALSE(chart().at(x, 408)) << "below the frame at x " << x;
    }
    for (int y = 29; y <= 407; ++y) {
        EXPECT_TRUE(chart().at(75, y)) << "left side at y " << y;
        EXPECT_TRUE(chart().at(558, y)) << "right side at y " << y;
        EXPECT_FALSE(chart().at(74, y)) << "left of the frame at y " << y;
        EXPECT_FALSE(chart().at(559, y)) << "right of the frame at y " << y;
    }
}

// Every grid line, read from the chart without letters (curves and band only add pixels):
// along it no three neighbouring pixels hold fewer than two set ones.
TEST_F(ChartGeometry, GridLinesAreDashedEvery21Pixels) {
    auto dashed = [](auto pixelAt, int from, int to) {
        for (int i = from; i + 2 <= to; ++i) {
            if (pixelAt(i) + pixelAt(i + 1) + pixelAt(i + 2) < 2) {
                return i;
            }
        }
        return -1;
    };
    for (int x = 96; x <= 537; x += 21) {
        EXPECT_EQ(dashed([&](int y) { return lines().at(x, y) ? 1 : 0; }, 30, 406), -1)
            << "vertical grid line x " << x << " has a gap at y";
    }
    for (int y = 50; y <= 386; y += 21) {
        EXPECT_EQ(dashed([&](int x) { return lines().at(x, y) ? 1 : 0; }, 76, 557), -1)
            << "horizontal grid line y " << y << " has a gap at x";
    }
}

TEST_F(ChartGeometry, NoGridLineBetweenTheGridLines) {
    auto count = [](auto pixelAt, int from, int to) {
        int set = 0;
        for (int i = from; i <= to; ++i) {
            set += pixelAt(i) ? 1 : 0;
        }
        return set;
    };
    // A column or row midway between two grid lines meets only the curves and the band.
    for (int x = 86; x <= 548; x += 21) {
        EXPECT_LT(count([&](int y) { return lines().at(x, y); }, 30, 406), 60) << "column " << x;
    }
    for (int y = 40; y <= 397; y += 21) {
        EXPECT_LT(count([&](int x) { return lines().at(x, y); }, 76, 557), 60) << "row " << y;
    }
}

struct DashStretch {
    std::string name;
    bool vertical;
    int line;  // x of a vertical line, y of a horizontal one
    int from;
    int to;
};

// Stretches that nothing else crosses show the pattern itself: two set, one clear.
TEST_F(ChartGeometry, DashesAreTwoPixelsSetAndOneClear) {
    const std::vector<DashStretch> stretches = {
        {"x 537, below the 5.5 curve", true, 537, 320, 406},
        {"y 386, right of the 5.5 curve's end", false, 386, 380, 557},
    };
    for (const DashStretch& stretch : stretches) {
        SCOPED_TRACE(stretch.name);
        std::string pattern;
        for (int i = stretch.from; i <= stretch.to; ++i) {
            const bool set =
                stretch.vertical ? chart().at(stretch.line, i) : chart().at(i, stretch.line);
            pattern += set ? '#' : '.';
        }
        const std::size_t start = pattern.find("##.");
        ASSERT_LE(start, 2u) << pattern;
        for (std::size_t i = start; i + 3 <= pattern.size(); i += 3) {
            EXPECT_EQ(pattern.substr(i, 3), "##.")
                << "at " << stretch.from + static_cast<int>(i) << " in " << pattern;
        }
    }
}

// The band's rows at column x of the chart without letters: its first and last set pixel
// within four pixels of the straight centre line.
struct BandRows {
    int top = 0;
    int bottom = -1;
    double centre() const { return (top + bottom) / 2.0; }
};

BandRows bandRowsAt(const ChartPicture& picture, int x) {
    const int expected = nearest(bandY(x));
    BandRows rows{expected + 10, expected - 10};
    for (int y = expected - 4; y <= expected + 4; ++y) {
        if (picture.at(x, y)) {
            rows.top = std::min(rows.top, y);
            rows.bottom = std::max(rows.bottom, y);
        }
    }
    return rows;
}

TEST_F(ChartGeometry, BandRunsStraightFromSigma0187To0139) {
    // Beside the frame, and columns where neither a curve nor a grid line comes near the band.
    for (int x : {76, 86, 190, 280, 480, 510, 557}) {
        SCOPED_TRACE("column " + std::to_string(x));
        const BandRows rows = bandRowsAt(lines(), x);
        EXPECT_NEAR(rows.centre(), bandY(x), 1.0);
        EXPECT_GE(rows.bottom - rows.top + 1, 4) << "band about five pixels high";
        EXPECT_LE(rows.bottom - rows.top + 1, 6) << "band about five pixels high";
    }
    EXPECT_NEAR(bandRowsAt(lines(), 76).centre(), pixelY(0.187), 1.0);
    EXPECT_NEAR(bandRowsAt(lines(), 557).centre(), pixelY(0.139), 1.0);
}

TEST_F(ChartGeometry, BandIsHatchedNotSolid) {
    int inner = 0;
    int innerSet = 0;
    for (int x = 240; x <= 340; ++x) {
        const BandRows rows = bandRowsAt(lines(), x);
        for (int y = rows.top + 1; y < rows.bottom; ++y) {
            ++inner;
            innerSet += lines().at(x, y) ? 1 : 0;
        }
    }
    EXPECT_GT(innerSet, inner / 8);
    EXPECT_LT(innerSet, inner * 3 / 4);
}

TEST_F(ChartGeometry, BandIsOpenBetween384And432ForMaxGain) {
    // The band's solid edges reach the gap from both sides (x 432 is a grid line).
    for (int x : {383, 384, 433, 434}) {
        const int centre = nearest(bandY(x));
        EXPECT_TRUE(lines().at(x, centre - 2) && lines().at(x, centre + 2)) << "band at x " << x;
    }
    for (int x = 385; x <= 431; ++x) {
        if ((x >= 388 && x <= 392) || (x >= 424 && x <= 428) || x == 411) {
            continue;  // the two triangles, and the grid line crossing the gap
        }
        for (int y = nearest(bandY(x)) - 2; y <= nearest(bandY(x)) + 2; ++y) {
            EXPECT_FALSE(lines().at(x, y)) << "band pixel in the gap at (" << x << ", " << y << ")";
        }
    }
}

// A triangle's columns: the height of the solid run through the band's line.
std::vector<int> columnHeights(const ChartPicture& picture, int fromX, int toX) {
    std::vector<int> heights;
    for (int x = fromX; x <= toX; ++x) {
        const int centre = nearest(bandY(x));
        int height = 0;
        if (picture.at(x, centre)) {
            int top = centre;
            int bottom = centre;
            while (picture.at(x, top - 1)) {
                --top;
            }
            while (picture.at(x, bottom + 1)) {
                ++bottom;
            }
            height = bottom - top + 1;
        }
        heights.push_back(height);
    }
    return heights;
}

TEST_F(ChartGeometry, SolidTrianglesPointAwayFromMaxOnTheBand) {
    // Column 390, the left triangle's middle, is also a grid line.
    std::vector<int> left = columnHeights(lines(), 388, 392);
    left.erase(left.begin() + 2);
    const std::vector<int> right = columnHeights(lines(), 424, 428);
    for (std::size_t i = 1; i < left.size(); ++i) {
        EXPECT_GT(left[i], left[i - 1]) << "left triangle widens to the right";
    }
    EXPECT_EQ(columnHeights(lines(), 387, 387)[0], 0);
    EXPECT_EQ(columnHeights(lines(), 429, 429)[0], 0);
    for (std::size_t i = 1; i < right.size(); ++i) {
        EXPECT_LT(right[i], right[i - 1]) << "right triangle narrows to the right";
    }
    EXPECT_GE(left.back(), 7);
    EXPECT_GE(right.front(), 7);
}

struct SolidMark {
    std::string name;
    PixelBox box;
};

TEST_F(ChartGeometry, SquaresSitOnTheCurvesTheyMark) {
    const std::vector<SolidMark> marks = {
        {"10 dBd, 8 x 8", {108, 192, 115, 199}},
        {"11 dBd, 7 x 7", {94, 151, 100, 157}},
        {"10.5 dBd, 7 x 7", {107, 48, 113, 54}},
    };
    for (const SolidMark& mark : marks) {
        SCOPED_TRACE(mark.name);
        for (int y = mark.box.top; y <= mark.box.bottom; ++y) {
            for (int x = mark.box.left; x <= mark.box.right; ++x) {
                EXPECT_TRUE(chart().at(x, y)) << "(" << x << ", " << y << ")";
            }
        }
        // The square's outline one pixel out is not filled all round: it is a square, not
        // part of a larger blot.
        int around = 0;
        for (int x = mark.box.left - 1; x <= mark.box.right + 1; ++x) {
            around += lines().at(x, mark.box.top - 1) + lines().at(x, mark.box.bottom + 1);
        }
        EXPECT_LT(around, mark.box.width());
    }
}

TEST_F(ChartGeometry, SigmaArrowPointsUpUnderTheScale) {
    for (int y = 388; y <= 428; ++y) {
        EXPECT_TRUE(chart().at(57, y)) << "shaft at y " << y;
        EXPECT_FALSE(chart().at(56, y) || chart().at(58, y)) << "shaft one pixel wide at y " << y;
    }
    EXPECT_FALSE(chart().at(57, 429));
    EXPECT_FALSE(chart().at(57, 377)) << "tip at y 378";
    EXPECT_TRUE(chart().at(57, 378)) << "tip at y 378";
    int previousWidth = 0;
    for (int y = 378; y <= 387; ++y) {
        SCOPED_TRACE("head row y " + std::to_string(y));
        int first = -1;
        int last = -1;
        for (int x = 48; x <= 66; ++x) {
            if (chart().at(x, y)) {
                first = first < 0 ? x : first;
                last = x;
            }
        }
        ASSERT_GE(first, 0);
        for (int x = first; x <= last; ++x) {
            EXPECT_TRUE(chart().at(x, y)) << "solid head, gap at x " << x;
        }
        EXPECT_EQ(first + last, 2 * 57) << "centred on the shaft";
        EXPECT_GE(last - first + 1, previousWidth) << "widening downwards";
        previousWidth = last - first + 1;
    }
    EXPECT_EQ(previousWidth, 9) << "base 9 pixels wide";
}

// The smallest box holding every set pixel of `picture` inside `area`; empty when none is.
PixelBox inkBox(const ChartPicture& picture, const PixelBox& area) {
    PixelBox box{area.right + 1, area.bottom + 1, area.left - 1, area.top - 1};
    for (int y = area.top; y <= area.bottom; ++y) {
        for (int x = area.left; x <= area.right; ++x) {
            if (picture.at(x, y)) {
                box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x),
                       std::max(box.bottom, y)};
            }
        }
    }
    return box.empty() ? PixelBox{} : box;
}

TEST(ChartWithoutFont, HasEverythingButTheTexts) {
    const ChartPicture picture = drawGainChart(nullptr);
    EXPECT_TRUE(picture.at(75, 29) && picture.at(558, 407)) << "frame";
    EXPECT_TRUE(picture.at(57, 400)) << "arrow";
    EXPECT_TRUE(inkBox(picture, {76, 15, 397, 24}).empty()) << "title";
    EXPECT_TRUE(inkBox(picture, {43, 60, 71, 372}).empty()) << "σ scale";
    EXPECT_TRUE(inkBox(picture, {62, 408, 558, 453}).empty()) << "τ scale and axis titles";
}

}  // namespace
}  // namespace kurvbild::testing
