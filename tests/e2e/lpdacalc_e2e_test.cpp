// lpdacalc as a user runs it: the built program in a real window on an X display, keys typed
// through the X server, every screen read back from the window's picture, and the data set
// files checked byte for byte.
#include <gtest/gtest.h>
#include <png.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <thread>

#include "platform/child_process.h"
#include "tests/e2e/expected_screens.h"
#include "tests/e2e/running_program.h"
#include "tests/e2e/x_display.h"
#include "tests/support/screen_reader.h"
#include "tests/support/temp_dir.h"

namespace lpda::e2e {
namespace {

using lpda::testing::ScreenReader;
using lpda::testing::TempDir;
using namespace std::chrono_literals;

// Generous: a loaded machine may take seconds for a window to appear.
constexpr auto screenPatience = 40s;

/// A pixel expected in a colour.
struct Dot {
    int x;
    int y;
    int colour;
    const char* what;
};

void expectDots(const ScreenReader& screen, std::span<const Dot> expected) {
    for (const Dot& dot : expected) {
        EXPECT_EQ(screen.pixel(dot.x, dot.y), dot.colour)
            << dot.what << " at (" << dot.x << ", " << dot.y << ")";
    }
}

using ScreenTest = std::function<bool(const ScreenReader&)>;

ScreenTest showing(int row, int column, std::string text, int colour) {
    return [=](const ScreenReader& screen) {
        return static_cast<bool>(screen.shows(row, column, text, colour));
    };
}

std::string fileBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::set<std::string> fileNames(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

class Lpdacalc : public ::testing::Test {
  protected:
    void SetUp() override {
        if (const auto why = whyNoDesktop()) {
            GTEST_SKIP() << *why;
        }
    }

    void writeDataSet(const std::string& fileName, std::string_view bytes) {
        std::ofstream out(data_.path() / fileName, std::ios::binary);
        out << bytes;
    }

    std::string dataSet(const std::string& fileName) const {
        return fileBytes(data_.path() / fileName);
    }

    /// Starts lpdacalc in the data folder and waits for its window.
    void start() {
        program_.emplace(LPDA_BIN_DIR "/lpdacalc", data_.path());
        window_ = awaitWindow("lpdacalc", program_->pid());
    }

    std::string awaitWindow(std::string_view name, std::optional<pid_t> pid) {
        const auto giveUp = std::chrono::steady_clock::now() + screenPatience;
        for (;;) {
            checkStillRunning(std::string("the window ") + std::string(name));
            if (auto window = desktop_.findWindow(name, pid)) {
                return *window;
            }
            if (std::chrono::steady_clock::now() >= giveUp) {
                throw E2eError("no window named " + std::string(name) + " appeared; " +
                               desktop_.describeWindows(name));
            }
            std::this_thread::sleep_for(100ms);
        }
    }

    /// Takes pictures of the window until one passes `ready` and the next one is the same
    /// (so it is not caught half drawn); fails with the last picture's text otherwise.
    ScreenReader awaitScreen(const std::string& window, std::string_view what,
                             const ScreenTest& ready) {
        return desktop_.awaitSteadyScreen(
            window, what, ready, [&] { checkStillRunning(what); }, screenPatience, 100ms);
    }

    ScreenReader awaitScreen(std::string_view what, const ScreenTest& ready) {
        return awaitScreen(window_, what, ready);
    }

    void checkStillRunning(std::string_view awaited) {
        if (!program_->running()) {
            throw E2eError("lpdacalc ended (" + describe(*program_->waitForExit(0ms)) +
                           ") while waiting for " + std::string(awaited) +
                           "; its standard error: \"" + program_->standardError() + "\"");
        }
    }

    /// Types a line and Enter into lpdacalc's window.
    void answer(std::string_view text) {
        if (!text.empty()) {
            desktop_.type(window_, text);
        }
        desktop_.press(window_, {"Return"});
    }

    void press(const std::vector<std::string>& keys) { desktop_.press(window_, keys); }

    Ending awaitEnd() {
        const auto ending = program_->waitForExit(screenPatience);
        if (!ending) {
            throw E2eError("lpdacalc did not end");
        }
        return *ending;
    }

    /// The load dialog, listing and prompt on screen.
    ScreenReader awaitLoadDialog() {
        return awaitScreen("the load dialog's prompt",
                           showing(19, 24, "Filename (ohne Erweiterung) : ", 10));
    }

    ScreenReader awaitForm(std::string_view dataSetName) {
        return awaitScreen(
            "the input form",
            showing(24, 28, "Geladene Datei: - " + std::string(dataSetName) + " -", 13));
    }

    ScreenReader awaitMenu() { return awaitScreen("the menu", showing(29, 4, "x = ENDE", 14)); }

    /// "x" at the menu: the program ends at once with status 0.
    void expectEndOnX() {
        answer("x");
        const Ending ending = awaitEnd();
        EXPECT_EQ(ending, (Ending{.signalled = false, .code = 0}))
            << describe(ending) << "; " << program_->standardError();
    }

    TempDir data_{false};
    TempDir scratch_{false};
    Desktop desktop_{scratch_.path()};
    // Declared after the folders: ended before they are removed.
    std::optional<RunningProgram> program_;
    std::string window_;
};

// Start, load INI.DAT, change the shortening factor, take the guide value, read the result,
// and go through the gain chart and both info pages back to it before ending with "x".
TEST_F(Lpdacalc, TypicalRunFromLoadingToTheEnd) {
    writeDataSet("INI.DAT", "n\r\n 144 \r\n 146 \r\n .9 \r\n .15 \r\n");
    start();

    const ScreenReader dialog = awaitLoadDialog();
    EXPECT_EQ(dialog.text(10, 1, 15), "INI.DAT        ") << dialog.dump();
    EXPECT_EQ(dialog.text(11, 1, 15), std::string(15, ' ')) << dialog.dump();
    answer("");

    const ScreenReader form = awaitForm("INI.dat");
    const Shown loaded[] = {
        {14, 44, "inbd.", 12},  // column 43 holds the waiting cursor
        {16, 42, " 144 ", 12},
        {18, 42, " 146 ", 12},
        {20, 42, " .9 ", 12},
    };
    expectShows(form, loaded);

    answer("");
    answer("");
    answer("");
    answer("0.95");
    const ScreenReader guide = awaitScreen("the spacing guide value", showing(22, 44, "18050", 12));
    EXPECT_TRUE(guide.shows(20, 43, "0.95", 14));
    answer("");

    const ScreenReader result =
        awaitScreen("the result screen", showing(12, 56, "Boomlänge =", 13));
    expectShows(result, singleBandResult);
    // The spacing factor typed last stays in the file; the guide value was only used.
    EXPECT_EQ(dataSet("INI.DAT"), "n\r\n 144 \r\n 146 \r\n .95 \r\n .15 \r\n");

    press({"Return"});
    const ScreenReader menu = awaitMenu();
    const Shown menuLine[] = {
        {29, 4, "x = ENDE", 14},           {29, 13, "▌", 13},
        {29, 14, "<-┘ = NEUBERECHN.", 14}, {29, 32, "▌", 13},
        {29, 33, "b = INFO-BILD", 14},     {29, 47, "▌", 13},
        {29, 48, "d = DATEINAME", 14},     {29, 62, "▌", 13},
        {29, 63, "g = GEWINN", 14},        {29, 74, "▌", 13},
    };
    expectShows(menu, menuLine);
    const Dot menuFrame[] = {{15, 446, 13, "menu frame, top left"},
                             {619, 465, 13, "menu frame, bottom right"}};
    expectDots(menu, menuFrame);

    // The gain chart: a window of its own, white on black from its top-left corner.
    answer("g");
    const std::string chartWindow = awaitWindow("kurvbild", std::nullopt);
    const ScreenReader chart =
        awaitScreen(chartWindow, "the chart's plot frame", [](const ScreenReader& screen) {
            return screen.pixel(75, 29) == 15 && screen.pixel(558, 407) == 15;
        });
    const Dot chartDots[] = {
        {75, 29, 15, "plot frame, top left"},     {558, 29, 15, "plot frame, top right"},
        {75, 407, 15, "plot frame, bottom left"}, {558, 407, 15, "plot frame, bottom right"},
        {300, 29, 15, "plot frame, top edge"},    {75, 200, 15, "plot frame, left edge"},
        {10, 10, 0, "outside the chart"},         {620, 240, 0, "right of the chart"},
        {300, 470, 0, "below the chart"},
    };
    expectDots(chart, chartDots);
    desktop_.press(chartWindow, {"F1"});
    const ScreenReader afterChart =
        awaitScreen("the result screen after the chart", showing(13, 56, "[PRT-SCRN]", 14));
    EXPECT_EQ(afterChart.dump(), result.dump());
    EXPECT_FALSE(desktop_.findWindow("kurvbild")) << "the chart window is still open";

    press({"Return"});
    awaitMenu();
    answer("b");
    const ScreenReader page1 = awaitScreen("the first info page", showing(29, 69, "<RETURN>", 13));
    const Shown page1Texts[] = {
        {2, 28, " LPDA V 7e von QX7ZRB", 14},
        {9, 4, "Element  1", 13},  // the elements stand in the cells after it
        {17, 35, "Seitenansicht             von vorn", 13},
        {20, 3, " Es sind zwei gleiche  Antennenblätter  herzustellen,", 10},
        // Column 1 holds the frame's left edge.
        {25, 4, "grenzung.                 (Elementlänge also Mitte Boom bis Element Ende.)", 10},
    };
    expectShows(page1, page1Texts);
    const Dot drawing[] = {
        {300, 165, 15, "middle line of the booms"},   {107, 100, 13, "element 1, upper half"},
        {107, 200, 10, "element 1, lower half"},      {197, 100, 10, "element 2, upper half"},
        {2, 295, 13, "outer frame of the text area"}, {3, 296, 4, "inner frame of the text area"},
    };
    expectDots(page1, drawing);

    answer("");
    const ScreenReader page2 =
        awaitScreen("the construction page", showing(29, 16, "STRG + PAUSE = ABBRUCH", 13));
    const Shown page2Texts[] = {
        {20, 3, "Die Booms werden aus 15mm Alu - Vierkantrohr so abgesägt,  daß das kürzeste", 10},
        {28, 3, "de Symmetrierung. Nun nur noch den Innenleiter am heißen Boom anschließen.", 10},
        {29, 3, "             STRG + PAUSE = ABBRUCH  ****  WEITER MIT <RETURN>", 13},
    };
    expectShows(page2, page2Texts);
    expectDots(page2, std::span(drawing).subspan(4));

    answer("");
    const ScreenReader afterInfo =
        awaitScreen("the result screen after the info pages", showing(13, 56, "[PRT-SCRN]", 14));
    EXPECT_EQ(afterInfo.dump(), result.dump());

    press({"Return"});
    awaitMenu();
    answer("x");
    const Ending ending = awaitEnd();
    EXPECT_EQ(ending, (Ending{.signalled = false, .code = 0})) << describe(ending);
    EXPECT_EQ(program_->standardError().find("Error"), std::string::npos)
        << program_->standardError();
    // Going back and forth stored nothing again.
    EXPECT_EQ(dataSet("INI.DAT"), "n\r\n 144 \r\n 146 \r\n .95 \r\n .15 \r\n");
    EXPECT_EQ(fileNames(data_.path()), std::set<std::string>{"INI.DAT"});
}

// The gain chart over and over: each time its own window, closed by any key, which the
// result screen never sees, and the same result screen and menu again.
TEST_F(Lpdacalc, GainChartTwentyTimesInARow) {
    writeDataSet("INI.DAT", sampleDataSet);
    start();
    awaitLoadDialog();
    for (int i = 0; i < 6; ++i) {
        answer("");  // the load dialog and the five fields
    }
    const ScreenReader result =
        awaitScreen("the result screen", showing(12, 56, "Boomlänge =", 13));
    press({"Return"});
    awaitMenu();

    const std::string closingKeys[] = {"F1", "space", "Left", "a", "Return"};
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round + 1));
        answer("g");
        const std::string chartWindow = awaitWindow("kurvbild", std::nullopt);
        awaitScreen(chartWindow, "the chart's plot frame", [](const ScreenReader& screen) {
            return screen.pixel(75, 29) == 15 && screen.pixel(558, 407) == 15;
        });
        desktop_.press(chartWindow, {closingKeys[round % 5]});
        const ScreenReader again =
            awaitScreen("the result screen after the chart", showing(13, 56, "[PRT-SCRN]", 14));
        // The same picture, the waiting cursor in the same cell: the key stayed with the chart.
        ASSERT_EQ(again.dump(), result.dump());
        press({"Return"});
        awaitMenu();
    }
    expectEndOnX();
}

TEST_F(Lpdacalc, DualBandAnswerGivesTheDualBandHeader) {
    writeDataSet("INI.DAT", sampleDataSet);
    start();
    awaitLoadDialog();
    answer("");
    awaitForm("INI.dat");
    answer("j");
    answer("");
    answer("");
    answer("");
    answer("");

    const ScreenReader result =
        awaitScreen("the dual-band result screen", showing(12, 56, "Boomlänge =", 13));
    const Shown expected[] = {
        {1, 3, "DUOBAND-LPDA (INI.dat) 144 - 146 MHz", 14},
        {1, 47, " für 145 MHz: = GEWINN-DIAGRAMM", 14},
        {2, 3, "ENTSPRECHEND (3f) 432 - 438 MHz", 13},
        {2, 47, " 435 MHz - GEWINN ca. 9.52  dBd", 13},
        {3, 3, "KÜRZESTES  ELEMENT   =  38.97 cm", 14},
        {3, 47, " bei SPACE-RICHTWERT    = .0596", 13},
        {4, 3, "ELEMENT-VERKÜRZUNGSFAKTOR = .95", 14},
        {4, 47, " EINGABE-SPACE-FAKTOR   = .0596", 13},
        {7, 30, "Abstand 1=  11.8 cm", 11},
        {12, 3, "Element 7=   38.4 cm", 10},
        {12, 56, "Boomlänge =   68.4 cm", 13},
        {13, 56, "[PRT-SCRN] / [RETURN]", 14},
    };
    expectShows(result, expected);
    EXPECT_EQ(dataSet("INI.DAT"), "j\r\n 144 \r\n 146 \r\n .95 \r\n .1805 \r\n");

    press({"Return"});
    awaitMenu();
    expectEndOnX();
}

// The first failure (a data set that cannot be read) is caught silently; the second (a data
// set that cannot be written) is fatal and says so on the screen and on standard error.
TEST_F(Lpdacalc, UnreadableThenUnwritableDataSetEndsWithTheFatalMessage) {
    writeDataSet("INI.DAT", sampleDataSet);
    start();
    awaitLoadDialog();
    // As root no permission stops a write: a folder that does not exist does.
    answer("nodir/x");

    const ScreenReader form = awaitForm("nodir/x.dat");
    const Shown zeros[] = {
        {14, 44, "      ", 12},  // no dual-band marker
        {16, 42, " 0 ", 12},
        {18, 42, " 0 ", 12},
        {20, 42, " 0 ", 12},
    };
    expectShows(form, zeros);

    answer("n");
    answer("144");
    answer("146");
    answer(".95");
    answer("");
    const ScreenReader fatal =
        awaitScreen("the fatal failure message", showing(24, 1, "Error 76  at pgm-ctr: 40 ", 15));
    // The form stays on screen under the message.
    EXPECT_TRUE(fatal.shows(22, 43, ".18050", 12)) << fatal.dump();
    ASSERT_TRUE(program_->running()) << "the message is to stay until a key is pressed";

    press({"space"});
    const Ending ending = awaitEnd();
    EXPECT_FALSE(ending.signalled) << describe(ending);
    EXPECT_NE(ending.code, 0) << describe(ending);
    EXPECT_NE(program_->standardError().find("Error 76  at pgm-ctr: 40 \n"), std::string::npos)
        << "standard error: \"" << program_->standardError() << "\"";
    EXPECT_EQ(dataSet("INI.DAT"), sampleDataSet);
    EXPECT_EQ(fileNames(data_.path()), std::set<std::string>{"INI.DAT"});
}

TEST_F(Lpdacalc, SaveDialogWritesTheNewNameAndEnds) {
    writeDataSet("INI.DAT", sampleDataSet);
    start();
    awaitLoadDialog();
    answer("");
    awaitForm("INI.dat");
    answer("");
    answer("");
    answer("");
    answer("0.9");
    answer("");
    awaitScreen("the result screen", showing(2, 3, "EINBAND-LPDA (INI.dat)", 14));
    const std::string stored = "n\r\n 144 \r\n 146 \r\n .9 \r\n .1805 \r\n";
    ASSERT_EQ(dataSet("INI.DAT"), stored);

    press({"Return"});
    awaitMenu();
    answer("d");
    const ScreenReader dialog =
        awaitScreen("the save dialog", showing(12, 25, "Der Datei einen Namen geben", 14));
    const Shown texts[] = {
        {7, 24, "ANTENNA CALCULATION  de QX 7 ZRB", 13},
        {19, 25, "Filename (ohne Erweiterung) : ", 10},
        {27, 4, "   Speichern eines Datensatzes, mit benutzerdefiniertem Dateinamen.", 14},
        {29, 4, "           Mit nur [RETURN] wird der Dateiname beibehalten.", 14},
    };
    expectShows(dialog, texts);

    answer("neu");
    const Ending ending = awaitEnd();
    EXPECT_EQ(ending, (Ending{.signalled = false, .code = 0})) << describe(ending);
    EXPECT_EQ(dataSet("NEU.DAT"), stored);
    EXPECT_EQ(dataSet("INI.DAT"), stored);
    EXPECT_EQ(fileNames(data_.path()), (std::set<std::string>{"INI.DAT", "NEU.DAT"}));
}

TEST_F(Lpdacalc, CtrlPauseAtTheInputFormEndsAtOnce) {
    writeDataSet("INI.DAT", sampleDataSet);
    start();
    awaitLoadDialog();
    answer("");
    awaitForm("INI.dat");
    answer("j");
    // Half an answer in the lower frequency field: the pass is not complete, nothing stored.
    desktop_.type(window_, "150");
    awaitScreen("the typed frequency", showing(16, 43, "150", 14));
    press({"ctrl+Pause"});

    const Ending ending = awaitEnd();
    EXPECT_EQ(ending, (Ending{.signalled = false, .code = 0})) << describe(ending);
    EXPECT_EQ(dataSet("INI.DAT"), sampleDataSet);
    EXPECT_EQ(fileNames(data_.path()), std::set<std::string>{"INI.DAT"});
}

// Print Screen, kept by the platform as the PC's firmware kept it: a picture file in the
// current folder, nothing on the screen changed, and the key never reaches the program.
class PrintScreen : public Lpdacalc {
  protected:
    /// Waits until `file` exists in the data folder, a few seconds at most.
    bool awaitFile(const std::string& file) {
        const auto giveUp = std::chrono::steady_clock::now() + 10s;
        while (!std::filesystem::exists(data_.path() / file)) {
            if (std::chrono::steady_clock::now() >= giveUp) {
                return false;
            }
            std::this_thread::sleep_for(50ms);
        }
        // Named only once complete: readable at once.
        return true;
    }

    bool awaitStandardError(std::string_view text) {
        const auto giveUp = std::chrono::steady_clock::now() + 10s;
        while (program_->standardError().find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() >= giveUp) {
                return false;
            }
            std::this_thread::sleep_for(50ms);
        }
        return true;
    }

    static std::string windowTitle(const std::string& window) {
        std::string title;
        runChildProcess({"/usr/bin/env", "timeout", "5", "xdotool", "getwindowname", window},
                        [&](std::string_view bytes) { title.append(bytes); });
        while (!title.empty() && title.back() == '\n') {
            title.pop_back();
        }
        return title;
    }

    /// Waits until the window's title reads `title`; the last one read otherwise.
    static std::string awaitTitle(const std::string& window, const std::string& title) {
        const auto giveUp = std::chrono::steady_clock::now() + 20s;
        std::string seen;
        while ((seen = windowTitle(window)) != title && std::chrono::steady_clock::now() < giveUp) {
            std::this_thread::sleep_for(100ms);
        }
        return seen;
    }

    ScreenReader reachResultScreen() {
        writeDataSet("INI.DAT", sampleDataSet);
        start();
        awaitLoadDialog();
        for (int i = 0; i < 6; ++i) {
            answer("");  // the load dialog and the five fields
        }
        return awaitScreen("the result screen", showing(12, 56, "Boomlänge =", 13));
    }

    ScreenReader awaitSameScreen(const ScreenReader& before) {
        return awaitScreen("the screen as before", [&](const ScreenReader& screen) {
            return screen.dump() == before.dump();
        });
    }
};

/// A PNG read back as 0xRRGGBB pixels.
struct RgbPicture {
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels;
    friend bool operator==(const RgbPicture&, const RgbPicture&) = default;
};

RgbPicture readRgbPng(const std::filesystem::path& file) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, file.c_str()) == 0) {
        throw E2eError("cannot read " + file.string() + ": " + image.message);
    }
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> bytes(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr) == 0) {
        throw E2eError("cannot decode " + file.string() + ": " + image.message);
    }
    RgbPicture picture{static_cast<int>(image.width), static_cast<int>(image.height), {}};
    for (std::size_t i = 0; i + 2 < bytes.size(); i += 3) {
        picture.pixels.push_back(
            static_cast<Rgb>(bytes[i] << 16 | bytes[i + 1] << 8 | bytes[i + 2]));
    }
    return picture;
}

TEST_F(PrintScreen, KeepsTheResultScreenAsPictureAndTheProgramGoesOn) {
    const ScreenReader result = reachResultScreen();

    press({"Print"});
    ASSERT_TRUE(awaitFile("LPDA0001.PNG")) << program_->standardError();
    const IndexedScreen kept = indexedScreenFromPng(data_.path() / "LPDA0001.PNG");
    EXPECT_EQ(kept.scale, 1) << "the program's own 640 x 480 pixels";
    EXPECT_EQ(ScreenReader(kept.view()).dump(), result.dump());
    EXPECT_TRUE(awaitStandardError("lpdacalc: LPDA0001.PNG written\n"))
        << program_->standardError();
    EXPECT_EQ(awaitTitle(window_, "lpdacalc: LPDA0001.PNG written"),
              "lpdacalc: LPDA0001.PNG written");
    // The title comes back after a few seconds; the screen never changed.
    EXPECT_EQ(awaitTitle(window_, "lpdacalc"), "lpdacalc");
    awaitSameScreen(result);

    press({"Print"});
    ASSERT_TRUE(awaitFile("LPDA0002.PNG")) << program_->standardError();
    EXPECT_EQ(indexedScreenFromPng(data_.path() / "LPDA0002.PNG"), kept);

    // At the menu a typed "x" with Print Screen pressed after it is still "x": the key put
    // nothing into the line, and the program ends.
    press({"Return"});
    awaitMenu();
    desktop_.type(window_, "x");
    awaitScreen("the typed x", showing(29, 4, "x = ENDE", 14));
    press({"Print"});
    ASSERT_TRUE(awaitFile("LPDA0003.PNG")) << program_->standardError();
    press({"Return"});
    const Ending ending = awaitEnd();
    EXPECT_EQ(ending, (Ending{.signalled = false, .code = 0})) << describe(ending);
    EXPECT_EQ(fileNames(data_.path()),
              (std::set<std::string>{"INI.DAT", "LPDA0001.PNG", "LPDA0002.PNG", "LPDA0003.PNG"}));
}

TEST_F(PrintScreen, KeepsTheWholeChartAndTheViewerWaitsOn) {
    reachResultScreen();
    const ScreenReader result = awaitScreen("the result screen", showing(13, 56, "[PRT-SCRN]", 14));
    press({"Return"});
    awaitMenu();
    answer("g");
    const std::string chartWindow = awaitWindow("kurvbild", std::nullopt);
    awaitScreen(chartWindow, "the chart's plot frame", [](const ScreenReader& screen) {
        return screen.pixel(75, 29) == 15 && screen.pixel(558, 407) == 15;
    });

    desktop_.press(chartWindow, {"Print"});
    ASSERT_TRUE(awaitFile("LPDA0001.PNG")) << program_->standardError();
    const std::filesystem::path saved = scratch_.path() / "chart.png";
    const ChildResult save =
        runChildProcess({LPDA_BIN_DIR "/kurvbild", "--save", saved.string()}, {});
    ASSERT_TRUE(save.started && save.exitStatus == 0);
    const RgbPicture kept = readRgbPng(data_.path() / "LPDA0001.PNG");
    EXPECT_EQ(kept.width, 669);
    EXPECT_EQ(kept.height, 497);
    EXPECT_TRUE(kept == readRgbPng(saved)) << "the kept picture is not the whole chart";
    // Its standard error is lpdacalc's pipe; the title tells the user.
    EXPECT_EQ(awaitTitle(chartWindow, "kurvbild: LPDA0001.PNG written"),
              "kurvbild: LPDA0001.PNG written");

    // The viewer still waits for its key, and that key ends it as always.
    std::this_thread::sleep_for(1s);
    ASSERT_TRUE(desktop_.shoot(chartWindow)) << "the chart window has gone";
    desktop_.press(chartWindow, {"F1"});
    const ScreenReader afterChart =
        awaitScreen("the result screen after the chart", showing(13, 56, "[PRT-SCRN]", 14));
    EXPECT_EQ(afterChart.dump(), result.dump());
    press({"Return"});
    awaitMenu();
    expectEndOnX();
}

// As root no permission stops a write: the data folder removed under the program does.
TEST_F(PrintScreen, FolderThatCannotBeWrittenLeavesScreenAndProgramAsTheyWere) {
    const ScreenReader result = reachResultScreen();
    std::filesystem::remove_all(data_.path());

    press({"Print"});
    EXPECT_TRUE(
        awaitStandardError("lpdacalc: cannot write LPDA0001.PNG: No such file or directory\n"))
        << program_->standardError();
    awaitSameScreen(result);
    press({"Return"});
    awaitMenu();
    expectEndOnX();
}

}  // namespace
}  // namespace lpda::e2e
