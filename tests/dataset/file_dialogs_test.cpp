// The load dialog with the real command interpreter's listing, and the save dialog.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/cp437.h"
#include "console/failure.h"
#include "console/headless_device.h"
#include "dataset/dataset.h"
#include "dataset/title.h"
#include "tests/dataset/screen_at_prompt.h"
#include "tests/support/screen_reader.h"
#include "tests/support/temp_dir.h"

namespace lpda::testing {
namespace {

namespace fs = std::filesystem;

// Five items in saved order: dual-band answer, lower and upper MHz, shortening factor, spacing
// factor. Numbers carry a sign column and a trailing blank, and lines end in CR LF. The save tests
// compare files with this byte for byte, so the blanks matter.
constexpr std::string_view sampleBytes = "n\r\n 144 \r\n 146 \r\n .95 \r\n .15 \r\n";
// Differs from sampleBytes in every item, so one value is enough to tell which file was read or
// whether a file was overwritten: spacing .05 against .15, lower limit 50 against 144.
constexpr std::string_view otherBytes = "j\r\n 50 \r\n 54 \r\n .9 \r\n .05 \r\n";

// Binary mode keeps the CR LF pairs visible to the comparison. A file that cannot be opened reads
// as an empty string, so a missing file shows up as a mismatch with the expected bytes.
std::string readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Replaces whatever the file held. The tests pass relative names, which land in the temporary
// working folder.
void writeBytes(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

struct Pixel {
    int x;
    int y;
    int colour;
};

// Uses EXPECT, so one run reports every wrong pixel with its position instead of stopping at the
// first.
void expectPixels(const ScreenReader& screen, const std::vector<Pixel>& pixels) {
    for (const Pixel& p : pixels) {
        EXPECT_EQ(screen.pixel(p.x, p.y), p.colour) << "pixel (" << p.x << ", " << p.y << ")";
    }
}

/// A dialog in a fresh working folder, with the build's command interpreter.
class FileDialog : public ::testing::Test {
  protected:
    // COMSPEC selects the command interpreter, so a value inherited from the environment would
    // replace the one under LPDA_BIN_DIR and change the listing.
    FileDialog() { unsetenv("COMSPEC"); }

    // Queues the keystrokes and returns; nothing is read until a dialog runs. Call it before the
    // dialog, which otherwise meets an empty script and throws ScriptExhausted.
    void answer(std::string_view utf8) {
        device_.type(cp437FromUtf8(utf8));
        device_.typeEnter();
    }

    // Order matters: the folder exists before the console is built and goes last, and device_ must
    // precede console_, which is constructed on it.
    TempDir folder_;
    HeadlessDevice device_;
    Console console_{device_, Console::Options{.programDirectory = LPDA_BIN_DIR}};
    DesignParameters parameters_;
    DesignResult result_;
};

using LoadDialog = FileDialog;

// With nothing typed, the dialog draws itself, waits at the prompt and throws ScriptExhausted,
// which leaves the finished screen to inspect. The prompt starts in column 24 and is 30 characters
// long, so the cursor must stand in column 54. The position is asserted because screenAtPrompt
// restores the cell found there.
TEST_F(LoadDialog, ListsTheDataSetsLeftOfItsFramesAndAsksForAName) {
    writeBytes("INI.DAT", sampleBytes);
    writeBytes("TEST.DAT", otherBytes);
    writeBytes("notes.txt", "not a data set");
    showTitle(console_);
    EXPECT_THROW(runLoadDialog(console_, parameters_), ScriptExhausted);
    ASSERT_EQ(console_.cursorRow(), 19);
    ASSERT_EQ(console_.cursorColumn(), 54);
    const ScreenReader screen = screenAtPrompt(console_);

    EXPECT_EQ(screen.text(10, 1, 15), "INI.DAT        ");
    EXPECT_EQ(screen.text(11, 1, 15), "TEST.DAT       ");
    // The blank third row shows that notes.txt was left out of the listing.
    EXPECT_EQ(screen.text(12, 1, 15), std::string(15, ' '));
    EXPECT_TRUE(screen.shows(7, 1, "Exist", 14));
    EXPECT_TRUE(screen.shows(8, 1, "Files:", 14));
    EXPECT_TRUE(screen.shows(7, 24, "ANTENNA CALCULATION  de QX 7 ZRB", 13));  // the title stays
    EXPECT_TRUE(screen.shows(10, 24, "Datensatz laden", 14));
    EXPECT_TRUE(
        screen.shows(27, 22, "Laden eines Datensatzes, aus der angezeigten Liste.      ", 14));
    EXPECT_EQ(screen.text(28, 22, 57), std::string(57, ' '));
    EXPECT_TRUE(
        screen.shows(29, 22, "Mit nur [RETURN] wird INI.DAT geladen - und angezeigt.   ", 14));
    EXPECT_TRUE(screen.shows(19, 24, "Filename (ohne Erweiterung) : ", 10));

    // Each frame is a double line: at y = 200, x = 120 and 122 are drawn and 121 between them is
    // not. Colour 10 covers the upper frame and the title box from (142, 90) to (617, 117); colour
    // 13 is the lower frame. The last two points must stay 0 so that no line runs into the
    // listing.
    expectPixels(screen,
                 {
                     {120, 200, 10}, {121, 200, 0},  {122, 200, 10}, {639, 200, 10}, {637, 200, 10},
                     {300, 2, 10},   {300, 4, 10},   {300, 387, 10}, {300, 389, 10}, {142, 100, 10},
                     {617, 100, 10}, {300, 90, 10},  {300, 117, 10}, {120, 450, 13}, {122, 450, 13},
                     {639, 450, 13}, {300, 392, 13}, {300, 394, 13}, {300, 477, 13}, {300, 479, 13},
                     {119, 200, 0},  {60, 100, 0},  // the strip stays free
                 });
}

// Listings longer than the rows below row 10: the interpreter is told the room, so the title
// and "Exist Files:" stay where they are and the last row counts the names left out. Names
// that would read as two (a line feed in them) list as one.
TEST_F(LoadDialog, ALongListingStopsAboveTheLastRowAndEveryNameTakesOneLine) {
    struct Case {
        const char* name;
        std::vector<std::string> files;
        std::vector<std::string> strip;  // rows 10 to 30, columns 1 to 15, trailing blanks cut
    };
    // Zero-padded numbers make alphabetical order the same as numerical order, so the names
    // expected on the screen are simply the first ones in this vector.
    std::vector<std::string> many;
    for (int i = 0; i < 10000; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "D%04d.DAT", i);
        many.emplace_back(name);
    }
    // Rows 10 to 29 hold 20 lines. When the names do not fit, the last of these becomes the count:
    // 19 names shown, 10000 - 19 = 9981 left out. Row 30 stays empty.
    std::vector<std::string> manyShown(many.begin(), many.begin() + 19);
    manyShown.push_back("and 9981 more");
    manyShown.push_back("");
    // The boundary case: exactly 20 names use all the rows, and no count line appears.
    std::vector<std::string> fits(many.begin(), many.begin() + 20);
    std::vector<std::string> fitsShown = fits;
    fitsShown.push_back("");
    // One name more costs two places, since the count line takes the row of the 20th name: 19 are
    // shown and 2 are counted.
    std::vector<std::string> oneTooMany(many.begin(), many.begin() + 21);
    std::vector<std::string> oneTooManyShown(many.begin(), many.begin() + 19);
    oneTooManyShown.push_back("and 2 more");
    oneTooManyShown.push_back("");
    std::vector<std::string> lineFeed = {"A\nB.DAT", "C.DAT"};
    std::vector<std::string> lineFeedShown = {"A?B.DAT", "C.DAT"};
    // Pads with empty strings to the 21 rows from 10 to 30, as the whole strip is compared.
    lineFeedShown.resize(21);
    const std::vector<Case> cases = {
        {"10 000 files", many, manyShown},
        {"20 files fill the rows", fits, fitsShown},
        {"21 files", oneTooMany, oneTooManyShown},
        {"a line feed in a name", lineFeed, lineFeedShown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir folder;
        for (const std::string& file : c.files) {
            std::ofstream(folder.path() / file) << "x";
        }
        HeadlessDevice device;
        Console console(device, Console::Options{.programDirectory = LPDA_BIN_DIR});
        DesignParameters parameters;
        showTitle(console);
        EXPECT_THROW(runLoadDialog(console, parameters), ScriptExhausted);
        const ScreenReader screen = screenAtPrompt(console);

        std::vector<std::string> strip;
        for (int row = 1; row <= 30; ++row) {
            std::string text = screen.text(row, 1, 15);
            // For a row of blanks find_last_not_of gives npos, and npos + 1 wraps to 0, so the
            // whole text is erased and the row compares as empty.
            text.erase(text.find_last_not_of(' ') + 1);
            strip.push_back(text);
        }
        // Rows 1 to 9 come first: the heading sits in rows 7 and 8 and would move up if the
        // listing scrolled the screen.
        std::vector<std::string> wanted = {"", "", "", "", "", "", "Exist", "Files:", ""};
        wanted.insert(wanted.end(), c.strip.begin(), c.strip.end());
        EXPECT_EQ(strip, wanted);
        EXPECT_TRUE(screen.shows(7, 24, "ANTENNA CALCULATION  de QX 7 ZRB", 13));  // not scrolled
        EXPECT_FALSE(std::getenv("LPDA_LISTING_ROOM")) << "told the listing alone";
    }
}

TEST_F(LoadDialog, EnterAloneReadsIniAndTheFormShowsItsName) {
    writeBytes("INI.DAT", sampleBytes);
    showTitle(console_);  // as at start-up: the dialog is drawn over it
    device_.typeEnter();
    runLoadDialog(console_, parameters_);

    EXPECT_EQ(parameters_.enteredName, "");
    EXPECT_EQ(parameters_.dataSetName, "INI.dat");
    EXPECT_EQ(parameters_.dualBand, "n");
    EXPECT_EQ(parameters_.spacingFactor, 0.15f);
    // A cleared screen dumps as 30 empty rows joined by 29 line feeds.
    EXPECT_EQ(ScreenReader(console_).dump(), std::string(29, '\n'));  // cleared
    EXPECT_EQ(console_.foregroundColour(), 15);

    // The only keystroke was used up by the load dialog, so the form draws itself and stops at its
    // first prompt.
    EXPECT_THROW(runInputForm(console_, parameters_, result_), ScriptExhausted);
    EXPECT_TRUE(screenAtPrompt(console_).shows(24, 28, "Geladene Datei: - INI.dat -", 13));
}

TEST_F(LoadDialog, ADataSetListedInSmallLettersIsTheOneLoaded) {
    writeBytes("ini.dat", sampleBytes);
    writeBytes("Test.Dat", otherBytes);
    showTitle(console_);
    EXPECT_THROW(runLoadDialog(console_, parameters_), ScriptExhausted);
    const ScreenReader listed(console_);
    EXPECT_EQ(listed.text(10, 1, 15), "ini.dat        ");
    EXPECT_EQ(listed.text(11, 1, 15), "Test.Dat       ");

    // The names tried are INI.dat and test.dat, neither spelled as on the disk, so both loads
    // depend on a match that ignores case. The spacing factor tells which file was opened.
    for (const char* typed : {"", "test"}) {
        SCOPED_TRACE(std::string("typed '") + typed + "'");
        DesignParameters parameters;
        answer(typed);
        runLoadDialog(console_, parameters);
        EXPECT_EQ(parameters.spacingFactor, *typed == 0 ? 0.15f : 0.05f);
    }
}

TEST_F(LoadDialog, TypedNames) {
    fs::create_directory("data");
    writeBytes("TEST.DAT", otherBytes);
    writeBytes("data/INI.DAT", otherBytes);
    struct Case {
        std::string typed;
        std::string enteredName;
        std::string dataSetName;
    };
    // The answer is cut like any typed item: leading blanks are dropped and a comma ends it. The
    // typed case is kept in both names, though the file found is in capitals.
    const std::vector<Case> cases = {
        {"test", "test", "test.dat"},
        {" test", "test", "test.dat"},
        {"test,x", "test", "test.dat"},
        {"TeSt", "TeSt", "TeSt.dat"},
        {"data/ini", "data/ini", "data/ini.dat"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("typed '" + c.typed + "'");
        HeadlessDevice device;
        Console console(device, Console::Options{.programDirectory = LPDA_BIN_DIR});
        DesignParameters parameters;
        showTitle(console);
        device.type(c.typed);
        device.typeEnter();
        runLoadDialog(console, parameters);
        EXPECT_EQ(parameters.enteredName, c.enteredName);
        EXPECT_EQ(parameters.dataSetName, c.dataSetName);
        EXPECT_EQ(parameters.lowerMHz, 50);
    }
}

// The items go straight into the caller's parameters, so those read before the failure survive it.
// SHORT.DAT ends after two items: "j" and 144 are kept, and upperMHz remains 0.
TEST_F(LoadDialog, FailedReadKeepsTheNameTriedAndTheItemsReadSoFar) {
    writeBytes("SHORT.DAT", "j\r\n 144 \r\n");
    struct Case {
        std::string typed;
        int failure;
        std::string dataSetName;
        std::string dualBand;
        float lowerMHz;
    };
    const std::vector<Case> cases = {
        {"missing", failure_code::fileNotFound, "missing.dat", "", 0},
        {"short", failure_code::inputPastEnd, "short.dat", "j", 144},
        {"*", failure_code::badFileName, "*.dat", "", 0},
        {"wh?t", failure_code::badFileName, "wh?t.dat", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("typed '" + c.typed + "'");
        HeadlessDevice device;
        Console console(device, Console::Options{.programDirectory = LPDA_BIN_DIR});
        DesignParameters parameters;
        showTitle(console);
        device.type(c.typed);
        device.typeEnter();
        try {
            runLoadDialog(console, parameters);
            ADD_FAILURE() << "no failure";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.code, c.failure);
        }
        EXPECT_EQ(parameters.dataSetName, c.dataSetName);
        EXPECT_EQ(parameters.dualBand, c.dualBand);
        EXPECT_EQ(parameters.lowerMHz, c.lowerMHz);
        EXPECT_EQ(parameters.upperMHz, 0);
    }
}

TEST_F(LoadDialog, NoCommandInterpreterFailsBeforeTheNameIsAsked) {
    setenv("COMSPEC", (folder_.path() / "no-such-interpreter").c_str(), 1);
    showTitle(console_);
    device_.typeEnter();
    EXPECT_THROW(runLoadDialog(console_, parameters_), Failure);
    unsetenv("COMSPEC");
    // The queued Enter is still there, which proves that the listing failed before the prompt read
    // anything.
    EXPECT_EQ(device_.scriptLeft(), 1u);
    EXPECT_EQ(parameters_.enteredName, "");
    EXPECT_EQ(parameters_.dataSetName, "");
}

using SaveDialog = FileDialog;

// The two spacing factors differ on purpose: a save must write .15, the entered one, to match
// sampleBytes, and not .1805.
DesignParameters loadedParameters() {
    DesignParameters parameters;
    parameters.dualBand = "n";
    parameters.lowerMHz = 144;
    parameters.upperMHz = 146;
    parameters.shorteningFactor = 0.95f;
    parameters.spacingFactor = 0.15f;
    parameters.effectiveSpacingFactor = 0.1805f;
    parameters.dataSetName = "INI.dat";
    return parameters;
}

TEST_F(SaveDialog, ShowsItsTextsWithoutFramesAndAsksForAName) {
    parameters_ = loadedParameters();
    EXPECT_THROW(runSaveDialog(console_, parameters_), ScriptExhausted);
    ASSERT_EQ(console_.cursorRow(), 19);
    // The prompt starts in column 25 here, one further right than in the load dialog, so its 30
    // characters end before column 55.
    ASSERT_EQ(console_.cursorColumn(), 55);
    const ScreenReader screen = screenAtPrompt(console_);
    EXPECT_TRUE(screen.shows(7, 24, "ANTENNA CALCULATION  de QX 7 ZRB", 13));
    EXPECT_TRUE(screen.shows(12, 25, "Der Datei einen Namen geben", 14));
    EXPECT_TRUE(screen.shows(
        27, 4, "   Speichern eines Datensatzes, mit benutzerdefiniertem Dateinamen.     ", 14));
    EXPECT_TRUE(screen.shows(
        29, 4, "           Mit nur [RETURN] wird der Dateiname beibehalten.             ", 14));
    EXPECT_TRUE(screen.shows(19, 25, "Filename (ohne Erweiterung) : ", 10));
    expectPixels(screen, {{1, 200, 0}, {3, 200, 0}, {120, 200, 0}, {300, 390, 0}, {1, 450, 0}});
}

TEST_F(SaveDialog, WritesUnderTheNameAndEndsTheProgram) {
    struct Case {
        std::string typed;
        std::string enteredName;
        std::string dataSetName;
        std::string diskName;
        // The prompt is in row 19, so a short answer leaves the cursor in row 21. The 200
        // characters start in column 55: 26 fit in that row, then 80, 80 and 14 follow, ending in
        // row 22, and two line ends lead to row 24.
        int rowAfter = 21;  // two line ends after the answer
    };
    const std::vector<Case> cases = {
        {"", "", "INI.dat", "INI.DAT"},  // the current data set again
        {"neu", "neu", "neu.dat", "NEU.DAT"},
        {" Neu2,x", "Neu2", "Neu2.dat", "NEU2.DAT"},
        {"test.txt", "test.txt", "test.txt.dat", "TEST.TXT.DAT"},
        // Longer than the screens show: shortened to the first 29 characters.
        // (Its echo runs on over three more rows.)
        {std::string(200, 'z'), std::string(29, 'z'), std::string(29, 'z') + ".dat",
         std::string(29, 'Z') + ".DAT", 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("typed '" + c.typed + "'");
        TempDir folder;
        // The existing file holds other values, so the case with an empty answer passes only if
        // the file is really overwritten.
        writeBytes("INI.DAT", otherBytes);
        HeadlessDevice device;
        Console console(device);
        DesignParameters parameters = loadedParameters();
        device.type(c.typed);
        device.typeEnter();
        // Success is reported by throwing ProgramEnd. The flag makes a plain return from the
        // dialog fail the test too.
        bool ended = false;
        try {
            runSaveDialog(console, parameters);
        } catch (const ProgramEnd& end) {
            ended = true;
            EXPECT_EQ(end.exitStatus, 0);
        }
        EXPECT_TRUE(ended);
        EXPECT_EQ(parameters.enteredName, c.enteredName);
        EXPECT_EQ(parameters.dataSetName, c.dataSetName);
        EXPECT_EQ(readBytes(c.diskName), sampleBytes);
        if (c.diskName != "INI.DAT") {
            EXPECT_EQ(readBytes("INI.DAT"), otherBytes);  // the start-up file is left alone
        }
        EXPECT_EQ(console.cursorRow(), c.rowAfter);
        EXPECT_EQ(console.cursorColumn(), 1);
    }
}

// The new name becomes current before the file is opened, so it stays in the parameters when the
// write fails.
TEST_F(SaveDialog, FailedWriteGoesToTheTrapWithTheNewNameCurrent) {
    writeBytes("LOCKED.DAT", otherBytes);
    ::chmod("LOCKED.DAT", 0444);
    struct Case {
        std::string typed;
        int failure;
    };
    for (const Case& c : std::vector<Case>{{"locked", failure_code::permissionDenied},
                                           {"a*b", failure_code::badFileName},
                                           {"nofolder/x", failure_code::pathNotFound}}) {
        SCOPED_TRACE("typed '" + c.typed + "'");
        HeadlessDevice device;
        Console console(device);
        DesignParameters parameters = loadedParameters();
        device.type(c.typed);
        device.typeEnter();
        try {
            runSaveDialog(console, parameters);
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.code, c.failure);
        } catch (const ProgramEnd&) {
            ADD_FAILURE() << "ended the program";
        }
        EXPECT_EQ(parameters.enteredName, c.typed);
        EXPECT_EQ(parameters.dataSetName, c.typed + ".dat");
    }
    // The refused write must not have emptied or changed the read-only file.
    EXPECT_EQ(readBytes("LOCKED.DAT"), otherBytes);
}

}  // namespace
}  // namespace lpda::testing
