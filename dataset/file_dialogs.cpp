// The load dialog at start-up and the save dialog of the menu.
#include <cstdio>
#include <string>

#include "console/cp437.h"
#include "console/number_text.h"
#include "dataset/data_set_file.h"
#include "dataset/data_set_file_io.h"
#include "dataset/dataset.h"
#include "dataset/title.h"
#include "platform/environment.h"

namespace lpda {

namespace {

constexpr int frameColour = 10;
constexpr int helpFrameColour = 13;
constexpr int textColour = 14;
constexpr int promptColour = 10;
constexpr std::string_view namePrompt = "Filename (ohne Erweiterung) : ";

constexpr int listingRow = 10;

/// While it lives, the interpreter started is told the room its listing has below the
/// cursor: the rows to the screen's last one, whose line end would scroll the screen.
class ListingRoom {
  public:
    explicit ListingRoom(const Console& console) {
        const std::string room =
            std::to_string(console.rows() - console.cursorRow()) + "x" + std::to_string(columns);
        setEnvironmentVariable(variable, room.c_str());
    }
    ~ListingRoom() { unsetEnvironmentVariable(variable); }
    ListingRoom(const ListingRoom&) = delete;
    ListingRoom& operator=(const ListingRoom&) = delete;

  private:
    static constexpr const char* variable = "LPDA_LISTING_ROOM";
};

/// The longest name a dialog takes (a folder typed with it included). The form shows the file
/// name after "Geladene Datei: - " from column 46 and " -" after it, which leaves 33 columns
/// for the name with its ".dat"; the result screen's band line then ends well inside its row.
/// A longer answer is shortened, as DOS shortened names longer than it allowed.
constexpr std::size_t longestName = 29;

std::string shortenedName(std::string answer) {
    if (answer.size() > longestName) {
        answer.resize(longestName);
        const std::string said = "lpdacalc: the name typed is longer than " +
                                 std::to_string(longestName) + " characters; it is taken as \"" +
                                 utf8FromCp437(answer) + "\"\n";
        std::fputs(said.c_str(), stderr);
    }
    return answer;
}

void printAt(Console& console, int row, int column, std::string_view cp437) {
    console.moveCursor(row, column);
    console.printText(cp437);
}

}  // namespace

void runLoadDialog(Console& console, DesignParameters& parameters) {
    // Drawn over the title; the listing goes into the strip left of the frames. A listing
    // longer than the rows below would scroll the title and "Exist Files:" away: lpdashell
    // stops short of that when told the room.
    console.moveCursor(listingRow, 1);
    {
        const ListingRoom room(console);
        console.runCommand("DIR/b/O:N *.dat");
    }

    console.drawBox(120, 2, 639, 389, frameColour);
    console.drawBox(122, 4, 637, 387, frameColour);
    console.drawBox(142, 90, 617, 117, frameColour);
    console.drawBox(120, 392, 639, 479, helpFrameColour);
    console.drawBox(122, 394, 637, 477, helpFrameColour);

    console.setColours(textColour);
    printAt(console, 10, 24, "Datensatz laden");
    printAt(console, 7, 1, "Exist");
    printAt(console, 8, 1, "Files:");
    printAt(console, 27, 22, "Laden eines Datensatzes, aus der angezeigten Liste.      ");
    printAt(console, 28, 22, std::string(57, ' '));
    printAt(console, 29, 22, "Mit nur [RETURN] wird INI.DAT geladen - und angezeigt.   ");

    console.setColours(promptColour);
    console.moveCursor(19, 24);
    parameters.enteredName =
        shortenedName(textFromLine(console.lineInput(namePrompt, LineEnd::after)));
    console.endLine();
    console.endLine();
    console.clearScreen();
    console.enterGraphicsMode();

    // Set before reading, so that a failed read leaves the form showing the name tried.
    parameters.dataSetName = data_set_io::dataSetNameFor(parameters.enteredName);
    readDataSet(parameters.dataSetName, parameters);
}

void runSaveDialog(Console& console, DesignParameters& parameters) {
    showTitle(console);
    console.setColours(textColour, 0);
    printAt(console, 12, 25, "Der Datei einen Namen geben");
    printAt(console, 27, 4,
            "   Speichern eines Datensatzes, mit benutzerdefiniertem Dateinamen.     ");
    printAt(console, 29, 4,
            "           Mit nur [RETURN] wird der Dateiname beibehalten.             ");

    console.setColours(promptColour, 0);
    console.moveCursor(19, 25);
    const std::string answer =
        shortenedName(textFromLine(console.lineInput(namePrompt, LineEnd::none)));
    console.endLine();
    console.endLine();

    // Enter alone writes the current data set again. A failed write leaves the new name
    // current, for the form that the failure trap starts.
    if (!answer.empty()) {
        parameters.enteredName = answer;
        parameters.dataSetName = answer + ".dat";
    }
    writeDataSet(parameters.dataSetName, parameters);
    console.endProgram();
}

}  // namespace lpda
