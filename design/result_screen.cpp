// The result screen: the header with band, gain and factors, the element table, the prompt;
// or the line of a design that cannot be calculated.
#include "design/result_screen.h"

#include <algorithm>
#include <cstddef>
#include <string>

#include "console/cp437.h"
#include "console/number_text.h"
#include "design/binary32.h"
#include "design/design.h"

namespace lpda {

namespace {

constexpr int headerColour = 14;
constexpr int dualBandColour = 13;
constexpr int elementColour = 10;
constexpr int spacingColour = 11;
constexpr int boomColour = 13;
constexpr int promptColour = 14;
constexpr int notCalculableColour = 13;
constexpr double notCalculablePauseSeconds = 100;

// Every colour setting of this screen keeps the background black.
void placeText(Console& console, int row, int column, int colour) {
    console.moveCursor(row, column);
    console.setColours(colour, 0);
}

// 3 x a frequency is printed as a binary32 number; a product beyond that range is an
// overflow, raised by the printNumber that shows it.
float tripled(Console& console, float frequencyMHz) {
    const Binary32 product = toBinary32(3 * static_cast<double>(frequencyMHz));
    if (product.overflow) {
        console.setPendingFault(ArithmeticFault::overflow);
    }
    return product.value;
}

// "EINBAND-LPDA (INI.dat)   144 - 146 MHz": the name, then the band in plain numbers.
void printBandLine(Console& console, int row, const char* label, const char* closing,
                   const DesignParameters& parameters) {
    placeText(console, row, 3, headerColour);
    console.printText(label);
    console.printText(parameters.dataSetName);
    console.printText(closing);
    console.printNumber(parameters.lowerMHz);
    console.printText("-");
    console.printNumber(parameters.upperMHz);
    console.printText("MHz");
    console.endLine();
}

void drawBandLines(Console& console, const DesignParameters& parameters,
                   const DesignResult& result) {
    if (parameters.dualBand == "n") {
        printBandLine(console, 2, "EINBAND-LPDA (", ")  ", parameters);

        placeText(console, 2, 47, headerColour);
        console.printText(" MAXIMALER GEWINN ca."_cp);
        console.printNumber(result.gainDbd);
        console.printText(" dBd"_cp);
    } else if (parameters.dualBand == "j") {
        printBandLine(console, 1, "DUOBAND-LPDA (", ")", parameters);

        placeText(console, 1, 47, headerColour);
        console.printText(" für"_cp);
        console.printNumber(result.centreMHz);
        console.printText("MHz: = GEWINN-DIAGRAMM"_cp);

        placeText(console, 2, 47, dualBandColour);
        console.printNumber(result.tripleCentreMHz);
        console.printText("MHz - GEWINN ca."_cp);
        console.printNumber(result.gainDbd);
        console.printText(" dBd"_cp);
        console.endLine();

        // Not rounded down, unlike the centre frequencies.
        placeText(console, 2, 3, dualBandColour);
        console.printText("ENTSPRECHEND (3f)"_cp);
        console.printNumber(tripled(console, parameters.lowerMHz));
        console.printText("-"_cp);
        console.printNumber(tripled(console, parameters.upperMHz));
        console.printText("MHz"_cp);
    }
}

void drawFactorLines(Console& console, const DesignParameters& parameters,
                     const DesignResult& result) {
    placeText(console, 4, 3, headerColour);
    console.printText("ELEMENT-VERKÜRZUNGSFAKTOR ="_cp);
    console.printNumber(parameters.shorteningFactor);

    // The right half shows the spacing factors only for the two answers it knows.
    const bool dualBand = parameters.dualBand == "j";
    if (dualBand || parameters.dualBand == "n") {
        const int colour = dualBand ? dualBandColour : headerColour;
        placeText(console, 4, 47, colour);
        console.printText(" EINGABE-SPACE-FAKTOR   = "_cp);
        console.printText(formatNumber(".####", parameters.effectiveSpacingFactor));

        placeText(console, 3, 47, colour);
        console.printText(" bei SPACE-RICHTWERT    = "_cp);
        console.printText(formatNumber(".####", result.spacingGuide));
    }

    placeText(console, 3, 3, headerColour);
    console.printText("KÜRZESTES  ELEMENT   ="_cp);
    console.printText(formatNumber("####.##", result.shortestElementCm));
    console.printText(" cm"_cp);
    console.endLine();
}

// Spacing n and the boom length after it stand on the row of element n + 1, between the two
// elements they join.
void drawElementTable(Console& console, const DesignResult& result, int rowsShown) {
    for (int n = 1; n <= rowsShown; ++n) {
        const auto index = static_cast<std::size_t>(n - 1);
        const double number = n;
        placeText(console, 5 + n, 3, elementColour);
        console.printText("Element"_cp);
        console.printText(formatNumber("##", static_cast<float>(number)));
        console.printText("="_cp);
        console.moveCursor(5 + n, 13);
        console.printText(formatNumber("#####.#", result.elementLengthsCm[index]));
        console.printText(" cm"_cp);
        console.endLine();

        if (result.calculable && n == rowsShown) {
            break;  // the last element has no spacing after it
        }

        placeText(console, 6 + n, 30, spacingColour);
        console.printText("Abstand"_cp);
        console.printText(formatNumber("##", static_cast<float>(number)));
        console.printText("="_cp);
        console.moveCursor(6 + n, 40);
        console.printText(formatNumber("####.#", result.spacingsCm[index]));
        console.printText(" cm"_cp);
        console.endLine();

        placeText(console, 6, 56, boomColour);
        console.printText("(GESAMT)"_cp);
        console.moveCursor(6 + n, 56);
        console.printText("Boomlänge ="_cp);
        console.moveCursor(6 + n, 68);
        console.printText(formatNumber("####.#", result.boomLengthsCm[index]));
        console.printText(" cm"_cp);
    }
}

}  // namespace

void showResultScreen(Console& console, const DesignParameters& parameters,
                      const DesignResult& result) {
    console.clearScreen();
    console.enterGraphicsMode();
    console.setColours(headerColour, 0);

    drawBandLines(console, parameters, result);
    drawFactorLines(console, parameters, result);

    console.fillBox(15, 69, 615, 70, headerColour);      // the rule under the header
    console.drawLine(359, 30, 359, 67, dualBandColour);  // between the header's two halves

    // The count comes from a calculation; the table never reads past the arrays.
    const int rowsShown = std::clamp(result.elementCount, 0, maxElements);
    drawElementTable(console, result, rowsShown);

    if (result.calculable) {
        placeText(console, 6 + rowsShown, 56, promptColour);
        console.lineInput("[PRT-SCRN] / [RETURN]"_cp, LineEnd::after);
        return;
    }

    console.clearScreen();
    console.enterGraphicsMode();
    placeText(console, 10, 2, notCalculableColour);
    console.printText("   Nicht berechenbare Werte --- Verkürzungsfaktor verringern"_cp);
    console.endLine();
    console.pauseSeconds(notCalculablePauseSeconds);
}

}  // namespace lpda
