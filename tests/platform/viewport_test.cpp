#include "platform/viewport.h"

#include <gtest/gtest.h>

#include <ostream>

namespace lpda {

std::ostream& operator<<(std::ostream& out, const Viewport& v) {
    return out << "scale " << v.scale << " at " << v.destination.x << "," << v.destination.y
               << " size " << v.destination.width << "x" << v.destination.height;
}

namespace {

TEST(FitViewport, PicksTheLargestWholeScaleAndCentresWithBlackBars) {
    struct Case {
        int outputWidth;
        int outputHeight;
        Viewport expected;
    };
    const Case cases[] = {
        {640, 480, {1, {0, 0, 640, 480}}},
        {1280, 960, {2, {0, 0, 1280, 960}}},
        // Bars left and right (a 16:9 full screen), then above and below.
        {1920, 1080, {2, {320, 60, 1280, 960}}},
        {2560, 1440, {3, {320, 0, 1920, 1440}}},
        {1280, 1024, {2, {0, 32, 1280, 960}}},
        // One pixel short of the next step stays on the smaller one.
        {1279, 959, {1, {319, 239, 640, 480}}},
        {1919, 1440, {2, {319, 240, 1280, 960}}},
        // A HiDPI window of 1280 x 960 points has twice the pixels.
        {2560, 1920, {4, {0, 0, 2560, 1920}}},
        // Odd remainders: the extra pixel goes to the right and the bottom bar.
        {641, 481, {1, {0, 0, 640, 480}}},
        {643, 483, {1, {1, 1, 640, 480}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.outputWidth << "x" << c.outputHeight);
        EXPECT_EQ(fitViewport(c.outputWidth, c.outputHeight), c.expected);
    }
}

TEST(FitViewport, AWindowSmallerThanThePictureShrinksItKeepingItsShape) {
    struct Case {
        int outputWidth;
        int outputHeight;
        Viewport expected;
    };
    const Case cases[] = {
        {320, 240, {0, {0, 0, 320, 240}}},
        {639, 480, {0, {0, 0, 639, 479}}},
        {640, 479, {0, {1, 0, 638, 479}}},
        // Width limits: bars above and below.
        {400, 600, {0, {0, 150, 400, 300}}},
        // Height limits: bars left and right.
        {1000, 300, {0, {300, 0, 400, 300}}},
        {1, 1, {0, {0, 0, 1, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.outputWidth << "x" << c.outputHeight);
        const Viewport v = fitViewport(c.outputWidth, c.outputHeight);
        EXPECT_EQ(v, c.expected);
        EXPECT_LE(v.destination.x + v.destination.width, c.outputWidth);
        EXPECT_LE(v.destination.y + v.destination.height, c.outputHeight);
    }
}

TEST(FitViewport, AnEmptyOutputGivesAnEmptyViewport) {
    for (const auto& [width, height] : {std::pair{0, 0}, {0, 480}, {640, 0}, {-5, 480}}) {
        SCOPED_TRACE(testing::Message() << width << "x" << height);
        EXPECT_EQ(fitViewport(width, height), Viewport{});
    }
}

TEST(FitViewport, OtherPictureSizes) {
    // The chart viewer's picture, say, or a text screen of its own size.
    EXPECT_EQ(fitViewport(1280, 800, 640, 400), (Viewport{2, {0, 0, 1280, 800}}));
    EXPECT_EQ(fitViewport(1280, 960, 640, 400), (Viewport{2, {0, 80, 1280, 800}}));
}

TEST(LargestWindowScale, FitsTheUsableAreaAndIsAtLeastOne) {
    struct Case {
        int areaWidth;
        int areaHeight;
        int scale;
    };
    const Case cases[] = {
        {1920, 1050, 2},  // full HD less a panel
        {1920, 959, 1},   // a frame too high for the second step
        {2560, 1400, 2}, {3840, 2100, 4}, {1366, 738, 1},
        {800, 600, 1},   {300, 200, 1},  // too small even for 1: the window still opens
        {0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.areaWidth << "x" << c.areaHeight);
        EXPECT_EQ(largestWindowScale(c.areaWidth, c.areaHeight), c.scale);
    }
}

}  // namespace
}  // namespace lpda
