// The indexed picture into output pixels: every pixel of a scaled block in its colour, the
// text screen centred, bars black, a shrunk view kept inside, and only changed rows reported.
#include "platform/frame_scaler.h"

#include <gtest/gtest.h>

#include <vector>

namespace lpda {
namespace {

constexpr std::uint32_t black = 0xB1AC;  // told apart from colour number 0's pixel

// Colour number i becomes 0x100 + i, so an entry tells which number it came from and differs from
// both black and the 0xDEAD filling.
OutputColours colours() {
    OutputColours table{};
    for (std::size_t i = 0; i < table.size(); ++i) {
        table[i] = 0x100 + static_cast<std::uint32_t>(i);
    }
    return table;
}

// An output buffer filled with 0xDEAD, so that a pixel nothing wrote to can be recognised. It has
// one element more than pitch times height, which shows a write just past the last row.
struct Output {
    Output(int width, int height, int pitchPixels)
        : width(width),
          height(height),
          pitch(pitchPixels),
          pixels(static_cast<std::size_t>(pitchPixels) * height + 1, 0xDEAD) {}
    // The pitch is kept in pixels here but handed over in bytes, four to a pixel. The view points
    // into this object's vector and must not outlive it.
    OutputPixels view() { return {pixels.data(), width, height, pitch * 4}; }
    std::uint32_t at(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * pitch + static_cast<std::size_t>(x)];
    }
    int width;
    int height;
    int pitch;
    std::vector<std::uint32_t> pixels;
};

/// A picture whose pixel (x, y) has colour (x + 3y) % 16.
std::vector<std::uint8_t> pattern(int width, int height) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            pixels[static_cast<std::size_t>(y) * width + x] =
                static_cast<std::uint8_t>((x + 3 * y) % 16);
        }
    }
    return pixels;
}

TEST(ScaleFrame, EveryOutputPixelShowsItsPicturePixelOrABar) {
    struct Case {
        const char* name;
        int outputWidth, outputHeight, pitch;  // pitch in pixels, past the width
        int frameHeight;                       // 480 graphics, 400 text screen
    };
    const Case cases[] = {
        {"scale 1, exact", 640, 480, 640, 480},
        {"scale 1, bars and a wider pitch", 700, 500, 720, 480},
        {"scale 2, bars", 1300, 1000, 1300, 480},
        {"scale 3", 1920, 1440, 1920, 480},
        {"text screen centred", 640, 480, 640, 400},
        {"text screen at scale 2", 1280, 960, 1280, 400},
    };
    const OutputColours table = colours();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> picture = pattern(640, c.frameHeight);
        const FrameView frame{picture, 640, c.frameHeight};
        Output output(c.outputWidth, c.outputHeight, c.pitch);
        const Viewport view = fitViewport(c.outputWidth, c.outputHeight);
        // The bars cover what lies outside the view. The black rows above and below a text screen
        // lie inside it, so they are scaleFrame's to paint, and the rectangle it returns is the
        // whole destination for either picture height.
        paintBars(view, black, output.view());
        const PixelRect written = scaleFrame(frame, table, black, view, output.view());
        EXPECT_EQ(written, view.destination);
        // A 400-row picture starts (480 - 400) / 2 = 40 picture rows down, a 480-row one at 0.
        const int top = (480 - c.frameHeight) / 2;
        // Ends both loops at the fifth wrong pixel, so a broken scaler does not flood the log.
        int wrong = 0;
        for (int y = 0; y < c.outputHeight && wrong < 5; ++y) {
            for (int x = 0; x < c.outputWidth && wrong < 5; ++x) {
                const int px = (x - view.destination.x) / view.scale;
                const int py = (y - view.destination.y) / view.scale - top;
                // The division above rounds toward zero: at scale 2 the column just left of the
                // view gives -1 / 2 = 0, which looks like picture column 0. The bounds are
                // therefore tested on output coordinates.
                const bool inside = x >= view.destination.x && y >= view.destination.y &&
                                    x < view.destination.x + view.destination.width &&
                                    y < view.destination.y + view.destination.height;
                const std::uint32_t expected =
                    inside && py >= 0 && py < c.frameHeight ? table[(px + 3 * py) % 16] : black;
                if (output.at(x, y) != expected) {
                    ADD_FAILURE() << "output (" << x << ", " << y << ") is " << std::hex
                                  << output.at(x, y) << ", expected " << expected;
                    ++wrong;
                }
            }
        }
        // Nothing written past the rows: the pitch's padding and the end stay as they were.
        if (c.pitch > c.outputWidth) {
            EXPECT_EQ(output.at(c.outputWidth, 0), 0xDEADu);
        }
        EXPECT_EQ(output.pixels.back(), 0xDEADu);
    }
}

TEST(ScaleFrame, AShrunkViewStaysInsideTheOutputAndSamplesThePicture) {
    const std::vector<std::uint8_t> picture = pattern(640, 480);
    Output output(320, 300, 320);
    const Viewport view = fitViewport(320, 300);
    ASSERT_EQ(view.scale, 0);
    paintBars(view, black, output.view());
    scaleFrame(FrameView{picture, 640, 480}, colours(), black, view, output.view());
    EXPECT_EQ(output.at(0, view.destination.y), colours()[0]);
    EXPECT_EQ(output.at(1, view.destination.y), colours()[2]);  // every other column
    EXPECT_EQ(output.at(0, 0), black);                          // the bar above
    EXPECT_EQ(output.pixels.back(), 0xDEADu);
}

TEST(ScaleFrame, OnlyTheRowsThatChangedAreReported) {
    std::vector<std::uint8_t> picture(640u * 480u, 0);
    Output output(1280, 960, 1280);
    const Viewport view = fitViewport(1280, 960);
    // The frame refers to the vector's pixels, so the edits below reach scaleFrame without a new
    // FrameView.
    const FrameView frame{picture, 640, 480};
    scaleFrame(frame, colours(), black, view, output.view());
    EXPECT_EQ(scaleFrame(frame, colours(), black, view, output.view(), true), PixelRect{})
        << "nothing changed";
    picture[640u * 100u + 5u] = 7;
    picture[640u * 102u + 600u] = 9;
    // Picture rows 100 to 102 become output rows 200 to 205 at scale 2. The rectangle takes in the
    // unchanged row 101 and the full width, though only two pixels changed.
    EXPECT_EQ(scaleFrame(frame, colours(), black, view, output.view(), true),
              (PixelRect{0, 200, 1280, 6}));
    EXPECT_EQ(output.at(10, 200), colours()[7]);
    EXPECT_EQ(output.at(1201, 205), colours()[9]);
}

TEST(ScaleFrame, APictureThatIsNotWholeShowsBlack) {
    // A claimed 640 x 480 with only 100 pixels behind it. None of colour 5 may show, and since the
    // output starts as 0xDEAD, black proves that it was painted.
    const std::vector<std::uint8_t> tooShort(100, 5);
    Output output(640, 480, 640);
    const Viewport view = fitViewport(640, 480);
    scaleFrame(FrameView{tooShort, 640, 480}, colours(), black, view, output.view());
    EXPECT_EQ(output.at(0, 0), black);
    EXPECT_EQ(output.at(639, 479), black);
}

}  // namespace
}  // namespace lpda
