// Whole runs of the program on the headless device: start-up, the passes, the menu's
// actions, the failure trap and the ways the program ends.
#include <malloc.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "dataset/title.h"
#include "tests/app/program_fixture.h"

namespace lpda::testing {
namespace {

TEST(Title, DrawsRowsTwoToFiveAndSevenInLightMagenta) {
    HeadlessDevice device;
    Console console(device);
    showTitle(console);

    const ScreenReader screen(console);
    const std::array<std::string, 4> letters = {
        "                       █│      ▌▀▀▀▀█│  ▌▀▀▀▀▄   ▌▀▀▀▀█│",
        "                       █│      █│   █│  █│   █│  █│   █│",
        "                       █│      █▀▀▀▀▀   █│   █│  █▀▀▀▀█│ - 7e ",
        "                       █▄▄▄█│  █│      ▄█▄▄▄▄▌┘  █│   █│   (01.02.2000)",
    };
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(screen.shows(2 + i, 1, letters[i], 13));
    }
    EXPECT_TRUE(screen.shows(7, 24, "ANTENNA CALCULATION  de QX 7 ZRB", 13));
    EXPECT_EQ(screen.row(1), std::string(80, ' '));
    EXPECT_EQ(screen.row(6), std::string(80, ' '));
    EXPECT_EQ(console.cursorRow(), 8);
    EXPECT_EQ(console.cursorColumn(), 1);
    EXPECT_EQ(console.foregroundColour(), 13);
}

TEST_F(ProgramTest, KeyTypedDuringStartUpNeverReachesTheLoadDialog) {
    writeFile("INI.DAT", sampleDataSet);
    device_.typeAhead("q");
    device_.typeEnter();  // the load dialog's answer
    EXPECT_FALSE(run());  // stops at the form's first field

    EXPECT_EQ(parameters_.enteredName, "");
    EXPECT_EQ(parameters_.dataSetName, "INI.dat");
    EXPECT_FLOAT_EQ(parameters_.lowerMHz, 144);
}

TEST_F(ProgramTest, TypicalRunEndsWithXAndRewritesTheDataSet) {
    writeFile("INI.DAT", "n\r\n 144 \r\n 146 \r\n .9 \r\n .1805 \r\n");
    device_.typeEnter();  // load INI.DAT
    device_.typeEnter();  // dual band kept
    device_.typeEnter();
    device_.typeEnter();
    answer("0.95");
    device_.typeEnter();  // the guide value
    device_.typeEnter();  // the result screen's prompt
    answer("x");

    const auto end = run();
    ASSERT_TRUE(end);
    EXPECT_EQ(end->exitStatus, 0);
    EXPECT_FALSE(end->holdPicture);
    EXPECT_EQ(readFile("INI.DAT"), "n\r\n 144 \r\n 146 \r\n .95 \r\n .1805 \r\n");
    EXPECT_EQ(result_.elementCount, 7);
    EXPECT_TRUE(screen().shows(12, 56, "Boomlänge =  207.2 cm", 13));
}

TEST_F(ProgramTest, FirstFailureLeadsSilentlyToTheFormWithTheValuesReadSoFar) {
    writeFile("INI.DAT", "j\r\n 144 \r\n");  // too few items
    device_.typeEnter();
    EXPECT_FALSE(run());  // waits in the form's first field

    EXPECT_EQ(parameters_.dualBand, "j");
    EXPECT_FLOAT_EQ(parameters_.lowerMHz, 144);
    EXPECT_FLOAT_EQ(parameters_.upperMHz, 0);
    const ScreenReader screen(console_);
    EXPECT_TRUE(screen.shows(24, 28, "Geladene Datei: - INI.dat -", 13));
    // Column 43 holds the waiting cursor.
    EXPECT_TRUE(screen.shows(14, 44, "uobd.", 12));
    EXPECT_TRUE(screen.shows(16, 42, " 144 ", 12));
    EXPECT_EQ(screen.dump().find("Error"), std::string::npos);
}

TEST_F(ProgramTest, SecondFailureEndsWithTheFatalMessage) {
    answer("nodir/x");  // cannot be read (the trap is spent) and cannot be written
    answer("n");
    answer("144");
    answer("146");
    answer("0.95");
    device_.typeEnter();

    ::testing::internal::CaptureStderr();
    const auto end = run();
    const std::string errorOutput = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(end);
    EXPECT_NE(end->exitStatus, 0);
    EXPECT_TRUE(end->holdPicture);
    EXPECT_EQ(parameters_.dataSetName, "nodir/x.dat");
    // The store step fails: its place is 40.
    EXPECT_TRUE(screen().shows(24, 1, "Error 76  at pgm-ctr: 40 ", 15));
    // Standard error says in words what the screen gives as numbers.
    EXPECT_EQ(errorOutput,
              "lpdacalc: error 76 at 20 (loading the data set): the folder of nodir/X.DAT does "
              "not exist; on to the input form with the values held; the next failure ends the "
              "program\n"
              "Error 76  at pgm-ctr: 40 \n"
              "lpdacalc: error 76 at 40 (storing the data set): the folder of nodir/X.DAT does "
              "not exist\n");
    EXPECT_EQ(notices_.size(), 1u) << "the failed load alone was said beforehand";
}

// The screen goes silently back to the form after the trap's failure; standard error and the
// window's title say what failed, except for a data set that does not exist yet (the first
// pass makes it). The form that follows is the same as ever.
TEST_F(ProgramTest, AFailureTheTrapTakesIsSaidOffTheScreen) {
    struct Case {
        const char* name;
        std::string_view dataSet;        // INI.DAT's bytes; empty: none
        std::vector<std::string> lines;  // typed, each with Enter, until the form waits again
        std::string told;                // on standard error after "lpdacalc: "; empty: nothing
        bool folderReadOnly = false;     // by its permissions, which root passes over
    };
    const std::string onward =
        "; on to the input form with the values held; the next failure ends the program";
    const std::vector<Case> cases = {
        {"no data set yet", "", {""}, ""},
        {"data set too short",
         "n\r\n 144 \r\n",
         {""},
         "error 62 at 20 (loading the data set): INI.DAT holds fewer than five items" + onward},
        // Refused by root too: the folder named is a file.
        {"save into a file",
         sampleDataSet,
         {"", "", "", "", "", "", "", "d", "INI.DAT/neu"},
         "error 76 at 100 (saving the data set): a folder of INI.DAT/NEU.DAT is a file" + onward},
        {"store in a write-protected folder",
         sampleDataSet,
         {"", "", "", "", "", ""},
         "error 70 at 40 (storing the data set): the folder of INI.DAT is write-protected" + onward,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir folder;
        HeadlessDevice device;
        Console console(device, Console::Options{.programDirectory = LPDA_BIN_DIR});
        DesignParameters parameters;
        DesignResult result;
        if (!c.dataSet.empty()) {
            std::ofstream(folder.path() / "INI.DAT", std::ios::binary) << c.dataSet;
        }
        if (c.folderReadOnly && ::geteuid() == 0) {
            std::printf("not tried as root, whom permissions do not stop: %s\n", c.name);
            continue;
        }
        for (const std::string& line : c.lines) {
            device.type(cp437FromUtf8(line));
            device.typeEnter();
        }
        std::vector<std::string> notices;
        if (c.folderReadOnly) {
            std::filesystem::permissions(folder.path(), std::filesystem::perms::owner_write,
                                         std::filesystem::perm_options::remove);
        }
        ::testing::internal::CaptureStderr();
        EXPECT_THROW(mainCycle(console, parameters, result,
                               [&](std::string_view words) { notices.emplace_back(words); }),
                     ScriptExhausted);
        const std::string said = ::testing::internal::GetCapturedStderr();
        std::filesystem::permissions(folder.path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add);

        EXPECT_EQ(said, c.told.empty() ? std::string() : "lpdacalc: " + c.told + "\n");
        EXPECT_EQ(notices,
                  c.told.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.told});
        const ScreenReader screen(console);
        EXPECT_TRUE(screen.shows(10, 23, "Eingabe, mit [RETURN] abschließen.", 14))
            << screen.dump();
        EXPECT_EQ(screen.dump().find("rror"), std::string::npos) << screen.dump();
    }
}

// A name longer than the screens show is shortened in the dialog, so the form's line and the
// result screen's header keep their rows; every row but the name's is as with INI.
TEST_F(ProgramTest, ALongNameIsShortenedSoTheHeaderKeepsItsRows) {
    const std::string longName = std::string(100, 'L') + std::string(100, 'n');
    const std::string shortened = std::string(29, 'L');
    const auto resultScreen = [&](const std::string& typed) {
        TempDir folder;
        HeadlessDevice device;
        Console console(device, Console::Options{.programDirectory = LPDA_BIN_DIR});
        DesignParameters parameters;
        DesignResult result;
        device.type(typed);
        device.typeEnter();
        for (const char* field : {"n", "144", "146", "0.95", ""}) {
            device.type(field);
            device.typeEnter();
        }
        ::testing::internal::CaptureStderr();
        EXPECT_THROW(mainCycle(console, parameters, result), ScriptExhausted);
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(
            std::filesystem::exists((typed.empty() ? std::string("INI") : shortened) + ".DAT"));
        std::vector<std::string> rows;
        const ScreenReader screen(console);
        for (int row = 1; row <= 30; ++row) {
            rows.push_back(screen.row(row));
        }
        // Column 45 holds the header's divider line.
        rows[1] = screen.text(2, 1, 44) + "|" + screen.text(2, 46, 35);
        return std::pair{rows, said};
    };
    const auto [ini, iniSaid] = resultScreen("");
    const auto [shown, said] = resultScreen(longName);

    EXPECT_EQ(said, "lpdacalc: the name typed is longer than 29 characters; it is taken as \"" +
                        shortened + "\"\n");
    std::vector<std::string> wanted = ini;
    ASSERT_EQ(wanted[1].substr(0, 46), "  EINBAND-LPDA (INI.dat)   144 - 146 MHz    | ");
    // The band line is cut at column 46 by the gain that follows it, as ever.
    wanted[1] = "  EINBAND-LPDA (" + shortened.substr(1) + "|." + wanted[1].substr(46);
    EXPECT_EQ(shown, wanted);
}

TEST_F(ProgramTest, DesignThatIsNotCalculableLeadsBackToTheForm) {
    writeFile("INI.DAT", sampleDataSet);
    for (int i = 0; i < 4; ++i) {
        device_.typeEnter();
    }
    answer("0.989");
    device_.typeEnter();
    device_.letTimePass();  // the error line's pause runs out
    EXPECT_FALSE(run());    // the form asks again; the menu never came

    EXPECT_FALSE(result_.calculable);
    EXPECT_GE(device_.ticks(), 1821u);
    const ScreenReader screen(console_);
    EXPECT_TRUE(screen.shows(7, 24, "ANTENNA CALCULATION  de QX 7 ZRB", 13));
    EXPECT_EQ(screen.dump().find("ENDE"), std::string::npos);
}

TEST_F(ProgramTest, SaveDialogWritesTheNewNameAndEnds) {
    writeFile("INI.DAT", sampleDataSet);
    acceptLoadAndForm();
    device_.typeEnter();
    answer("d");
    answer("neu");

    const auto end = run();
    ASSERT_TRUE(end);
    EXPECT_EQ(end->exitStatus, 0);
    EXPECT_EQ(readFile("NEU.DAT"), sampleDataSet);
    EXPECT_EQ(readFile("INI.DAT"), sampleDataSet);
}

std::set<std::string> filesIn(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

TEST_F(ProgramTest, AnAnswerWithCtrlZIsReadBackWholeAtTheNextStart) {
    writeFile("INI.DAT", sampleDataSet);
    device_.typeEnter();                 // load INI.DAT
    device_.type(std::string("j\x1A"));  // Ctrl+Z typed after the answer
    device_.typeEnter();
    for (int i = 0; i < 4; ++i) {
        device_.typeEnter();
    }
    device_.typeEnter();  // the result screen
    answer("x");
    ASSERT_TRUE(run());

    // The next start reads the data set whole: the form shows the numbers, not zeros.
    HeadlessDevice device;
    Console console(device, Console::Options{.programDirectory = LPDA_BIN_DIR});
    DesignParameters parameters;
    DesignResult result;
    device.typeEnter();
    EXPECT_THROW(mainCycle(console, parameters, result), ScriptExhausted);
    EXPECT_EQ(parameters.dualBand, "j\x1A");
    EXPECT_FLOAT_EQ(parameters.lowerMHz, 144);
    EXPECT_FLOAT_EQ(parameters.spacingFactor, 0.1805f);
    EXPECT_TRUE(ScreenReader(console).shows(16, 42, " 144 ", 12));
    EXPECT_EQ(filesIn(folder_.path()), std::set<std::string>{"INI.DAT"});
}

TEST_F(ProgramTest, SavingOverAnotherDataSetKeepsItsOldContent) {
    constexpr std::string_view otherSet = "j\r\n 430 \r\n 440 \r\n .9 \r\n .15 \r\n";
    writeFile("INI.DAT", sampleDataSet);
    writeFile("OTHER.DAT", otherSet);
    writeFile("OTHER.BAK", "an older backup\r\n");
    acceptLoadAndForm();
    device_.typeEnter();
    answer("d");
    answer("other");

    const auto end = run();
    ASSERT_TRUE(end);
    EXPECT_EQ(end->exitStatus, 0);
    EXPECT_EQ(readFile("OTHER.DAT"), sampleDataSet);
    // OTHER.BAK is no backup the program made, so it stays; the old set takes the next name.
    EXPECT_EQ(readFile("OTHER.BAK"), "an older backup\r\n");
    EXPECT_EQ(readFile("OTHER.BA1"), otherSet);
    // The data set loaded at the start is rewritten without a backup.
    EXPECT_EQ(filesIn(folder_.path()),
              (std::set<std::string>{"INI.DAT", "OTHER.BA1", "OTHER.BAK", "OTHER.DAT"}));
}

TEST_F(ProgramTest, ADataSetListedInSmallLettersIsLoadedAndStoredInPlace) {
    writeFile("ini.dat", sampleDataSet);
    device_.typeEnter();  // Enter alone: INI.dat
    device_.typeEnter();
    device_.typeEnter();
    device_.typeEnter();
    answer("0.9");
    device_.typeEnter();
    device_.typeEnter();
    answer("x");

    const auto end = run();
    ASSERT_TRUE(end);
    EXPECT_EQ(readFile("ini.dat"), "n\r\n 144 \r\n 146 \r\n .9 \r\n .1805 \r\n");
    EXPECT_EQ(filesIn(folder_.path()), std::set<std::string>{"ini.dat"});
}

TEST_F(ProgramTest, StartedInARemovedFolderTheListingIsEmpty) {
    std::filesystem::create_directory("gone");
    ASSERT_EQ(::chdir("gone"), 0);
    std::filesystem::remove(folder_.path() / "gone");
    const bool ended = run().has_value();
    const ScreenReader screen(console_);
    ASSERT_EQ(::chdir(folder_.path().c_str()), 0);
    EXPECT_FALSE(ended);  // waits for the name
    EXPECT_EQ(screen.text(10, 1, 15), "File Not Found ");
    EXPECT_EQ(screen.text(11, 1, 15), std::string(15, ' '));
}

TEST_F(ProgramTest, AbortKeyInTheFormEndsAtOnceAndLeavesTheDataSetAlone) {
    writeFile("INI.DAT", sampleDataSet);
    device_.typeEnter();
    device_.type("j");
    device_.pressAbort();

    const auto end = run();
    ASSERT_TRUE(end);
    EXPECT_EQ(end->exitStatus, 0);
    EXPECT_EQ(readFile("INI.DAT"), sampleDataSet);
}

/// Notes the stack position and the heap in use at every wait for a key. The keys of each
/// round trip are typed only when the previous ones are used up, so the script itself
/// takes the same memory at every round trip.
class WatchingDevice : public HeadlessDevice {
  public:
    explicit WatchingDevice(int roundTrips) : roundTripsLeft_(roundTrips) {
        // Reserved up front, so that noting does not itself change the heap.
        stackAtWait.reserve(4096);
        heapAtWait.reserve(4096);
    }
    std::optional<Key> waitKey() override {
        stackAtWait.push_back(reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)));
        heapAtWait.push_back(mallinfo2().uordblks);
        if (scriptLeft() == 0 && roundTripsLeft_ > 0) {
            typeRoundTrip();
        }
        return HeadlessDevice::waitKey();
    }
    std::vector<std::uintptr_t> stackAtWait;
    std::vector<std::size_t> heapAtWait;

  private:
    void typeRoundTrip() {
        if (roundTripsLeft_-- % 2 == 0) {
            type("b");
            typeEnter();
            typeEnter();  // page 1
            typeEnter();  // page 2
        } else {
            type("g");
            typeEnter();
        }
        typeEnter();  // the result screen again
    }

    int roundTripsLeft_;
};

TEST_F(ProgramTest, RoundTripsThroughInfoPagesAndChartNeverNest) {
    writeFile("INI.DAT", sampleDataSet);
    constexpr int roundTrips = 500;
    WatchingDevice device(roundTrips);
    Console console(device, Console::Options{.programDirectory = LPDA_BIN_DIR});
    for (int i = 0; i < 6; ++i) {
        device.typeEnter();
    }
    device.typeEnter();  // first result screen
    // Stop at the last menu.
    try {
        mainCycle(console, parameters_, result_);
    } catch (const ScriptExhausted&) {
    }
    const ScreenReader screen(console);
    EXPECT_TRUE(screen.shows(12, 56, "Boomlänge =  207.2 cm", 13));

    // A wait for every key: the load dialog, five fields and the first result screen; then
    // eight per pair of round trips ("b", Enter, two pages, result; "g", Enter, result);
    // then the last menu.
    constexpr std::size_t waitsBefore = 7;
    constexpr std::size_t waitsPerPair = 8;
    const auto& stack = device.stackAtWait;
    ASSERT_EQ(stack.size(), waitsBefore + waitsPerPair * roundTrips / 2 + 1);
    const std::vector<std::uintptr_t> firstPair(stack.begin() + waitsBefore,
                                                stack.begin() + waitsBefore + waitsPerPair);
    const std::vector<std::uintptr_t> lastPair(stack.end() - 1 - waitsPerPair, stack.end() - 1);
    EXPECT_EQ(firstPair, lastPair);

#if !defined(__SANITIZE_ADDRESS__)
    // The heap at the menu after 20 round trips and after all of them.
    const auto& heap = device.heapAtWait;
    const std::size_t menuAfter20 = waitsBefore + waitsPerPair * 10;
    EXPECT_EQ(heap[menuAfter20], heap.back());
#endif
}

}  // namespace
}  // namespace lpda::testing
