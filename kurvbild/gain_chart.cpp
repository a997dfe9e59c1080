#include "kurvbild/gain_chart.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "kurvbild/gain_curves.h"

namespace kurvbild {
namespace {

// Letters 14 pixels to the em give capitals and figures 10 pixels high; 13 pixels wide is the
// normal width, which the chart's narrow boxes call for.
constexpr int kLetterHeightPx = 14;
constexpr int kNormalLetterWidthPx = 13;
constexpr int kNarrowestLetterWidthPx = 9;
constexpr int kWidestLetterWidthPx = 16;
// Letters stand at most two pixels apart, figures too.
constexpr int kWidestGapPx = 2;
// Spacing may change by up to one and a half pixels between two characters to fill a box.
constexpr int kMostTrackingPx64 = 96;

constexpr PixelBox kPlotInside{kPlotFrame.left + 1, kPlotFrame.top + 1, kPlotFrame.right - 1,
                               kPlotFrame.bottom - 1};

constexpr int kGridStepPx = 21;
constexpr int kFirstGridX = 96;
constexpr int kLastGridX = 537;
constexpr int kFirstGridY = 50;
constexpr int kLastGridY = 386;

// The band is left open here for "max" and "Gain".
constexpr int kBandGapFirstX = 385;
constexpr int kBandGapLastX = 431;

int positiveModulo(int value, int divisor) {
    return ((value % divisor) + divisor) % divisor;
}

double tauForX(double x) {
    return 1.00 - (x - kPlotFrame.left) / kPixelsPerFactor;
}

int bandCentreY(int x) {
    return static_cast<int>(std::lround(yForSigma(bandSigmaAt(tauForX(x)))));
}

void drawFrame(ChartPicture& picture) {
    for (int x = kPlotFrame.left; x <= kPlotFrame.right; ++x) {
        picture.set(x, kPlotFrame.top);
        picture.set(x, kPlotFrame.bottom);
    }
    for (int y = kPlotFrame.top; y <= kPlotFrame.bottom; ++y) {
        picture.set(kPlotFrame.left, y);
        picture.set(kPlotFrame.right, y);
    }
}

// Dashes of two pixels set and one clear, in step with the crossing lines so that every
// crossing is set.
void drawGrid(ChartPicture& picture) {
    for (int x = kFirstGridX; x <= kLastGridX; x += kGridStepPx) {
        for (int y = kPlotInside.top; y <= kPlotInside.bottom; ++y) {
            if (positiveModulo(y - kFirstGridY, 3) != 2) {
                picture.set(x, y);
            }
        }
    }
    for (int y = kFirstGridY; y <= kLastGridY; y += kGridStepPx) {
        for (int x = kPlotInside.left; x <= kPlotInside.right; ++x) {
            if (positiveModulo(x - kFirstGridX, 3) != 2) {
                picture.set(x, y);
            }
        }
    }
}

// Five pixels high around the centre line: solid edges, hatched between them.
void drawBand(ChartPicture& picture) {
    for (int x = kPlotInside.left; x <= kPlotInside.right; ++x) {
        if (x >= kBandGapFirstX && x <= kBandGapLastX) {
            continue;
        }
        const int centre = bandCentreY(x);
        picture.set(x, centre - 2);
        picture.set(x, centre + 2);
        for (int y = centre - 1; y <= centre + 1; ++y) {
            if (positiveModulo(x + y, 4) == 0) {
                picture.set(x, y);
            }
        }
    }
}

// Solid triangles 5 pixels long and 9 high, standing on the band on either side of "max".
void drawBandArrows(ChartPicture& picture) {
    constexpr int kLeftTipX = 388;
    constexpr int kRightTipX = 428;
    constexpr int kLengthPx = 5;
    const int leftCentre = bandCentreY(kLeftTipX + kLengthPx / 2);
    const int rightCentre = bandCentreY(kRightTipX - kLengthPx / 2);
    for (int step = 0; step < kLengthPx; ++step) {
        for (int dy = -step; dy <= step; ++dy) {
            picture.set(kLeftTipX + step, leftCentre + dy);
            picture.set(kRightTipX - step, rightCentre + dy);
        }
    }
}

// The σ axis's arrow under the scale: a shaft up from y 428 to a solid head 9 pixels wide at
// its base (y 386-387) with its tip at y 378.
void drawSigmaArrow(ChartPicture& picture) {
    constexpr int kShaftX = 57;
    constexpr int kTipY = 378;
    constexpr int kBaseY = 387;
    constexpr int kFootY = 428;
    for (int y = kTipY; y <= kBaseY; ++y) {
        const int half = (y - kTipY) / 2;
        for (int x = kShaftX - half; x <= kShaftX + half; ++x) {
            picture.set(x, y);
        }
    }
    for (int y = kBaseY + 1; y <= kFootY; ++y) {
        picture.set(kShaftX, y);
    }
}

// The squares that mark the 10, 11 and 10.5 curves next to their labels.
void drawCurveMarks(ChartPicture& picture) {
    picture.fill({108, 192, 115, 199});  // the 10 curve's lower end
    picture.fill({94, 151, 100, 157});   // the 11 curve's lower end
    picture.fill({107, 48, 113, 54});    // the 10.5 curve's upper part
}

void drawCurves(ChartPicture& picture) {
    for (const GainCurve& curve : gainCurves()) {
        for (const auto& piece : curvePieces(curve)) {
            for (const PixelPoint& p : piece) {
                picture.set(p.x, p.y);
            }
        }
    }
}

int characterGaps(std::string_view text) {
    const auto count = static_cast<int>(decodeUtf8(text).size());
    return std::max(count - 1, 0);
}

// The pixel width and spacing at which the letters of `label` span its box best: the width
// whose plain setting comes nearest, then the spacing made up over the gaps.
TextPixels fillBox(const ChartFont& font, const ChartLabel& label) {
    const int wanted = label.box.width();
    int bestWidthPx = kNormalLetterWidthPx;
    int bestError = 0;
    for (int widthPx = kNarrowestLetterWidthPx; widthPx <= kWidestLetterWidthPx; ++widthPx) {
        const int error = std::abs(
            font.render(label.text, widthPx, kLetterHeightPx, 0, kWidestGapPx).ink.width() -
            wanted);
        if (widthPx == kNarrowestLetterWidthPx || error < bestError) {
            bestWidthPx = widthPx;
            bestError = error;
        }
    }
    TextPixels plain = font.render(label.text, bestWidthPx, kLetterHeightPx, 0, kWidestGapPx);
    const int gaps = characterGaps(label.text);
    if (gaps == 0 || plain.ink.width() == wanted) {
        return plain;
    }
    const int trackingPx64 =
        std::clamp(static_cast<int>(std::lround(64.0 * (wanted - plain.ink.width()) / gaps)),
                   -kMostTrackingPx64, kMostTrackingPx64);
    return font.render(label.text, bestWidthPx, kLetterHeightPx, trackingPx64, kWidestGapPx);
}

int capitalHeightPx(const ChartFont& font) {
    return -font.render("H", kNormalLetterWidthPx, kLetterHeightPx).ink.top;
}

void clearBehind(ChartPicture& picture, const PixelBox& ink) {
    // One pixel of black around the letters keeps them clear of the lines they interrupt.
    picture.clear(PixelBox{
        std::max(ink.left - 1, kPlotInside.left), std::max(ink.top - 1, kPlotInside.top),
        std::min(ink.right + 1, kPlotInside.right), std::min(ink.bottom + 1, kPlotInside.bottom)});
}

}  // namespace

const std::vector<ChartLabel>& chartLabels() {
    static const std::vector<ChartLabel> labels = [] {
        std::vector<ChartLabel> all = {
            {"LPDA -  DIAGRAMM  ZUR  GEWINN- ERMITTLUNG", {76, 15, 397, 24}},
            {"ELEMENT - VERKÜRZUNGS - FAKTOR", {196, 431, 440, 440}},
            {"SPACE -", {43, 431, 43, 440}, LabelFit::FromLeft},
            {"FAKTOR", {43, 444, 43, 453}, LabelFit::FromLeft},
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
            {"11", {80, 146, 80, 155}, LabelFit::FromLeft},
            {"dBd", {80, 159, 103, 168}},
            {"10,5", {91, 36, 114, 45}},
            {"12", {79, 79, 90, 88}},
            {"12", {80, 118, 91, 127}},
            // In the band's gap: the small letters of "max" centred on the band's line.
            {"max", {394, 162, 422, 171}, LabelFit::Centred},
            {"Gain", {394, 176, 422, 185}, LabelFit::Centred},
        };
        // Under every second vertical grid line, 27 pixels wide.
        static constexpr std::string_view kTauTexts[] = {
            "0,98", "0,96", "0,94", "0,92", "0,90", "0,88", "0,86", "0,84", "0,82", "0,80", "0,78"};
        int x = 117;
        for (std::string_view text : kTauTexts) {
            all.push_back({text, {x - 13, 411, x + 13, 420}});
            x += 2 * kGridStepPx;
        }
        // Left of the frame, the figures centred on every second horizontal grid line.
        static constexpr std::string_view kSigmaTexts[] = {"0,20", "0,18", "0,16", "0,14",
                                                           "0,12", "0,10", "0,08", "0,06"};
        int y = 71;
        for (std::string_view text : kSigmaTexts) {
            all.push_back({text, {45, y - 5, 71, y + 4}});
            y += 2 * kGridStepPx;
        }
        return all;
    }();
    return labels;
}

TextPixels setLabel(const ChartFont& font, const ChartLabel& label) {
    TextPixels text =
        label.fit == LabelFit::FillBox
            ? fillBox(font, label)
            : font.render(label.text, kNormalLetterWidthPx, kLetterHeightPx, 0, kWidestGapPx);
    if (text.ink.empty()) {
        return text;
    }
    int dx = label.box.left - text.ink.left;
    if (label.fit != LabelFit::FromLeft) {
        dx += (label.box.width() - text.ink.width()) / 2;
    }
    const int dy = label.box.top + capitalHeightPx(font);
    for (auto& [x, y] : text.pixels) {
        x += dx;
        y += dy;
    }
    text.ink = {text.ink.left + dx, text.ink.top + dy, text.ink.right + dx, text.ink.bottom + dy};
    return text;
}

ChartPicture drawGainChart(const ChartFont* font) {
    ChartPicture picture(kChartWidthPx, kChartHeightPx);
    drawFrame(picture);
    drawGrid(picture);
    drawBand(picture);
    std::vector<TextPixels> texts;
    if (font != nullptr) {
        for (const ChartLabel& label : chartLabels()) {
            texts.push_back(setLabel(*font, label));
            clearBehind(picture, texts.back().ink);
        }
    }
    drawCurves(picture);
    drawCurveMarks(picture);
    drawBandArrows(picture);
    drawSigmaArrow(picture);
    for (const TextPixels& text : texts) {
        for (const auto& [x, y] : text.pixels) {
            picture.set(x, y);
        }
    }
    return picture;
}

}  // namespace kurvbild
