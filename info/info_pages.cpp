#include <array>
#include <string>
#include <string_view>

#include "console/cp437.h"
#include "console/number_text.h"
#include "info/info.h"

namespace lpda {

namespace {

constexpr int firstTextRow = 20;
constexpr int lastTextRow = 29;
// The first prompt stands at row 29, columns 69 to 76; a reply fits in columns 77 to 79.
constexpr std::size_t replyCellsInsideFrame = 3;

// Only the first row is positioned; the others start in column 1 and line up through their
// three leading blanks.
constexpr std::array<std::string_view, 6> explanation{
    " Es sind zwei gleiche  Antennenblätter  herzustellen,  die im  Abstand  von",
    "   ca. 5-10 mm (SWR-Meter) nebeneinander umgekehrt,  und voneinander isoliert",
    "   angeordnet werden. Für Optimalgewinn ist anzustreben, daß der Ist-Wert des",
    "   Spacefaktors  dem Sollwert  entspricht.  Im Bild deuten gleiche Farben die",
    "   Zugehörigkeit zum gleichen Boom an.  Dünne, weiße Linie = Elementlängenbe-",
    "   grenzung.                 (Elementlänge also Mitte Boom bis Element Ende.)",
};

// Rows 20 to 28, each in column 3.
constexpr std::array<std::string_view, 9> constructionNotes{
    "Die Booms werden aus 15mm Alu - Vierkantrohr so abgesägt,  daß das kürzeste",
    "und das längste Element noch gut montierbar sind. Also um ca.3mm länger als",
    "die Bohrung für das Element.  Damit das Koaxkabel noch gut durch den kalten",
    "Boom paßt,bohrt man die Löcher an der Seitenwand des Boomrohres. Die beiden",
    "Booms werden mit entschichtetem EpoxyPlatinenmaterial auf variablem Abstand",
    "gehalten. Das ( Aircell 7 ) Kabel wird von hinten durch den >>kalten<< Boom",
    "geschoben. Dort, wo das Kabel am kleinsten Element austritt, wird der Außen-",
    "leiter mit dem kalten Boom verbunden.  Dadurch erreicht man eine ausreichen-",
    "de Symmetrierung. Nun nur noch den Innenleiter am heißen Boom anschließen.",
};

// Drawn after the text of a page, so that the blanks printed in column 1 do not erase it.
void drawFrame(Console& console) {
    console.drawBox(2, 295, 636, 477, 13);
    console.drawBox(3, 296, 635, 476, 4);
}

void showExplanationPage(Console& console) {
    showSideView(console);
    console.moveCursor(firstTextRow, 3);
    console.setColours(10, 0);
    for (std::string_view text : explanation) {
        console.printText(cp437FromUtf8(text));
        console.endLine();
    }
    console.endLine();  // row 26 stays empty
    for (int row = 27; row <= lastTextRow; ++row) {
        console.printText("   "_cp);
        console.endLine();
    }
    drawFrame(console);
}

// Reads the reply to the first prompt; false when it has disturbed more than the text area.
bool readFirstReply(Console& console) {
    console.moveCursor(lastTextRow, 69);
    console.setColours(13);
    const std::string reply = console.lineInput("<RETURN>"_cp);
    static_cast<void>(numberFromLine(reply));  // any answer goes on
    // A reply beyond column 79 lies on the frame and in row 30, where the line end after
    // Enter, or typing on past column 80, scrolls the whole page up. A reply that stayed in
    // columns 77 to 79 leaves the cursor on row 30; a scroll leaves it higher.
    return reply.size() <= replyCellsInsideFrame && console.cursorRow() == graphicsRows;
}

void showConstructionPage(Console& console) {
    for (int row = firstTextRow; row <= lastTextRow; ++row) {
        console.setColours(9, 0);
        console.moveCursor(row, 4);
        console.printText(std::string(76, ' '));
        console.endLine();
    }
    console.setColours(10);
    int row = firstTextRow;
    for (std::string_view text : constructionNotes) {
        console.moveCursor(row++, 3);
        console.printText(cp437FromUtf8(text));
        console.endLine();
    }
    drawFrame(console);
    console.moveCursor(lastTextRow, 3);
    console.setColours(13);
    const std::string reply =
        console.lineInput("             STRG + PAUSE = ABBRUCH  ****  WEITER MIT <RETURN>"_cp);
    static_cast<void>(textFromLine(reply));
}

}  // namespace

void showInfoPages(Console& console) {
    showExplanationPage(console);
    if (!readFirstReply(console)) {
        // The page moved or carries the reply outside the text area: draw it anew, so that
        // the construction page looks the same whatever was typed.
        showSideView(console);
    }
    showConstructionPage(console);

    // The result screen follows and sets itself up again.
    console.clearScreen();
    console.enterGraphicsMode();
    console.setColours(3, 0);
}

}  // namespace lpda
