// lpda simulate with the real nec2c: the sample design's figures, the parallel runs against
// one whole run, a long temporary folder; with fake ones: a missing, a failing, a hanging, a
// slow and a silent nec2c, the time limits, the signals that end lpda, a closed output pipe;
// and the plot.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <thread>

#include "lpda/antenna/design_input.h"
#include "lpda/command/command_files.h"
#include "lpda/evaluation/run_control.h"
#include "lpda/evaluation/simulation.h"
#include "lpda/output/plot.h"
#include "lpda/output/search_map.h"
#include "nec/nec_output.h"
#include "nec/nec_runner.h"
#include "nec/run_estimate.h"
#include "tests/lpda/lpda_program.h"
#include "tests/support/temp_dir.h"

namespace lpda::testing {
namespace {

using ::testing::HasSubstr;

// This is a macro and not a function because GTEST_SKIP returns from the function it stands in.
// Put in a helper, it would only leave the helper, and the test would go on without nec2c. Tests
// that bring a fake nec2c do not use it.
#define REQUIRE_NEC2C()                                                  \
    if (!nec::findOnPath("nec2c")) {                                     \
        GTEST_SKIP() << "nec2c is not installed (Debian package nec2c)"; \
    }

// The size is meaningful only when read is true. A file that cannot be opened and one that libpng
// gives up on both come back as false with 0 by 0.
struct PngSize {
    bool read = false;
    unsigned width = 0;
    unsigned height = 0;
};

// Decodes the whole picture and not just its header, so a test that gets read == true also knows
// the image data is complete. libpng reports errors by a jump, which shapes the order of the steps
// here.
PngSize pngSize(const std::filesystem::path& file) {
    PngSize size;
    // The owner closes the file on every return below, the one after a libpng error included, and
    // calls nothing when fopen gave null.
    std::unique_ptr<FILE, decltype(&std::fclose)> in(std::fopen(file.c_str(), "rb"), std::fclose);
    if (!in) {
        return size;
    }
    // With null handlers libpng keeps its own: an error prints a message and jumps to the buffer
    // set up below.
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // setjmp gives 0 the first time, and the function goes on. A later libpng error comes back
    // here with another value. A fresh PngSize is returned then, since a local changed after
    // setjmp may hold anything after the jump.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return PngSize{};
    }
    png_init_io(png, in.get());
    png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);  // every row, so it is whole
    // Reached only when png_read_png returned without a jump. The width and height live in the
    // info struct, so they are taken before it is destroyed.
    size = {true, png_get_image_width(png, info), png_get_image_height(png, info)};
    png_destroy_read_struct(&png, &info, nullptr);
    return size;
}

/// A program named nec2c in a folder of its own, to stand first on PATH.
std::string fakeNec2c(const std::filesystem::path& folder, const std::string& script) {
    // The script always lands in the same file of the given folder, so a second call there
    // replaces the first script, and the PATH text returned is the same as before.
    const auto bin = folder / "fakebin";
    std::filesystem::create_directories(bin);
    writeText(bin / "nec2c", "#!/bin/sh\n" + script);
    // Without the execute bit the script could not be started as a program.
    chmod((bin / "nec2c").c_str(), 0755);
    // The fake's folder comes first, so it wins over an installed nec2c. The system folders stay
    // behind it because the scripts themselves need awk, cp and sleep.
    return bin.string() + ":/usr/bin:/bin";
}

/// A shell command that appends one frequency block to nec2c's output file ("$4").
constexpr const char* writeBlock =
    R"(printf ' FREQUENCY : 1.4500E+02 MHz\n ANTENNA INPUT PARAMETERS\n 7 5 1 0 0.01 0 50.0 -5.0\n' >>"$4"
printf ' RADIATION PATTERNS\n DEGREES DEGREES\n 90 0 -999.99 10 10\n 90 180 -999.99 -10 -10\n\n' >>"$4"
)";

/// A fake nec2c that writes, in its run's folder, a block for every frequency its deck asks
/// for, `delay` (a sleep argument) after each.
std::string fakeNec2cWritingBlocks(const std::filesystem::path& folder, const std::string& delay,
                                   const std::string& before = "") {
    // The script's $2 is the deck and $4 the output file. awk adds up the third field of the FR
    // cards, their number of frequencies: cards with 4 and 3 give 7 blocks. The "+ 0" prints 0 and
    // not an empty text when there is no FR card. `before` runs first and may exit, so that no
    // block is written. Each block states 145 MHz whatever was asked, so these tests look at
    // counts, messages and timing, not at figures.
    return fakeNec2c(folder, before +
                                 R"(n=$(awk '$1 == "FR" { s += $3 } END { print s + 0 }' "$2")
i=0
while [ $i -lt $n ]; do
)" + writeBlock + R"(    i=$((i + 1))
    sleep )" + delay + R"(
done
)");
}

/// Waits until the file exists (a fake nec2c has started); false after ten seconds.
bool waitForFile(const std::filesystem::path& file) {
    // 1000 tries 10 ms apart make the ten seconds.
    for (int tries = 0; tries < 1000; ++tries) {
        // The shell creates the file before echo writes into it, so existing is not enough: pidIn
        // would throw on an empty file.
        if (std::filesystem::exists(file) && std::filesystem::file_size(file) > 0) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

/// Whether the process has ended (gone, or a zombie no one reaps), waiting up to ten seconds.
bool processEnds(pid_t pid) {
    for (int tries = 0; tries < 1000; ++tries) {
        // The kernel's line reads "pid (name) state ...". The name may itself hold spaces or
        // brackets, so the last ')' is looked for, and the state letter is two characters after
        // it: in "123 (sleep) Z 1" the bracket is at 10 and the Z at 12.
        const std::string stat = fileText("/proc/" + std::to_string(pid) + "/stat");
        const std::size_t close = stat.rfind(')');
        // An empty text means that there is no such process left. Z is a process that has ended
        // but was not waited for, which can happen to a nec2c whose parent lpda died first.
        if (stat.empty() || (close != std::string::npos && stat.substr(close + 2, 1) == "Z")) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Makes a design in the test's own process, for the tests that call the nec and cli functions
// directly and not the lpda program. dual is "j" for a dual band design, which gives two sweeps,
// and "n" for a single band. Inputs not set here keep their defaults.
cli::Design bandDesign(double lowerMHz, double upperMHz, double factor, const char* dual) {
    cli::DesignInput input;
    input.lowerMHz = lowerMHz;
    input.upperMHz = upperMHz;
    input.shorteningFactor = factor;
    input.dualBand = dual;
    return cli::designFor(input);
}

// Needs a file that already holds the number: std::stol throws on an empty text. The newline that
// echo leaves after it does no harm.
pid_t pidIn(const std::filesystem::path& file) {
    return static_cast<pid_t>(std::stol(fileText(file)));
}

TEST(Simulate, SampleDesignGainBelowTheEstimateWithGoodFrontToBackAndMatch) {
    REQUIRE_NEC2C();
    TempDir folder;
    writeSampleDataSet(folder.path() / "INI.DAT");
    const ProgramRun run = runLpda({"simulate", "ini", "--csv"});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto rows = csvRows(run.out);
    // The heading and 11 points, 144 to 146 MHz in steps of 0.2.
    ASSERT_EQ(rows.size(), 12u);
    EXPECT_THAT(rows[0], ::testing::ElementsAre(
                             "frequency_mhz", "r_ohm", "x_ohm", "swr", "gain_dbi", "gain_dbd",
                             "front_to_back_db", "beamwidth_deg", "max_gain_dbi", "max_azimuth_deg",
                             "max_elevation_deg", "beam_forward", "takeoff_deg", "added",
                             "load_loss_pct", "load_w", "first_lobe_deg", "first_lobe_gain_dbi",
                             "high_lobe", "antenna_factor_db_per_m"));
    for (std::size_t row = 1; row < rows.size(); ++row) {
        // An assertion and not an expectation, because the columns are then read by index and a
        // short row would be read past its end.
        ASSERT_EQ(rows[row].size(), 20u);
        // The shorted stub burns next to nothing.
        EXPECT_LT(numberIn(rows[row][14]), 0.05) << rows[row][0] << " MHz";
        // A good 2 m design: the beam points forward, the sphere's maximum is the forward gain.
        EXPECT_EQ(rows[row][11], "1") << rows[row][0] << " MHz";
        // Column 8 is the maximum over the whole sphere and column 4 the gain straight forward.
        // Close together, they say that no stronger lobe points elsewhere.
        EXPECT_NEAR(numberIn(rows[row][8]), numberIn(rows[row][4]), 0.2) << rows[row][0];
        EXPECT_EQ(rows[row][12], "") << "no take-off angle in free space";
        EXPECT_EQ(rows[row][13], "0") << "a smooth design needs no fine sweep";
        EXPECT_NEAR(numberIn(rows[row][0]), 144 + 0.2 * (row - 1), 1e-9);
        const double gainDbd = numberIn(rows[row][5]);
        // 9.52 dBd is the table's estimate for this design, printed in the summary; the simulated
        // gain has to stay below it at each frequency.
        EXPECT_LT(gainDbd, 9.52) << rows[row][0] << " MHz";
        EXPECT_GT(gainDbd, 6) << rows[row][0] << " MHz";
        // The same gain against two references: an isotropic radiator lies 2.15 dB below a
        // half-wave dipole.
        EXPECT_NEAR(numberIn(rows[row][4]) - gainDbd, 2.15, 0.006);
        EXPECT_GT(numberIn(rows[row][6]), 15) << rows[row][0] << " MHz";
        EXPECT_LT(numberIn(rows[row][3]), 2) << rows[row][0] << " MHz";
        EXPECT_GT(numberIn(rows[row][7]), 30);
        EXPECT_LT(numberIn(rows[row][7]), 120);
    }
    // The modelling choices go to standard error beside the CSV.
    EXPECT_THAT(run.err, HasSubstr("lpda: model: feeder"));
}

/// The columns of a line: where each field ends.
std::vector<std::size_t> fieldEnds(const std::string& line) {
    // A field ends at a character that is no space and has a space or the line's end after it:
    // "f/MHz  SWR" gives 4 and 9. A heading with a space inside would count as two, so each
    // heading has to be one word.
    std::vector<std::size_t> ends;
    for (std::size_t at = 0; at < line.size(); ++at) {
        if (line[at] != ' ' && (at + 1 == line.size() || line[at + 1] == ' ')) {
            ends.push_back(at);
        }
    }
    return ends;
}

TEST(Simulate, EachHeadingEndsOverItsNumbersAndTinyBandsKeepTheirDigits) {
    REQUIRE_NEC2C();
    TempDir folder;
    writeSampleDataSet(folder.path() / "INI.DAT");
    // Three tables of different shape: free space, over ground with its further columns, and a
    // band so low that three decimals would show nothing.
    const struct {
        std::vector<std::string> arguments;
        const char* firstFrequency;
    } cases[] = {
        {{"simulate", "ini", "--points", "2"}, "  144.000"},
        {{"simulate", "ini", "--points", "2", "--ground", "average", "--height", "10"},
         "  144.000"},
        // 100 to 120 Hz: no "0.000".
        {{"simulate", "--lower", "0.0001", "--upper", "0.00012", "--factor", ".8", "--points", "2"},
         "0.0001000"},
    };
    for (const auto& c : cases) {
        const ProgramRun run = runLpda(c.arguments);
        ASSERT_EQ(run.status, 0) << run.err;
        std::istringstream lines(run.out);
        std::string line, header, row;
        // Skips whatever is printed ahead of the table. The heading is known by "f/MHz", and the
        // line right after it is the first row of numbers. Without such a heading, header stays
        // empty and the assertion below ends the test before the last column is removed from an
        // empty list.
        while (std::getline(lines, line)) {
            if (line.find("f/MHz") != std::string::npos) {
                header = line;
                std::getline(lines, row);
                break;
            }
        }
        ASSERT_FALSE(header.empty()) << run.out;
        // The frequency column is nine characters wide, so both "  144.000" and "0.0001000" fill
        // it exactly.
        EXPECT_EQ(row.substr(0, 9), c.firstFrequency);
        std::vector<std::size_t> headings = fieldEnds(header);
        headings.pop_back();  // "note", whose column is empty here
        // Equal lists mean two things at once: as many headings as numbers, and each number ending
        // under the last letter of its heading.
        EXPECT_EQ(headings, fieldEnds(row)) << header << "\n" << row;
    }
}

TEST(Simulate, TablePlotAndSummary) {
    REQUIRE_NEC2C();
    TempDir folder;
    writeSampleDataSet(folder.path() / "INI.DAT");
    const ProgramRun run = runLpda({"simulate", "ini", "--plot", "ini.png"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.out, HasSubstr("f/MHz"));
    EXPECT_THAT(run.out, HasSubstr("lpdacalc's table estimate 9.52 dBd"));
    EXPECT_THAT(run.out, HasSubstr("worst F/B"));
    EXPECT_THAT(run.out, HasSubstr("element diameter 7.2 mm (default)"));
    EXPECT_THAT(run.out, HasSubstr("SWR reference 50.0 ohm"));
    const PngSize size = pngSize(folder.path() / "ini.png");
    // This needs every row of the picture decoded, so a picture cut short fails here even if its
    // header states the right size.
    EXPECT_TRUE(size.read);
    EXPECT_EQ(size.width, static_cast<unsigned>(cli::plotWidth));
    EXPECT_EQ(size.height, static_cast<unsigned>(cli::plotHeight));
}

TEST(Simulate, RunsInATemporaryFolderOfALongName) {
    REQUIRE_NEC2C();
    TempDir folder;
    writeSampleDataSet(folder.path() / "INI.DAT");
    // nec2c refuses file names of more than about 80 characters.
    const auto temporary = folder.path() / std::string(120, 't');
    std::filesystem::create_directories(temporary);
    // The lpda started below inherits the variable and makes its working folder there. It is unset
    // straight after the run so that later tests do not work in a folder that is gone.
    setenv("TMPDIR", temporary.c_str(), 1);
    const ProgramRun run = runLpda({"simulate", "ini", "--points", "3", "--csv"});
    unsetenv("TMPDIR");
    EXPECT_EQ(run.status, 0) << run.err;
    // The heading and the three points.
    EXPECT_EQ(csvRows(run.out).size(), 4u);
    // lpda has to remove its own working folder inside this one, and the long name must not get in
    // the way of that.
    EXPECT_TRUE(std::filesystem::is_empty(temporary));
}

TEST(Simulate, GivesNec2cShortNamesOfADeckWithoutTheCurrentListing) {
    TempDir folder;
    writeSampleDataSet(folder.path() / "INI.DAT");
    const auto copy = folder.path() / "ran.nec";
    // nec2c refuses names of more than about 80 characters.
    const std::string path = fakeNec2cWritingBlocks(
        folder.path(), "0",
        "if [ ${#2} -gt 80 ] || [ ${#4} -gt 80 ]; then echo \"long names: $2 $4\"; exit 3; fi\n"
        "[ -f \"$2\" ] || exit 4\ncp \"$2\" '" +
            copy.string() + "'\n");
    // One job, so that the copy is not overwritten by the decks of runs going on beside it.
    const ProgramRun run = runLpda({"simulate", "ini", "--jobs", "1"}, &path);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string deck = fileText(copy);
    // The newline in front makes sure that the card starts a line. PT with -1 switches the listing
    // of currents off, and since nec2c obeys the cards in order, it has to come before the FR
    // card.
    const std::size_t listing = deck.find("\nPT -1 0 0 0\n");
    ASSERT_NE(listing, std::string::npos) << deck;
    EXPECT_LT(listing, deck.find("\nFR "));
}

TEST(Simulate, FlagsTheBeamOffForwardOnTheHfDesign) {
    REQUIRE_NEC2C();
    TempDir folder;
    // Both runs below take this same list of arguments, so the count of flagged points found in
    // the CSV can be looked for in the text summary.
    const std::vector<std::string> design{"simulate", "--lower", "14",      "--upper",  "30",
                                          "--factor", ".9",      "--guide", "--points", "74"};
    auto csv = design;
    csv.push_back("--csv");
    const ProgramRun run = runLpda(csv);
    ASSERT_EQ(run.status, 0) << run.err;
    const auto rows = csvRows(run.out);
    // The heading and 74 points.
    ASSERT_EQ(rows.size(), 75u);
    int flagged = 0;
    for (std::size_t row = 1; row < rows.size(); ++row) {
        const auto& r = rows[row];
        const double mhz = numberIn(r[0]);
        const bool forward = r[11] == "1";
        flagged += !forward;
        // The flag follows its two rules from the row's own figures.
        const double above = numberIn(r[8]) - numberIn(r[4]);
        // The angle from the maximum's azimuth and elevation to azimuth 0, elevation 0, which is
        // forward in these columns.
        const double off = nec::angleBetweenDeg(numberIn(r[9]), numberIn(r[10]), 0, 0);
        // Both rules must hold for a forward beam: a maximum 2 dB above the forward gain but 20
        // degrees away from it is flagged, and so is one 4 dB above at 10 degrees.
        EXPECT_EQ(forward, above <= 3 && off <= 15.05) << mhz << " MHz";
        EXPECT_GE(above, -0.01) << mhz << " MHz: the sphere holds the forward direction";
        // Below the first resonance the beam is forward; from 26 MHz on the element series has
        // left the forward lobe behind (the gain falls below 3 dBd there).
        if (mhz < 16.5) {
            EXPECT_TRUE(forward) << mhz << " MHz";
        }
        if (mhz > 26) {
            EXPECT_FALSE(forward) << mhz << " MHz";
        }
    }
    // Only a range is fixed for the count itself. What has to be exact is that the summary of the
    // second run gives the same count as the rows of the first.
    EXPECT_GE(flagged, 25);
    EXPECT_LE(flagged, 45);
    const ProgramRun text = runLpda(design);
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_THAT(text.out,
                HasSubstr("beam off forward " + std::to_string(flagged) + " of 74 points"));
    EXPECT_THAT(text.out, HasSubstr("worst F/B"));
    EXPECT_THAT(text.out, HasSubstr("(forward lobe)"));
    EXPECT_THAT(text.out, HasSubstr("no fine sweep: the plain grid of --points"));
}

TEST(Simulate, OverGroundTheHighLobesAreFlaggedWithTheGainAtTheLowAngle) {
    REQUIRE_NEC2C();
    TempDir folder;
    const std::vector<std::string> design{"simulate", "--lower", "14",       "--upper",  "30",
                                          "--factor", ".9",      "--guide",  "--points", "9",
                                          "--height", "15",      "--ground", "average"};
    auto csvArguments = design;
    csvArguments.push_back("--csv");
    const ProgramRun run = runLpda(csvArguments);
    ASSERT_EQ(run.status, 0) << run.err;
    const auto rows = csvRows(run.out);
    // The heading and nine points, 14 to 30 MHz in steps of 2.
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_EQ(rows[0][16], "first_lobe_deg");
    EXPECT_EQ(rows[0][17], "first_lobe_gain_dbi");
    EXPECT_EQ(rows[0][18], "high_lobe");
    int high = 0;
    for (std::size_t row = 1; row < rows.size(); ++row) {
        const double mhz = numberIn(rows[row][0]);
        const double firstLobe = numberIn(rows[row][16]);
        // The first lobe over ground is at asin(lambda / 4 h). With h = 15 m that is lambda / 60:
        // at 14 MHz the wavelength is 21.41 m, the ratio 0.357 and the angle 20.9 degrees.
        EXPECT_NEAR(firstLobe, std::asin(299.792458 / mhz / 60) * 180 / M_PI, 0.06);
        // From about 23 MHz up the forward maximum goes up, 36-61 degrees.
        const bool flagged = rows[row][18] == "1";
        // On this grid the points at 24, 26, 28 and 30 MHz are the flagged ones, so the count
        // reaches 4.
        EXPECT_EQ(flagged, mhz > 23) << mhz << " MHz, take-off " << rows[row][12];
        if (flagged) {
            // Ties the flag to the figures: a flagged row's take-off angle must lie more than 10
            // degrees above the first lobe in the same row.
            EXPECT_GT(numberIn(rows[row][12]), firstLobe + 10) << mhz << " MHz";
        }
        high += flagged ? 1 : 0;
    }
    // At 28 MHz the gain towards the horizon is far below the take-off's.
    EXPECT_LT(numberIn(rows[8][17]), numberIn(rows[8][4]) - 10);

    const ProgramRun text = runLpda(design);
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_THAT(text.out, HasSubstr("takeoff/deg  low/deg  low/dBi"));
    EXPECT_THAT(text.out, HasSubstr("high lobe"));
    // The number comes from the CSV rows above, so the two forms of output cannot drift apart
    // unnoticed.
    EXPECT_THAT(text.out, HasSubstr("high lobes     " + std::to_string(high) + " of 9 points: "));
}

TEST(Simulate, OverGroundGivesTheTakeOffAngleAndItsPicture) {
    REQUIRE_NEC2C();
    TempDir folder;
    const ProgramRun run =
        runLpda({"simulate", "--lower", "14", "--upper", "30", "--factor", ".9", "--guide",
                 "--points", "9", "--height", "12", "--ground", "average", "--csv"});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto rows = csvRows(run.out);
    // The heading and nine points, so row 1 is 14 MHz. Of its columns, 12 is the take-off angle, 4
    // the forward gain in dBi and 11 the flag of a forward beam.
    ASSERT_EQ(rows.size(), 10u);
    // 14 MHz, 12 m: a horizontal antenna's image puts the first lobe near asin(lambda / 4 h),
    // 26.5 degrees; real ground's losses take it a little lower.
    EXPECT_GE(numberIn(rows[1][12]), 18);
    EXPECT_LE(numberIn(rows[1][12]), 28);
    EXPECT_GT(numberIn(rows[1][4]), 12) << "the ground's reflection adds to the forward gain";
    EXPECT_EQ(rows[1][11], "1");
    EXPECT_THAT(run.err, HasSubstr("Sommerfeld-Norton"));

    // The same antenna again without --csv, since the headings and the line about the ground
    // looked for below belong to the text output.
    const ProgramRun plot =
        runLpda({"simulate", "--lower", "14", "--upper", "30", "--factor", ".9", "--guide",
                 "--points", "9", "--height", "12", "--ground", "average", "--plot", "hf.png"});
    ASSERT_EQ(plot.status, 0) << plot.err;
    EXPECT_THAT(plot.out, HasSubstr("takeoff/deg"));
    EXPECT_THAT(plot.out, HasSubstr("take-off angle"));
    EXPECT_THAT(plot.out, HasSubstr("boom 12 m over average ground: relative permittivity 13"));
    const PngSize size = pngSize(folder.path() / "hf.png");
    EXPECT_TRUE(size.read);
    EXPECT_EQ(size.width, static_cast<unsigned>(cli::plotWidth));
}

TEST(Simulate, PatternsAtTheFrequenciesAskedForArePrintedDrawnAndInTheJson) {
    REQUIRE_NEC2C();
    TempDir folder;
    // Three points from 14 to 30 MHz are 14, 22 and 30, so neither 14.2 nor 28.5 is one of the
    // sweep's. Their patterns have to be computed besides it.
    const std::vector<std::string> hf = {
        "simulate", "--lower",  "14",      "--upper",  "30", "--factor", ".9",       "--points",
        "3",        "--ground", "average", "--height", "12", "--at",     "14.2,28.5"};
    std::vector<std::string> text = hf;
    text.insert(text.end(), {"--plot", "at.png"});
    const ProgramRun printed = runLpda(text);
    ASSERT_EQ(printed.status, 0) << printed.err;
    EXPECT_THAT(printed.out, HasSubstr("pattern at 14.200 MHz: azimuth at elevation "));
    EXPECT_THAT(printed.out, HasSubstr("pattern at 28.500 MHz"));
    EXPECT_THAT(printed.out,
                HasSubstr("  vertical cut: elevation in degrees, forward and backward"));
    EXPECT_TRUE(pngSize(folder.path() / "at.png").read);

    std::vector<std::string> json = hf;
    json.push_back("--json");
    const ProgramRun run = runLpda(json);
    ASSERT_EQ(run.status, 0) << run.err;
    const auto document = nlohmann::json::parse(run.out);
    // The sweep stays as asked; the patterns come besides it.
    EXPECT_EQ(document["frequencies"].size(), 3u);
    // Asserted, because the first pattern is then taken by index.
    ASSERT_EQ(document["patterns"].size(), 2u);
    const auto& first = document["patterns"][0];
    EXPECT_DOUBLE_EQ(first["frequency_mhz"].get<double>(), 14.2);
    // 72 directions are a full turn in steps of 5 degrees; a finer grid is allowed.
    EXPECT_GE(first["azimuth"].size(), 72u) << "the azimuth cut, a full turn of the sphere's grid";
    // 0 to 90 degrees in steps of 1 are 91 directions, and two halves of the cut make 182.
    EXPECT_EQ(first["elevation"].size(), 182u) << "theta 0 to 90, forward and backward";
    EXPECT_EQ(document["design_file"]["ground"]["kind"], "average");
    EXPECT_EQ(document["summary"]["points"], 3);

    // Zero, a negative frequency, and a list whose second entry is no number. A good first entry
    // does not save the list: the whole command is refused with status 2 and prints nothing on
    // standard output.
    for (const char* refused : {"0", "-14", "14,x"}) {
        const ProgramRun bad = runLpda(
            {"simulate", "--lower", "14", "--upper", "30", "--factor", ".9", "--at", refused});
        EXPECT_EQ(bad.status, 2) << refused;
        EXPECT_EQ(bad.out, "") << refused;
    }
}

TEST(Simulate, ParallelRunsMergeToOneWholeRun) {
    REQUIRE_NEC2C();
    // Dual band, so the parts cross from one sweep, and one segmentation, into the other.
    const cli::Design design = bandDesign(144, 146, 0.95, "j");
    nec::ModelOptions options;
    // Seven points in each of the two bands make the 14 frequencies counted below.
    options.pointsPerBand = 7;
    const nec::Model model = nec::buildModel(design.parameters, design.result, options);
    const auto comments = cli::designComments(design);

    nec::PrivateFolder folder;
    const auto nec2c = *nec::findOnPath("nec2c");
    // One deck for each step of the segmentation (the bands have one each), in order.
    std::vector<nec::FrequencyResult> whole;
    const auto steps = nec::segmentedPieces(model, model.sweeps, 0);
    ASSERT_EQ(steps.size(), 2u);
    // Builds the reference: each step's deck is run alone from its first frequency to its last and
    // the results are appended in order. The order matters because the merged results are compared
    // with these by index.
    for (const auto& step : steps) {
        const auto part = nec::parseNecOutput(nec::runDeck(
            nec2c, folder.path(),
            nec::deckText(nec::segmentedFor(model, step.segmentedMHz), comments, step.sweeps),
            std::chrono::minutes(5)));
        whole.insert(whole.end(), part.begin(), part.end());
    }
    ASSERT_EQ(whole.size(), 14u);
    // 1 is no splitting beyond the steps themselves and 14 a run for each frequency. 3 and 5 do
    // not divide 14, so the parts come out uneven.
    for (const int parts : {1, 3, 5, 14}) {
        nec::RunSettings settings;
        settings.nec2c = nec2c;
        settings.parallelRuns = parts;
        int lastDone = 0;
        settings.progress = [&lastDone](int done, int total) {
            // Progress must not go backwards or pass the total, though several runs finish their
            // frequencies in no fixed order. lastDone starts at 0 again for each number of parts
            // and has to end at 14.
            EXPECT_GE(done, lastDone);
            EXPECT_LE(done, total);
            lastDone = done;
        };
        const auto merged = nec::simulate(model, comments, settings);
        ASSERT_EQ(merged.size(), whole.size()) << parts;
        EXPECT_EQ(lastDone, 14) << parts;
        for (std::size_t index = 0; index < whole.size(); ++index) {
            // The frequency may differ by a ten-thousandth, 0.0145 MHz at 145 MHz.
            EXPECT_NEAR(merged[index].frequencyMHz, whole[index].frequencyMHz,
                        whole[index].frequencyMHz * 1e-4)
                << parts << " parts, point " << index;
            // Exact equality is meant: how the sweep is split must not show in the resistance, the
            // reactance or any gain of the pattern.
            EXPECT_EQ(merged[index].rOhm, whole[index].rOhm) << parts << " parts, point " << index;
            EXPECT_EQ(merged[index].xOhm, whole[index].xOhm) << parts << " parts, point " << index;
            // Asserted so that the loop below cannot index past the end of a shorter pattern.
            ASSERT_EQ(merged[index].pattern.size(), whole[index].pattern.size());
            for (std::size_t point = 0; point < whole[index].pattern.size(); ++point) {
                EXPECT_EQ(merged[index].pattern[point].gainDbi,
                          whole[index].pattern[point].gainDbi);
            }
        }
    }
}

TEST(Simulate, ForwardAndBackAloneGiveTheSearchTheSameFigures) {
    REQUIRE_NEC2C();
    const cli::Design design = bandDesign(144, 146, 0.95, "n");
    nec::RunSettings settings;
    settings.nec2c = *nec::findOnPath("nec2c");
    for (const bool overGround : {false, true}) {
        // Made anew for each pass, so the second one adds the ground and the height to plain
        // defaults, and the first stays in free space.
        nec::ModelOptions options;
        options.pointsPerBand = 5;
        if (overGround) {
            options.ground = "average";
            options.heightM = 6;
        }
        const auto figures = [&](nec::PatternReach reach) {
            // The only thing that differs between the two simulations. The lambda holds options by
            // reference, so the ground chosen above goes into both.
            options.pattern = reach;
            const nec::Model model = nec::buildModel(design.parameters, design.result, options);
            return cli::performancesOf(nec::simulate(model, {}, settings), 50, overGround);
        };
        const auto whole = figures(nec::PatternReach::whole);
        const auto reduced = figures(nec::PatternReach::forwardAndBack);
        ASSERT_EQ(reduced.size(), whole.size());
        for (std::size_t index = 0; index < whole.size(); ++index) {
            const std::string where =
                (overGround ? "over ground, point " : "point ") + std::to_string(index);
            // Compared exactly: leaving out the other directions may save time but must not move a
            // figure that the search ranks designs by.
            EXPECT_EQ(reduced[index].swr, whole[index].swr) << where;
            EXPECT_EQ(reduced[index].gainDbi, whole[index].gainDbi) << where;
            EXPECT_EQ(reduced[index].frontToBackDb, whole[index].frontToBackDb) << where;
        }
    }
}

TEST(Simulate, MissingNec2cNamesTheDebianPackage) {
    TempDir folder;
    writeSampleDataSet(folder.path() / "INI.DAT");
    // A folder that does not exist is the whole PATH, so the test gives the same result on a
    // machine that has nec2c installed.
    const std::string path = (folder.path() / "nothing-here").string();
    const ProgramRun run = runLpda({"simulate", "ini"}, &path);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_THAT(run.err, HasSubstr("nec2c not found"));
    EXPECT_THAT(run.err, HasSubstr("Debian package nec2c"));
    // Everything else works without it.
    EXPECT_EQ(runLpda({"table", "ini"}, &path).status, 0);
    EXPECT_EQ(runLpda({"nec", "ini"}, &path).status, 0);
}

TEST(Simulate, FailingNec2cGivesItsLastOutputLine) {
    TempDir folder;
    writeSampleDataSet(folder.path() / "INI.DAT");
    // Like nec2c on a bad deck: the message is the output file's last line, no newline.
    const std::string path =
        fakeNec2c(folder.path(),
                  "printf 'DATA CARD ERROR\\nNO SEGMENT HAS AN ITAG OF 9' > \"$4\"\nexit 255\n");
    // The message has to be found although the last line has no newline at its end.
    const ProgramRun run = runLpda({"simulate", "ini"}, &path);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_THAT(run.err, HasSubstr("nec2c ended with status 255: NO SEGMENT HAS AN ITAG OF 9"));

    // Nothing in the output file: its own message on standard error stands in.
    const std::string quiet =
        fakeNec2c(folder.path(), "echo 'nec2c: cannot open input' >&2\nexit 1\n");
    // quiet is the same PATH text as before, but the script behind it has been replaced. Each run
    // in this test therefore has to come before the next call of fakeNec2c.
    const ProgramRun silent = runLpda({"simulate", "ini"}, &quiet);
    EXPECT_EQ(silent.status, 1);
    EXPECT_THAT(silent.err, HasSubstr("status 1: nec2c: cannot open input"));

    // Status 0 but no results is a failure too, not an empty table.
    const std::string empty = fakeNec2c(folder.path(), "printf 'RUN ABORTED' > \"$4\"\nexit 0\n");
    // The fake ends with status 0, so only the missing results can tell lpda that it failed; the
    // last line of the output file is still shown as the reason.
    const ProgramRun nothing = runLpda({"simulate", "ini", "--jobs", "2"}, &empty);
    EXPECT_EQ(nothing.status, 1);
    EXPECT_THAT(nothing.err, HasSubstr("RUN ABORTED"));
}

TEST(Simulate, Nec2cRefusalsNameTheirCauseShownSafely) {
    struct Case {
        const char* name;
        const char* script;
        std::vector<std::string> messages;
    };
    // For the first two, nec2c's own "nec2c: " and "- aborting" are gone and a cause or a remedy
    // is added. In the raw bytes case printf's octal 001, 033 and 377 have to appear as \x01, \x1b
    // and \xff, and its 200 zeros have to be cut short with dots. The empty script marks the case
    // that gets a missing interpreter further down.
    const Case cases[] = {
        {"its file name limit",
         "echo 'nec2c: Input file name too long - aborting' >&2\nexit 255\n",
         {"nec2c ended with status 255: Input file name too long (of the deck lpda wrote for "
          "it)"}},
        {"memory",
         "echo 'nec2c: A memory allocation request has failed - aborting' >&2\nexit 255\n",
         {"A memory allocation request has failed: nec2c ran out of memory; a model of 70 "
          "segments needs about 0.1 MiB in each of the 2 runs at once (fewer --jobs need less)"}},
        {"a signal", "kill -SEGV $$\n", {"nec2c was ended by signal 11 (SIGSEGV)"}},
        {"raw bytes",
         "printf 'DATA \\001\\033[2J\\377 %0200d' 0 > \"$4\"\nexit 255\n",
         {"status 255: DATA \\x01\\x1b[2J\\xff 0000", "0000...\n"}},
        {"no interpreter", "", {"cannot start ", "(exec): No such file or directory"}},
    };
    for (const Case& c : cases) {
        TempDir folder;
        writeSampleDataSet(folder.path() / "INI.DAT");
        std::string path = fakeNec2c(folder.path(), c.script);
        if (*c.script == '\0') {
            // The file exists and may be executed, but the shell named in its first line does not
            // exist. The system then answers "No such file or directory", and the message has to
            // tell that the start failed.
            writeText(folder.path() / "fakebin" / "nec2c", "#!/nonexistent/sh\n");
        }
        // Two jobs, because the memory message names "each of the 2 runs at once".
        const ProgramRun run = runLpda({"simulate", "ini", "--jobs", "2"}, &path);
        EXPECT_EQ(run.status, 1) << c.name;
        for (const auto& message : c.messages) {
            EXPECT_THAT(run.err, HasSubstr(message)) << c.name;
        }
        // Whatever nec2c printed, only newlines and printable ASCII may reach the terminal. The
        // test holds whether char is signed or not: 0xFF is either negative and below 0x20, or 255
        // and above 0x7F.
        for (const char byte : run.err) {
            EXPECT_TRUE(byte == '\n' || (byte >= 0x20 && byte < 0x7F))
                << c.name << ": byte " << int(static_cast<unsigned char>(byte)) << " in "
                << run.err;
        }
    }
}

TEST(Simulate, TimeLimitsAreNumbersOfSecondsAboveNothingAndBeyondTheClockNone) {
    TempDir folder;
    writeSampleDataSet(folder.path() / "INI.DAT");
    // This fake writes all its blocks without a pause, so the accepted limits end with a complete
    // run and status 0.
    const std::string path = fakeNec2cWritingBlocks(folder.path(), "0");
    struct Case {
        const char* value;
        int status;
        const char* message;
    };
    // A number too large for the clock counts as no limit. 1e10 seconds would be 1e19 nanoseconds,
    // more than the 9.2e18 that a signed 64-bit count holds, so converting it without a check
    // would overflow.
    const Case cases[] = {
        {"nan", 2, "--time-limit: must be a decimal number of seconds, not nan"},
        {"0", 2, "--time-limit: must be more than 0 seconds, not 0"},
        {"-1", 2, "--time-limit: must be more than 0 seconds, not -1"},
        {"-inf", 2, "more than 0 seconds"},
        {"0x90", 2, "must be a decimal number of seconds, not 0x90"},
        {"1e10", 0, ""},
        {"1e300", 0, ""},
        {"inf", 0, ""},
        {"30", 0, ""},
    };
    for (const Case& c : cases) {
        const ProgramRun run = runLpda({"simulate", "ini", "--time-limit", c.value}, &path);
        EXPECT_EQ(run.status, c.status) << c.value << ": " << run.err;
        // The accepted values have an empty message, which is found in any text, so for them only
        // the status and the length of the output count.
        EXPECT_THAT(run.err, HasSubstr(c.message)) << c.value;
        // A refusal is a line, not the range of a double in hundreds of digits.
        EXPECT_LT(run.err.size(), 120u) << c.value << ": " << run.err;
    }
}

TEST(Simulate, ARunThatKeepsFinishingFrequenciesIsNotStoppedOneThatFallsSilentIs) {
    TempDir folder;
    const cli::Design design = bandDesign(144, 146, 0.95, "n");
    nec::ModelOptions options;
    options.pointsPerBand = 8;
    const nec::Model model = nec::buildModel(design.parameters, design.result, options);
    nec::RunSettings settings;
    settings.parallelRuns = 2;
    settings.silenceLimit = std::chrono::milliseconds(1500);
    // Four frequencies a run, one every 0.5 s: longer in all than the silence limit, and each
    // gap a second short of it, so a loaded machine's late start of a sleep never stops it.
    fakeNec2cWritingBlocks(folder.path(), "0.5");
    // The direct path to the fake is used here and not PATH, so the text fakeNec2c returns is not
    // needed. The second script below goes to the same file, and the settings stay valid for it.
    settings.nec2c = folder.path() / "fakebin" / "nec2c";
    // All eight have to come back: 4 * 0.5 s = 2 s a run is over the 1.5 s limit in total, but the
    // limit starts again with each finished frequency.
    EXPECT_EQ(nec::simulate(model, {}, settings).size(), 8u);

    // One frequency, then nothing.
    fakeNec2c(folder.path(), std::string(writeBlock) + "exec sleep 600\n");
    // Written out and not left to EXPECT_THROW because the message is checked as well: it has to
    // name the run, the time and how far the run had come.
    try {
        nec::simulate(model, {}, settings);
        // Reached only when simulate returned and did not throw.
        ADD_FAILURE() << "a silent nec2c was not stopped";
    } catch (const nec::RunError& error) {
        EXPECT_THAT(error.what(), HasSubstr("nec2c finished no frequency for 1.5 s and was "
                                            "stopped (run 1 of 2 had done 1 of 4 frequencies)"));
    }
}

TEST(RunTime, EstimatesFollowTheMeasuredRunsAndTheSilenceLimitLeavesThemRoom) {
    // nec2c 1.3 on the development machine, seconds for one frequency.
    struct Measured {
        int segments;
        double seconds;
    };
    // From small to large models, because the time grows much faster than the number of segments:
    // 162 to 2324 is about 14 times the segments but 568 times the seconds.
    for (const Measured m : {Measured{162, 0.025}, Measured{225, 0.042}, Measured{654, 0.375},
                             Measured{790, 0.575}, Measured{1219, 2.56}, Measured{2324, 14.2}}) {
        const double estimate = nec::secondsPerFrequency(m.segments);
        // The estimate may be wrong by a factor of two either way: for 654 segments, measured at
        // 0.375 s, anything between 0.1875 and 0.75 s will do.
        EXPECT_GT(estimate, m.seconds / 2) << m.segments;
        EXPECT_LT(estimate, m.seconds * 2) << m.segments;
        // However the runs share the cores, a run that is progressing is never stopped.
        for (const int runs : {1, 4, 15, 64}) {
            // The limit has to grow when more runs than cores share the machine. 64 runs on 15
            // cores slow each one 4.27 times, so for 2324 segments it must exceed 10 * 14.2 *
            // 4.27, about 606 s, which the floor of ten minutes alone does not reach.
            const auto limit = nec::silenceLimitFor(m.segments, runs, 15);
            EXPECT_GE(limit, std::chrono::minutes(10));
            EXPECT_GT(std::chrono::duration<double>(limit).count(),
                      10 * m.seconds * std::max(1.0, runs / 15.0))
                << m.segments << " segments, " << runs << " runs";
        }
    }
    // The large run said up front: 50-450 MHz, .89, dual band on 4 of 15 cores.
    const cli::Design design = bandDesign(50, 450, 0.89, "j");
    const nec::Model model = nec::buildModel(design.parameters, design.result, {});
    EXPECT_THAT(cli::runTimeNote(model, 4, 15),
                HasSubstr("lpda: 2324 segments at 322 frequencies in 4 runs at once on 15 cores "
                          "take about "));
    EXPECT_THAT(cli::runTimeNote(model, 4, 15),
                HasSubstr(" minutes and 102 MB of memory a run (an estimate"));
    // One run uses one core, whatever the machine has.
    EXPECT_THAT(cli::runTimeNote(model, 1, 15),
                HasSubstr("at 322 frequencies in 1 run take about "));
    const cli::Design small = bandDesign(144, 146, 0.95, "n");
    // A small model gets no note at all, so short simulations print nothing about their time.
    EXPECT_EQ(cli::runTimeNote(nec::buildModel(small.parameters, small.result, {}), 4, 15), "");
}

TEST(RunTime, TheRunsAtOnceAreWhatTheMemoryAndTheOpenFilesHold) {
    // 8218 segments (1 to 180 MHz, .78): about 1.1 GB a run.
    EXPECT_NEAR(cli::runMemoryBytes(8218), 1.08e9, 0.02e9);
    struct Case {
        // asked is the number of --jobs, with 0 for none given, which means one run per core. The
        // open files set an upper limit of their own beside the memory.
        int asked;
        std::optional<double> availableBytes;
        int filesAllow;
        int runs;
        const char* note;  // empty: none
    };
    // With 16 GB and 1.08 GB a run, 14.8 runs fit and 14 are planned. With 0.5 GB not even one
    // fits, but the plan never falls below 1. Each reduction has to come with a note; a plan that
    // is not reduced has none.
    const Case cases[] = {
        {0, 64e9, 100000, 15, ""},  // one per core
        {4, 64e9, 100000, 4, ""},
        {0, 16e9, 100000, 14,
         "8218 segments take about 1.1 GB a nec2c run and 16.0 GB of memory is available: 14 "
         "runs at once instead of 15"},
        {0, 0.5e9, 100000, 1, "is available: 1 run at once instead of 15"},  // one runs anyway
        {0, std::nullopt, 100000, 15, ""},                                   // memory not known
        {340, 1e15, 160, 160,
         "the open files allowed to lpda (its limit raised as far as the system lets) hold 160 "
         "runs at once instead of 340"},
    };
    for (const Case& c : cases) {
        const cli::RunPlan plan = cli::planRuns(c.asked, 15, 8218, c.availableBytes, c.filesAllow);
        EXPECT_EQ(plan.runs, c.runs) << c.note;
        if (*c.note == '\0') {
            // The message after << is evaluated only when the expectation fails, that is when
            // there is a note, so front() is never called on an empty list.
            EXPECT_TRUE(plan.notes.empty()) << plan.notes.front();
        } else {
            // Exactly one note, and asserted because front() needs one to exist.
            ASSERT_EQ(plan.notes.size(), 1u) << c.note;
            EXPECT_THAT(plan.notes.front(), HasSubstr(c.note));
        }
    }
}

TEST(RunTime, TheOpenFilesLimitIsRaisedAndManyRunsAtOnceWork) {
    // The child lowers its soft limit to 256 open files and asks for 340 runs of two frequencies
    // each. That works only if lpda raises the limit again towards the hard one. The child's
    // standard error has to be empty, so not even a note about fewer runs may come.
    REQUIRE_NEC2C();
    TempDir folder;
    writeSampleDataSet(folder.path() / "INI.DAT");
    // In a child process: the lowered limit stays with the process that lowered it.
    EXPECT_EXIT(
        {
            rlimit limit{};
            getrlimit(RLIMIT_NOFILE, &limit);
            if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < 4096) {
                // Ends the child just as the passing case does, with status 0 and nothing on
                // standard error. A skip inside the child would not reach the test.
                std::exit(0);  // a system that allows no more than the usual limit
            }
            limit.rlim_cur = 256;
            setrlimit(RLIMIT_NOFILE, &limit);
            const ProgramRun run = runLpda({"simulate", "ini", "--jobs", "340", "--points", "680"});
            std::fprintf(stderr, "%s", run.err.c_str());
            std::exit(run.status);
        },
        ::testing::ExitedWithCode(0), "^$");
}

TEST(Simulate, HangingNec2cIsStoppedAtTheTimeLimit) {
    TempDir folder;
    writeSampleDataSet(folder.path() / "INI.DAT");
    // exec puts sleep in the shell's place under the same process number. Without it, stopping the
    // shell would leave the sleep running on its own.
    const std::string path = fakeNec2c(folder.path(), "exec sleep 60\n");
    const auto started = std::chrono::steady_clock::now();
    const ProgramRun run = runLpda({"simulate", "ini", "--time-limit", "0.5"}, &path);
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.err, HasSubstr("did not finish"));
    // Half of the fake's 60 seconds, so the run was ended by the limit and did not just wait for
    // the sleep to finish, with ample room for a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
}

TEST(Simulate, LeavesNoTemporaryFolderWhenStoppedOrFailed) {
    TempDir folder;
    writeSampleDataSet(folder.path() / "INI.DAT");
    const auto temporary = folder.path() / "tmp";
    std::filesystem::create_directories(temporary);
    setenv("TMPDIR", temporary.c_str(), 1);
    const std::string failing = fakeNec2c(folder.path(), "printf 'BAD DECK' > \"$4\"\nexit 255\n");
    // Three runs fail at about the same time; the folder they share has to be gone by the time
    // lpda returns.
    EXPECT_EQ(runLpda({"simulate", "ini", "--jobs", "3"}, &failing).status, 1);
    EXPECT_TRUE(std::filesystem::is_empty(temporary));
    unsetenv("TMPDIR");
}

TEST(Simulate, SignalsEndLpdaWithItsNec2cAndItsFolder) {
    TempDir folder;
    writeSampleDataSet(folder.path() / "INI.DAT");
    const auto temporary = folder.path() / "tmp";
    std::filesystem::create_directories(temporary);
    const auto pidFile = folder.path() / "nec2c.pid";
    // $$ is the shell's process number, and exec keeps it, so the file names the process that goes
    // on sleeping.
    const std::string hanging =
        fakeNec2c(folder.path(), "echo $$ > '" + pidFile.string() + "'\nexec sleep 600\n");
    // Both the usual ways to stop a program and signals that would otherwise end it without any
    // cleaning up.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM, SIGPIPE}) {
        const std::string name = sigabbrev_np(signal);
        // Without this, the next round would find the process number of the last nec2c and send
        // its signal before the new one has started.
        std::filesystem::remove(pidFile);
        setenv("TMPDIR", temporary.c_str(), 1);
        const ProgramRun run =
            runLpda({"simulate", "ini", "--jobs", "1"}, &hanging, [&](pid_t pid) {
                // The signal is sent only when nec2c is known to be running, so there is a process
                // to stop and a folder to remove. The assertion leaves only this lambda and not
                // the test.
                ASSERT_TRUE(waitForFile(pidFile)) << name;
                kill(pid, signal);
            });
        unsetenv("TMPDIR");
        // The shell's way to state an end by a signal: 130 for SIGINT, which is 2.
        EXPECT_EQ(run.status, 128 + signal) << name << ": " << run.err;
        // SIGPIPE says that no one reads the output any more, so lpda ends without a message.
        if (signal == SIGPIPE) {
            EXPECT_EQ(run.err, "") << name;
        } else {
            EXPECT_EQ(run.err, "lpda: interrupted (SIG" + name + ")\n") << name;
        }
        EXPECT_TRUE(std::filesystem::is_empty(temporary)) << name;
        if (std::filesystem::exists(pidFile)) {
            EXPECT_TRUE(processEnds(pidIn(pidFile))) << name << ": nec2c outlived lpda";
        }
    }
}

TEST(Simulate, AnInterruptWhileTheOutputsAreWrittenEndsTheWritingAndSaysWhatWasWritten) {
    TempDir folder;
    const auto write = [&folder](const std::string& name) {
        // The name is captured by copy because the parameter is gone when the inner lambda is
        // called. The folder outlives both lambdas, so a reference is enough.
        return [&folder, name] { writeText(folder.path() / name, "written\n"); };
    };
    // In a child process: the interrupt stays seen for the whole process.
    EXPECT_EXIT(
        std::exit(cli::runStoppable([&] {
            cli::writeOutput("", [] {});  // standard output: written, not a file
            cli::writeOutput("first.png", write("first.png"));
            // The signal does not end the process here. It is noted, and the next writeOutput must
            // stop before it writes, which gives the message the list of what was already done.
            // Standard output does not appear in that list because its name is empty.
            raise(SIGINT);  // the interrupt comes between two outputs
            cli::writeOutput("second.nec", write("second.nec"));
            cli::writeOutput("THIRD.DAT", write("THIRD.DAT"));
            return 0;
        })),
        ::testing::ExitedWithCode(128 + SIGINT),
        "^lpda: interrupted \\(SIGINT\\)\nlpda: written before the interrupt: first.png\n$");
    // The child leaves through std::exit, which destroys no local objects, so its copy of the
    // TempDir does not remove the folder and the parent can still look at the files.
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "first.png"));
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "second.nec"));
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "THIRD.DAT"));
}

TEST(Simulate, Nec2cDiesWithLpdaWhateverEndsIt) {
    TempDir folder;
    writeSampleDataSet(folder.path() / "INI.DAT");
    const auto pidFile = folder.path() / "nec2c.pid";
    const std::string hanging =
        fakeNec2c(folder.path(), "echo $$ > '" + pidFile.string() + "'\nexec sleep 600\n");
    // Its folder stays behind: nothing runs after SIGKILL.
    const auto temporary = folder.path() / "tmp";
    std::filesystem::create_directories(temporary);
    // Keeps the folder that lpda cannot remove inside the test's own folder, away from the
    // system's one.
    setenv("TMPDIR", temporary.c_str(), 1);
    const ProgramRun run = runLpda({"simulate", "ini", "--jobs", "1"}, &hanging, [&](pid_t pid) {
        ASSERT_TRUE(waitForFile(pidFile));
        // SIGKILL cannot be caught, so lpda gets no chance to stop nec2c itself. Its end has to be
        // arranged beforehand, when nec2c is started.
        kill(pid, SIGKILL);
    });
    unsetenv("TMPDIR");
    // -1 is what runLpda gives for a program ended by a signal, as against the 128 + signal that
    // lpda returns when it handles one.
    EXPECT_EQ(run.status, -1);
    ASSERT_TRUE(std::filesystem::exists(pidFile));
    const pid_t nec2c = pidIn(pidFile);
    const bool ended = processEnds(nec2c);
    EXPECT_TRUE(ended) << "nec2c outlived lpda";
    // When the expectation has failed, the sleep is ended here so that the test leaves no process
    // behind for ten minutes.
    if (!ended) {
        kill(nec2c, SIGKILL);
    }
}

TEST(Simulate, AClosedOutputPipeEndsLpdaQuietly) {
    TempDir folder;
    writeSampleDataSet(folder.path() / "INI.DAT");
    const auto temporary = folder.path() / "tmp";
    std::filesystem::create_directories(temporary);
    const std::string path = fakeNec2cWritingBlocks(folder.path(), "0");
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    // The reading end is closed before lpda starts, so its first write to the pipe already finds
    // no reader, without any race.
    close(pipeEnds[0]);
    setenv("TMPDIR", temporary.c_str(), 1);
    const ProgramRun run = runLpda({"simulate", "ini"}, &path, {}, pipeEnds[1]);
    unsetenv("TMPDIR");
    close(pipeEnds[1]);
    // Either end will do: lpda handles the signal and returns 141, or the signal itself ends it
    // and the status is -1. In both cases there must be no message and no folder left.
    EXPECT_TRUE(run.status == 128 + SIGPIPE || run.status == -1) << run.status;
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(std::filesystem::is_empty(temporary));
}

TEST(Plot, WritesAPngOfTheStatedSize) {
    TempDir folder;
    cli::PlotData data;
    data.title = "test";
    data.estimateDbd = 9.52;
    for (int point = 0; point < 5; ++point) {
        nec::Performance performance;
        performance.frequencyMHz = 144 + 0.5 * point;
        performance.gainDbd = 8 + 0.1 * point;
        performance.swr = 1.5;
        data.performances.push_back(performance);
        // Runs in step with performances: one entry for each point, the number of the sweep it
        // belongs to.
        data.sweepOfPoint.push_back(0);
    }
    data.performances[1].beamForward = false;  // a flagged point marked on every curve
    data.patternMHz = 145;
    // One value a degree with both 0 and 360, 361 in all, so the curve needs no closing piece.
    for (int phi = 0; phi <= 360; ++phi) {
        data.pattern.push_back({double(phi), 10 * std::cos(phi * M_PI / 360)});
    }
    cli::writePlot(folder.path() / "plot.png", data);
    const PngSize size = pngSize(folder.path() / "plot.png");
    EXPECT_TRUE(size.read);
    EXPECT_EQ(size.width, static_cast<unsigned>(cli::plotWidth));
    EXPECT_EQ(size.height, static_cast<unsigned>(cli::plotHeight));
    // writePlot does not create a missing folder; it reports the failure by its own kind of
    // exception.
    EXPECT_THROW(cli::writePlot(folder.path() / "missing" / "plot.png", data), cli::PlotError);
    // Over ground the vertical cut stands beside the azimuth cut, the same size of picture.
    data.overGround = true;
    data.groundText = "average ground, boom 12 m high";
    for (int theta = 0; theta <= 90; ++theta) {
        // Azimuth 0 is the forward half of the cut and 180 the backward one. The forward gain
        // peaks at theta 65, which is 90 - 65 = 25 degrees above the horizon, the take-off angle
        // given to a point below.
        data.elevationCut.push_back({0, 12 - std::fabs(theta - 65) / 5, double(theta)});
        data.elevationCut.push_back({180, -3 - std::fabs(theta - 65) / 5, double(theta)});
    }
    data.performances[2].takeoffDeg = 25;
    cli::writePlot(folder.path() / "ground.png", data);
    EXPECT_EQ(pngSize(folder.path() / "ground.png").width, static_cast<unsigned>(cli::plotWidth));
}

/// Which texts of a picture are cut by their clip or cover another one: none should be.
std::vector<std::string> textFaults(const std::vector<cli::PlotTextBox>& texts) {
    std::vector<std::string> faults;
    // Boxes may pass their clip by up to half a unit before it counts as a cut.
    constexpr double slack = 0.5;
    for (std::size_t index = 0; index < texts.size(); ++index) {
        const auto& a = texts[index];
        if (a.text.empty()) {
            continue;
        }
        if (a.left < a.clipLeft - slack || a.top < a.clipTop - slack ||
            a.right > a.clipRight + slack || a.bottom > a.clipBottom + slack) {
            faults.push_back("\"" + a.text + "\" is cut by its clip");
        }
        // Starting after the current text looks at each pair once, so a fault is not reported
        // twice, and no text is compared with itself.
        for (std::size_t other = index + 1; other < texts.size(); ++other) {
            const auto& b = texts[other];
            // Two boxes overlap only if they do so in both directions. Edges that just touch are
            // no fault: 0 to 10 and 10 to 20 pass, 0 to 10 and 9 to 20 do not.
            if (!b.text.empty() && a.left < b.right && b.left < a.right && a.top < b.bottom &&
                b.top < a.bottom) {
                faults.push_back("\"" + a.text + "\" covers \"" + b.text + "\"");
            }
        }
    }
    return faults;
}

/// Three bands apart, their ends close together on the Smith chart, over ground.
cli::PlotData threeBands() {
    cli::PlotData data;
    data.title = "three bands";
    data.estimateDbd = 8.05;
    data.overGround = true;
    data.groundText = "average ground, boom 15 m high";
    const double bands[][2] = {{14, 14.35}, {21, 21.45}, {28, 29.7}};
    for (int band = 0; band < 3; ++band) {
        for (int point = 0; point < 11; ++point) {
            nec::Performance p;
            // Eleven points with the band's edges included: point 0 is the lower edge and point 10
            // the upper, 14 + 0.35 * 10 / 10 = 14.35 for the first band.
            p.frequencyMHz = bands[band][0] + (bands[band][1] - bands[band][0]) * point / 10;
            p.gainDbd = 9 + 0.1 * point;
            p.maxGainDbi = p.gainDbd + 2.2;
            p.overGround = true;
            p.takeoffDeg = 13;
            // Every band starts near 58 - j8 ohm and ends near 66 + j4 ohm.
            p.rOhm = 58 + 0.8 * point + band;
            p.xOhm = -8 + 1.2 * point + band;
            p.swr = 1.3 + 0.05 * point;
            data.performances.push_back(p);
            // Tells the plot which band the point belongs to, so that the three can be drawn and
            // titled apart.
            data.sweepOfPoint.push_back(band);
        }
    }
    data.patternMHz = 21.45;
    for (int phi = 0; phi <= 360; ++phi) {
        data.pattern.push_back({double(phi), 10 * std::cos(phi * M_PI / 360)});
    }
    for (int theta = 0; theta <= 90; ++theta) {
        data.elevationCut.push_back({0, 12 - std::fabs(theta - 75) / 5, double(theta)});
        data.elevationCut.push_back({180, -3 - std::fabs(theta - 75) / 5, double(theta)});
    }
    return data;
}

TEST(Plot, NoTextIsCutOrCoversAnother) {
    const auto texts = cli::plotTexts(threeBands());
    EXPECT_THAT(textFaults(texts), ::testing::IsEmpty());
    // The note of the first gain chart stays within the chart, as its level's label does.
    const auto level = std::find_if(texts.begin(), texts.end(), [](const auto& t) {
        return t.text.starts_with("lpdacalc's table");
    });
    ASSERT_NE(level, texts.end());
    for (const auto& t : texts) {
        if (t.text.starts_with("blue: ") || t.text.starts_with("orange: ")) {
            EXPECT_LE(t.right, level->clipRight) << t.text;
        }
    }
    // One precision for every band's title.
    std::vector<std::string> titles;
    for (const auto& t : texts) {
        // Picks out the titles of the bands: they end in " MHz", hold a hyphen and have no space
        // before that last one. "14.00-14.35 MHz" has 15 characters and its first space at 11,
        // which is 15 - 4.
        if (t.text.ends_with(" MHz") && t.text.find('-') != std::string::npos &&
            t.text.find(' ') == t.text.size() - 4) {
            titles.push_back(t.text);
        }
    }
    // Other texts may have the same form, so a superset is enough. The last check refuses the
    // title that rounding 28 to 29.7 to whole MHz would give.
    EXPECT_THAT(titles,
                ::testing::IsSupersetOf({"14.00-14.35 MHz", "21.00-21.45 MHz", "28.00-29.70 MHz"}));
    EXPECT_THAT(titles, ::testing::Not(::testing::Contains("28-30 MHz")));
}

TEST(SearchMap, NoTextIsCutOrCoversAnother) {
    cli::MapData data;
    data.title = "lpda optimise 14 - 29.7 MHz: carrel series, goal met, worst gain 10.80 dBi";
    data.fieldNote = "the field: the carrel designs the search evaluated";
    data.tau = {0.8, 0.97};
    data.sigma = {0.05, 0.19};
    // A grid of 5 by 5 points over the two ranges above, corners included. i > 1 leaves 15 of the
    // 25 feasible, so both kinds are in the picture.
    for (int i = 0; i <= 4; ++i) {
        for (int j = 0; j <= 4; ++j) {
            cli::MapPoint point;
            point.tau = 0.8 + 0.17 * i / 4;
            point.sigma = 0.05 + 0.14 * j / 4;
            point.built = true;
            point.feasible = i > 1;
            point.worstGainDbi = 6 + 2 * i + 0.2 * j;
            data.field.push_back(point);
            data.grid.push_back(point);
        }
    }
    // Index 17 is i = 3, j = 2, as 3 * 5 + 2: tau 0.9275, sigma 0.12, worst gain 12.4 dBi. It is a
    // feasible point well inside the field.
    data.winner = data.field[17];
    for (int point = 0; point < 30; ++point) {
        nec::Performance p;
        // 30 points with both ends of 14 to 29.7 MHz included, hence the division by 29.
        p.frequencyMHz = 14 + 15.7 * point / 29;
        p.gainDbi = 11 + 0.04 * point;
        p.swr = 1.4 + 0.02 * point;
        data.winnerSweep.push_back(p);
    }
    const auto texts = cli::searchMapTexts(data);
    EXPECT_THAT(textFaults(texts), ::testing::IsEmpty());
    for (const auto& t : texts) {
        EXPECT_LE(t.right, cli::mapWidth) << t.text;
    }
}

}  // namespace
}  // namespace lpda::testing
