// The input form: the current values, then the five fields in a fixed order, each asked
// again until its answer is acceptable. No field can be left early or gone back to.
#include <algorithm>
#include <string>
#include <string_view>

#include "console/cp437.h"
#include "console/number_text.h"
#include "dataset/dataset.h"
#include "dataset/title.h"
#include "design/design.h"

namespace lpda {

namespace {

/// A typed shortening factor above this is refused; 0.989 itself is accepted.
constexpr float shorteningLimit = 0.989f;
/// A spacing factor in force above this is refused; 0.19 itself is accepted.
constexpr float spacingLimit = 0.19f;

constexpr int inputColumn = 43;
constexpr int valueColumn = 42;  // plain number texts start with their sign position
constexpr int dualBandRow = 14;
constexpr int lowerRow = 16;
constexpr int upperRow = 18;
constexpr int shorteningRow = 20;
constexpr int spacingRow = 22;

constexpr int helpColumn = 2;
constexpr int labelColour = 10;
constexpr int valueColour = 12;
constexpr int nameColour = 13;
constexpr int inputColour = 14;

void printAt(Console& console, int row, int column, std::string_view cp437) {
    console.moveCursor(row, column);
    console.printText(cp437);
}

void showHelp(Console& console, int row, std::string_view cp437) {
    console.setColours(inputColour, 0);
    printAt(console, row, helpColumn, cp437);
}

/// One input position, and how far the values shown there reach. A typed answer clears
/// what a longer old value leaves behind it, so the position shows either the value as it
/// was or the answer as typed ("50" over " 144 " would otherwise read "504"). Enter alone
/// types nothing and leaves the value shown.
class InputPosition {
  public:
    explicit InputPosition(int row) : row_(row) {}

    /// Something was printed from `column` on, `length` cells long.
    void shown(int column, std::size_t length) {
        lastShownColumn_ = std::max(lastShownColumn_, column + static_cast<int>(length) - 1);
    }

    /// Reads a line at the position in the input colour.
    std::string read(Console& console) {
        console.setColours(inputColour, 0);
        console.moveCursor(row_, inputColumn);
        std::string line = console.lineInput({}, LineEnd::after);
        if (!line.empty()) {
            const int answerEnd = inputColumn + static_cast<int>(line.size()) - 1;
            if (answerEnd < lastShownColumn_) {
                printAt(console, row_, answerEnd + 1,
                        std::string(lastShownColumn_ - answerEnd, ' '));
            }
            lastShownColumn_ = std::min(answerEnd, columns);
        }
        return line;
    }

    void showNumber(Console& console, float value) {
        console.moveCursor(row_, valueColumn);
        console.printNumber(value);
        shown(valueColumn, plainNumberText(value).size());
    }

    int row() const { return row_; }

  private:
    int row_;
    int lastShownColumn_ = inputColumn - 1;
};

/// "Duobd." for "j", "Einbd." for "n"; nothing for any other answer, which stays visible.
void showDualBandMarker(Console& console, InputPosition& position, const std::string& dualBand) {
    std::string_view marker;
    if (dualBand == "j") {
        marker = "Duobd.";
    } else if (dualBand == "n") {
        marker = "Einbd.";
    } else {
        return;
    }
    printAt(console, position.row(), inputColumn, marker);
    position.shown(inputColumn, marker.size());
}

void drawForm(Console& console, const DesignParameters& parameters, InputPosition& dualBand,
              InputPosition& lower, InputPosition& upper, InputPosition& shortening) {
    showTitle(console);
    console.endLine();
    console.endLine();
    console.setColours(inputColour, 0);
    console.printText("                      Eingabe, mit [RETURN] abschließen."_cp);
    console.endLine();
    console.printText("                Mit nur [RETURN] wird der                übernommen."_cp);
    console.endLine();
    console.setColours(valueColour, 0);
    printAt(console, 11, 43, "bisherige Wert");

    console.drawBox(1, 1, 639, 390, labelColour);
    console.drawBox(3, 3, 637, 388, labelColour);
    console.drawBox(21, 90, 617, 117, labelColour);
    console.drawBox(1, 395, 639, 479, nameColour);
    console.drawBox(3, 397, 637, 477, nameColour);

    console.setColours(labelColour, 0);
    printAt(console, lowerRow, 22, "UNTERE GRENZFREQUENZ         MHz. ");
    printAt(console, upperRow, 22, " OBERE GRENZFREQUENZ         MHz. ");
    printAt(console, shorteningRow, 17, "  ELE.-VERKÜRZUNGS FAKTOR "_cp);
    printAt(console, spacingRow, 22, "         SPACEFAKTOR ");
    printAt(console, dualBandRow, 22, "  DUOBAND-LPDA (j/n) ");

    console.setColours(nameColour, 0);
    printAt(console, 24, 28, "Geladene Datei: - ");
    console.printText(parameters.dataSetName);
    console.printText(" -");

    console.setColours(valueColour, 0);
    showDualBandMarker(console, dualBand, parameters.dualBand);
    lower.showNumber(console, parameters.lowerMHz);
    upper.showNumber(console, parameters.upperMHz);
    shortening.showNumber(console, parameters.shorteningFactor);
}

void askDualBand(Console& console, InputPosition& position, DesignParameters& parameters) {
    do {
        showHelp(console, 27,
                 "            Für Duoband-LPDA hier < j > für ja eingeben, sonst < n >     "_cp);
        showHelp(console, 29,
                 "   ( Duoband-LPDA ist z.B. eine 2-m LPDA bis 146 MHz mit 1/3 Spacefaktor.)");
        const std::string answer = textFromLine(position.read(console));
        console.setColours(valueColour, 0);
        if (answer == "J") {
            parameters.dualBand = "j";
        } else if (answer == "N") {
            parameters.dualBand = "n";
        } else if (!answer.empty()) {
            parameters.dualBand = answer;
        }
        showDualBandMarker(console, position, parameters.dualBand);
    } while (parameters.dualBand.empty());
}

/// Whether a frequency field blanks help rows 27 and 29 (left by the field before it).
enum class OtherHelpRows { clear, keep };

/// A number field without a bound: an answer reading 0 keeps the value, which must not be 0.
void askFrequency(Console& console, InputPosition& position, float& valueMHz,
                  std::string_view help28, OtherHelpRows otherRows) {
    do {
        if (otherRows == OtherHelpRows::clear) {
            showHelp(console, 27, std::string(75, ' '));
            showHelp(console, 29, std::string(75, ' '));
        }
        showHelp(console, 28, help28);
        const float number = numberFromLine(position.read(console));
        if (number != 0) {
            valueMHz = number;
        }
    } while (valueMHz == 0);
}

void askShorteningFactor(Console& console, InputPosition& position, DesignParameters& parameters) {
    for (;;) {
        showHelp(
            console, 27,
            "  Element-Verkürzungsfaktor verkürzt die Elemente um den eingegebenen Faktor "_cp);
        showHelp(
            console, 28,
            "                 also auf .xx Prozent der bisherigen Länge.                  "_cp);
        showHelp(
            console, 29,
            "                 Eingaben von .84 bis ca .988 sind möglich.                  "_cp);
        const float number = numberFromLine(position.read(console));
        if (number > shorteningLimit) {
            continue;  // refused; the value in force stays
        }
        if (number != 0) {
            parameters.shorteningFactor = number;
        }
        if (parameters.shorteningFactor != 0) {
            return;
        }
    }
}

void askSpacingFactor(Console& console, InputPosition& position, DesignParameters& parameters,
                      float spacingGuide) {
    for (;;) {
        showHelp(console, 27,
                 "         Spacefaktor:  Bestimmt den Abstand von Ele.1...bis...Ele.2           ");
        showHelp(
            console, 28,
            "                  Eingaben von .04 bis .189 sind möglich.                     "_cp);
        showHelp(
            console, 29,
            "   Richtwert für Maximalgewinn wird vorgegeben und kann übernommen werden.    "_cp);
        const float number = numberFromLine(position.read(console));
        // Enter alone takes the guide at its full precision, not the five decimals shown.
        const float inForce = number != 0 ? number : spacingGuide;
        if (inForce > spacingLimit) {
            continue;
        }
        parameters.effectiveSpacingFactor = inForce;
        if (number != 0) {
            parameters.spacingFactor = number;
        }
        return;
    }
}

}  // namespace

void runInputForm(Console& console, DesignParameters& parameters, DesignResult& result) {
    InputPosition dualBand(dualBandRow);
    InputPosition lower(lowerRow);
    InputPosition upper(upperRow);
    InputPosition shortening(shorteningRow);
    InputPosition spacing(spacingRow);
    drawForm(console, parameters, dualBand, lower, upper, shortening);

    askDualBand(console, dualBand, parameters);
    askFrequency(console, lower, parameters.lowerMHz,
                 "   Untere Grenzfrequenz in MHz errechnet das längste Element   (Element 1)   "_cp,
                 OtherHelpRows::clear);
    askFrequency(console, upper, parameters.upperMHz,
                 "          Obere Grenzfrequenz in MHz errechnet das kürzeste Element          "_cp,
                 OtherHelpRows::keep);
    askShorteningFactor(console, shortening, parameters);

    // Computed once, as soon as the factor is final, and offered where the answer is typed.
    result.spacingGuide = spacingGuideFor(parameters.shorteningFactor, parameters.dualBand);
    const std::string guideText = formatNumber(" .#####", result.spacingGuide);
    console.setColours(valueColour, 0);
    printAt(console, spacingRow, valueColumn, guideText);
    spacing.shown(valueColumn, guideText.size());

    askSpacingFactor(console, spacing, parameters, result.spacingGuide);
}

}  // namespace lpda
