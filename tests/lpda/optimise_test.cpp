// lpda optimise with the real nec2c on a small design, what it writes, and its refusals.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "dataset/data_set_file.h"
#include "design/design.h"
#include "nec/nec_runner.h"
#include "tests/lpda/lpda_program.h"
#include "tests/support/temp_dir.h"

namespace lpda::testing {
namespace {

using ::testing::HasSubstr;

// GTEST_SKIP returns from the function it stands in, so this has to be used directly in a test's
// body. Inside a helper it would leave only the helper, and the test would run on without nec2c.
#define REQUIRE_NEC2C()                                                  \
    if (!nec::findOnPath("nec2c")) {                                     \
        GTEST_SKIP() << "nec2c is not installed (Debian package nec2c)"; \
    }

// A quick search of 2 m: a small grid and one short local search per series.
const std::vector<std::string> quick = {"--lower", "144",      "--upper", "146",           "--grid",
                                        "3",       "--starts", "1",       "--evaluations", "12"};

// The subcommand goes first, then the quick options, then those of the test. Tests that need
// another grid, band or number of starts spell out a whole list of their own, so that no option is
// given twice.
std::vector<std::string> quickWith(std::vector<std::string> more) {
    std::vector<std::string> arguments = {"optimise"};
    arguments.insert(arguments.end(), quick.begin(), quick.end());
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
}

// One run is asked for all its outputs at once, and each is then checked against the same winner:
// the JSON report, the saved data set, the NEC deck and the plot. The data set is recomputed here,
// which gives the element count the deck is checked with.
TEST(Optimise, SmallDesignMeetsItsGoalAndIsSavedForLpdacalc) {
    REQUIRE_NEC2C();
    // Outputs are named relative to the working directory but read back through folder.path() as
    // well, so the test counts on both being the same place while this object lives.
    TempDir folder;
    const ProgramRun run = runLpda(quickWith({"--series", "classic", "--json", "--save", "best",
                                              "--deck", "best.nec", "--plot", "map.png"}));
    // A hard stop, because the output is parsed next and the parser throws on text that is no
    // JSON. Status 0 also means that the goal was met; a missed one ends with 3.
    ASSERT_EQ(run.status, 0) << run.err;
    const auto document = nlohmann::json::parse(run.out);
    EXPECT_TRUE(document["goal_met"].get<bool>());
    const auto& fine = document["winner"]["fine_figures"];
    // The command line gives neither --max-swr nor --min-fb, so the 2.0 here and the 15 dB below
    // have to hold without being asked for.
    EXPECT_LE(fine["max_swr"].get<double>(), 2.0);
    EXPECT_GE(fine["min_front_to_back_db"].get<double>(), 15.0);
    // The fine sweep: at most 0.2 % of the centre apart, and the figures are its own.
    const auto& sweep = document["fine_sweep"];
    // Two points are needed before sweep[0] and sweep[1] can be read below.
    ASSERT_GE(sweep.size(), 2u);
    // For the band's centre of 145 MHz the widest step is 0.002 * 145 = 0.29 MHz, so a 2 MHz band
    // takes at least 7 steps. Only the first gap is measured; the 1e-9 absorbs the rounding of the
    // subtraction.
    EXPECT_LE(sweep[1]["frequency_mhz"].get<double>() - sweep[0]["frequency_mhz"].get<double>(),
              0.002 * 145 + 1e-9);
    // The worst SWR is worked out again from the printed points. Had the figure come from the
    // coarser search frequencies instead, it could differ from this maximum.
    double highestSwr = 0;
    for (const auto& point : sweep) {
        highestSwr = std::max(highestSwr, point["swr"].get<double>());
    }
    EXPECT_DOUBLE_EQ(highestSwr, fine["max_swr"].get<double>());
    // A grid of 3 over tau and sigma is 3 x 3 = 9 designs, and the one local search may add up to
    // 12, so 21 is the ceiling and not the expected count.
    EXPECT_LE(document["search"]["evaluations"].get<int>(), 9 + 12);

    // The data set lpdacalc loads computes into the very table that optimise printed.
    DesignParameters parameters;
    readDataSet("BEST.dat", parameters);
    // Reading and computing are separate steps, and the factor to compute with is set by hand
    // between them. The table then follows from the spacing factor that was saved, not from a
    // guide value.
    parameters.effectiveSpacingFactor = parameters.spacingFactor;
    DesignResult result;
    // Both checks stop the test on failure, since the element count and the arrays of the result
    // are used from here on.
    ASSERT_EQ(computeDesign(parameters, result), ArithmeticFault::none);
    ASSERT_TRUE(result.calculable);
    const auto& elements = document["design"]["elements"];
    // The counts must agree before the loop, which indexes the JSON array by the recomputed count.
    // The cast keeps the comparison between signed numbers.
    ASSERT_EQ(static_cast<int>(elements.size()), result.elementCount);
    for (int index = 0; index < result.elementCount; ++index) {
        // The JSON numbers are read as float to match the recomputed arrays, and the comparison
        // allows for the last few bits. What the report calls a half length is the value held in
        // elementLengthsCm.
        EXPECT_FLOAT_EQ(elements[index]["half_length_cm"].get<float>(),
                        result.elementLengthsCm[index]);
        // Spacings lie between neighbours, so n elements have n - 1 of them and the last element
        // is compared by length alone.
        if (index + 1 < result.elementCount) {
            EXPECT_FLOAT_EQ(elements[index]["spacing_cm"].get<float>(), result.spacingsCm[index]);
        }
    }
    EXPECT_EQ(parameters.dualBand, "n");
    // The deck is the winner's: one wire per element and the stub's dummy wire.
    const std::string deck = fileText(folder.path() / "best.nec");
    // The newline in the search text counts a GW only at the start of a line, so the same letters
    // within a comment card do not add a wire. Searching on from at + 1 keeps the loop from
    // finding the same card again.
    int wires = 0;
    for (std::size_t at = deck.find("\nGW "); at != std::string::npos;
         at = deck.find("\nGW ", at + 1)) {
        ++wires;
    }
    EXPECT_EQ(wires, result.elementCount + 1);
    // The map: a PNG of the map's size (width and height big-endian at bytes 16 and 20).
    const std::string png = fileText(folder.path() / "map.png");
    // The height is the last field read, four bytes from offset 20, so at least 24 bytes must be
    // there.
    ASSERT_GE(png.size(), 24u);
    // Byte 0 of a PNG signature is no ASCII character; the three letters follow it.
    EXPECT_EQ(png.substr(1, 3), "PNG");
    // Each byte is made unsigned before it is shifted, because plain char may be signed. The
    // height 760 is stored as 00 00 02 F8: 2 * 256 + 248 = 760, while a signed F8 would count as
    // -8 and spoil the whole value.
    const auto at = [&png](std::size_t offset) {
        return (static_cast<unsigned char>(png[offset]) << 24) |
               (static_cast<unsigned char>(png[offset + 1]) << 16) |
               (static_cast<unsigned char>(png[offset + 2]) << 8) |
               static_cast<unsigned char>(png[offset + 3]);
    };
    EXPECT_EQ(at(16), 1300u);
    EXPECT_EQ(at(20), 760u);
}

// No nec2c is needed here, as the refusal has to come before any search; the test therefore runs
// on every machine.
TEST(Optimise, ACarrelWinnerIsNeverSavedAsLpdacalcs) {
    TempDir folder;
    // --series carrel: a carrel winner is known before the search, and refused before it.
    const std::string nowhere = (folder.path() / "nothing-here").string();
    // The search path given leads nowhere. Had the program gone on to look for nec2c, it would
    // have ended with status 1, so the 2 below also proves the order of the checks.
    const ProgramRun run = runLpda(quickWith({"--series", "carrel", "--save", "best"}), &nowhere);
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_THAT(run.err, HasSubstr("--save: a carrel design is no data set lpdacalc can compute"));
    // The set name best becomes the file name BEST.DAT, so that is the name to look for.
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "BEST.DAT"));
}

TEST(Optimise, TheDeckReplacesALinkInsteadOfWritingThroughIt) {
    REQUIRE_NEC2C();
    TempDir folder;
    writeText(folder.path() / "precious.txt", "keep me\n");
    // The link's target is relative and resolves within the folder. Opening best.nec for writing
    // in the plain way would follow it and overwrite precious.txt.
    std::filesystem::create_symlink("precious.txt", folder.path() / "best.nec");
    const ProgramRun run = runLpda(quickWith({"--series", "classic", "--deck", "best.nec"}));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(fileText(folder.path() / "precious.txt"), "keep me\n");
    // is_symlink looks at the directory entry itself, not at what it points to, so this tells a
    // real file from a link that still works.
    EXPECT_FALSE(std::filesystem::is_symlink(folder.path() / "best.nec"));
    // EN is the card that ends a NEC deck, so finding it shows that the deck was written to its
    // end.
    EXPECT_THAT(fileText(folder.path() / "best.nec"), HasSubstr("\nEN"));
}

// The line's wording depends on what was left to search, so each case pins down one form of it,
// singular and plural included.
TEST(Optimise, TheSearchLineSaysWhatWasSearched) {
    REQUIRE_NEC2C();
    TempDir folder;
    struct Case {
        std::vector<std::string> arguments;
        const char* line;
    };
    // With tau, sigma and the feeder each held to one value there is a single design. With a grid
    // of 2 and no starts there are 2 x 2 = 4 designs and nothing after them.
    const Case cases[] = {
        {{"--tau", ".95", "--sigma", ".18", "--feeder-ohm", "60"},
         "  search      1 design evaluated (every variable fixed: nothing to search), 0 repeats "
         "answered from the cache; 1 frequency each\n"},
        {{"--grid", "2", "--starts", "0"},
         "  search      4 designs evaluated (a grid of 2 x 2 over tau x sigma per series; no "
         "local search with --starts 0), 0 repeats answered from the cache; 1 frequency each\n"},
    };
    for (const Case& c : cases) {
        // A single search point gives the "1 frequency each" that both expected lines end with.
        std::vector<std::string> arguments = {"optimise", "--lower",  "144",     "--upper",
                                              "146",      "--series", "classic", "--search-points",
                                              "1"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const ProgramRun run = runLpda(arguments);
        // The designs here may well miss the goal, which is status 3 and still prints the report.
        // Only status 1 is ruled out; a usage error would show up as the missing line below.
        EXPECT_NE(run.status, 1) << run.err;
        EXPECT_THAT(run.out, HasSubstr(c.line));
    }
}

TEST(Optimise, OverGroundTheGoalIsTheGainAtTheTakeOffAngleWithinItsLimit) {
    REQUIRE_NEC2C();
    TempDir folder;
    // Both runs differ in the take-off limit alone and name the same w.lpda for the design, so
    // what the first one saved is read before the second one starts.
    const auto run = [](const char* limit) {
        return runLpda(quickWith({"--series", "classic", "--ground", "average", "--height", "5",
                                  "--max-takeoff", limit, "--json", "--save-design", "w.lpda"}));
    };
    const ProgramRun held = run("25");
    ASSERT_EQ(held.status, 0) << held.err;
    const auto document = nlohmann::json::parse(held.out);
    EXPECT_THAT(document["goal"]["text"].get<std::string>(),
                HasSubstr("gain at the take-off angle"));
    EXPECT_LE(document["winner"]["fine_figures"]["highest_takeoff_deg"].get<double>(), 25);
    // The limit and the ground have to be in the saved file, because the next run names neither on
    // its command line and still has to search under them.
    EXPECT_THAT(fileText("w.lpda"), HasSubstr("\"max_takeoff_deg\": 25"));
    EXPECT_THAT(fileText("w.lpda"), HasSubstr("\"kind\": \"average\""));
    // Searched again from the file, the report names its gain as what it is, and the winner's
    // title names the file.
    const ProgramRun again = runLpda({"optimise", "w.lpda", "--series", "classic", "--grid", "3",
                                      "--starts", "1", "--evaluations", "12"});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_THAT(again.out, HasSubstr("fine sweep  worst gain at the take-off angle "));
    // Over ground the gain is taken at the take-off angle, so the free-space wording must not
    // appear anywhere in the report.
    EXPECT_THAT(again.out, ::testing::Not(HasSubstr("forward gain")));
    EXPECT_THAT(again.out, HasSubstr("Single-band LPDA (w.lpda) 144 - 146 MHz"));
    // No LPDA 5 m over ground radiates at 1 degree: the limit breaks, the closest is printed.
    const ProgramRun missed = run("1");
    EXPECT_EQ(missed.status, 3) << missed.err;
    // dump() turns the entry into text whatever its JSON type, so the check does not depend on how
    // the limits are laid out.
    EXPECT_THAT(nlohmann::json::parse(missed.out)["winner"]["binding"].dump(),
                HasSubstr("take-off broken"));
}

TEST(Optimise, ADesignFilesFeedImpedanceIsTheSwrsReferenceAsInSimulate) {
    REQUIRE_NEC2C();
    TempDir folder;
    // The stream is a temporary that is destroyed at the end of this statement, which flushes and
    // closes the file before the program reads it.
    std::ofstream("balun.lpda") << R"({"lpda": 1, "bands": [{"lower_mhz": 144, "upper_mhz": 146}],
                                        "feed": {"impedance_ohm": 200}})";
    // No --z0 is given, so the 200 ohm in the goal's text can come only from the file.
    const ProgramRun run = runLpda({"optimise", "balun.lpda", "--series", "classic", "--grid", "3",
                                    "--starts", "1", "--evaluations", "12", "--json"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(nlohmann::json::parse(run.out)["goal"]["text"].get<std::string>(),
                HasSubstr("against 200.0 ohm"));
}

// A front-to-back ratio of 80 dB is set far out of reach, and the search is kept to the 2 x 2 grid
// because only the ending matters. Missing the goal is no error: the report goes to standard
// output as usual, with the closest design in it.
TEST(Optimise, UnreachableGoalEndsWithThreeAndTheClosest) {
    REQUIRE_NEC2C();
    TempDir folder;
    const ProgramRun run = runLpda({"optimise", "--lower", "144", "--upper", "146", "--series",
                                    "classic", "--grid", "2", "--starts", "0", "--min-fb", "80"});
    EXPECT_EQ(run.status, 3) << run.err;
    EXPECT_THAT(run.out, HasSubstr("no design in reach meets the constraints; the closest:"));
    EXPECT_THAT(run.out, HasSubstr("F/B broken"));
    EXPECT_THAT(run.out, HasSubstr("element      half length"));  // its cut list
}

// Status 2 stands for a command line that makes no sense, status 1 for a sound one that meets a
// missing data set, a file that cannot be written or no nec2c.
TEST(Optimise, RefusalsAndTheirStatuses) {
    TempDir folder;
    struct Refusal {
        std::vector<std::string> arguments;
        int status;
        const char* message;
    };
    // With no nec2c to be found, a check that came too late would give the message about nec2c
    // instead of its own.
    const std::string nowhere = (folder.path() / "nothing-here").string();
    writeSampleDataSet(folder.path() / "INI.DAT");
    // Each message is only a part of what is printed. Outputs are compared as files and not as
    // text, so d.nec and ./d.nec clash, and --save best clashes with --deck BEST.DAT because best
    // is stored under that name.
    const Refusal refusals[] = {
        {quickWith({"--tau", ".95:.85"}), 2, "inverted"},
        {quickWith({"--sigma", ".1:.25"}), 2, "at most 0.19"},
        {quickWith({"--tau", "x"}), 2, "not a number"},
        {quickWith({"--series", "yagi"}), 2, "yagi"},
        {{"optimise", "--series", "carrel"}, 2, "give a data set NAME or --lower and --upper"},
        {{"optimise", "--lower", "30", "--upper", "14"}, 2, "below the upper one"},
        {{"optimise", "--band", "14:14.35", "--band", "14.3:15"}, 2, "overlap"},
        {quickWith({"--ground", "average"}), 2, "--ground average needs the boom's --height"},
        {quickWith({"--height", "10"}), 2, "--height needs a --ground other than free"},
        {quickWith({"--max-takeoff", "30"}), 2, "--max-takeoff needs a --ground other than free"},
        {{"optimise", "nosuchset"}, 1, "no such data set"},
        {{"optimise", "ini", "--band", "150:151"},
         2,
         "the band 150 - 151 MHz lies outside the design's 144 - 146 MHz"},
        // Files that cannot be written are said before the search, not after it.
        {quickWith({"--deck", "no-folder/best.nec"}), 1, "cannot write no-folder/best.nec"},
        {quickWith({"--plot", "no-folder/map.png"}), 1, "cannot write no-folder/map.png"},
        {quickWith({"--plot", ""}), 2, "--plot"},
        // Every limit a finite number, refused as a usage error; numbers said shortly.
        {quickWith({"--min-fb", "nan"}), 2, "--min-fb: \"nan\" is no decimal number"},
        {quickWith({"--max-boom", "nan"}), 2, "--max-boom: \"nan\" is no decimal number"},
        {quickWith({"--max-boom", "inf"}), 2, "--max-boom: \"inf\" is no decimal number"},
        {quickWith({"--max-swr", "nan"}), 2, "--max-swr: \"nan\" is no decimal number"},
        {quickWith({"--z0", "nan"}), 2, "--z0: \"nan\" is no decimal number"},
        {quickWith({"--z0", "0.5"}), 2, "--z0: the SWR's reference impedance lies between 1"},
        {quickWith({"--diameter", "nan"}), 2, "--diameter: \"nan\" is no decimal number"},
        {{"optimise", "--lower", "nan", "--upper", "146"}, 2, "--lower: \"nan\" is no decimal"},
        {quickWith({"--max-boom", "0"}), 2, "--max-boom: must be above 0, not \"0\"\n"},
        {quickWith({"--max-swr", "0.5"}), 2, "--max-swr must be at least 1"},
        {quickWith({"--tau", "1e308"}), 2, "tau 1e+308:1e+308: the series allows at most 0.989\n"},
        {quickWith({"--tau", ".8:"}), 2, "--tau \".8:\": a bound is missing (VALUE or MIN:MAX)"},
        {quickWith({"--feeder-ohm", "1e-9"}), 2,
         "feeder 1e-09:1e-09: the lower bound must be at least 1\n"},
        {quickWith({"--stub-cm", "0.01:20"}), 2, "stub 0.01:20: the lower bound must be at least"},
        // --save names: checked as every data set name is, before the search.
        {quickWith({"--save", ""}), 2, "--save: the data set name \"\" is empty"},
        {quickWith({"--save", "sets/"}), 2, "\"sets/\" names a folder, no file in it"},
        {quickWith({"--save", "/"}), 2, "\"/\" names a folder, no file in it"},
        {quickWith({"--save", "."}), 2, "\".\" names a folder, no file"},
        {quickWith({"--save", "a*"}), 2, "a data set name holds no \"*\""},
        {quickWith({"--save", "no-folder/best"}), 1, "cannot write no-folder/BEST.DAT"},
        // No output over an input or another output.
        {{"optimise", "ini", "--save", "ini"}, 2, "--save INI.DAT is the file NAME INI.DAT reads"},
        {quickWith({"--deck", "BEST.DAT", "--save", "best"}), 2,
         "--save BEST.DAT is the file of --deck BEST.DAT"},
        {quickWith({"--deck", "d.nec", "--plot", "./d.nec"}), 2,
         "--plot ./d.nec is the file of --deck d.nec"},
    };
    writeSampleDataSet(folder.path() / "INI.DAT");
    for (const auto& refusal : refusals) {
        // The expected message is added to any failure in this round, which tells the cases of the
        // table apart.
        SCOPED_TRACE(refusal.message);
        const ProgramRun run = runLpda(refusal.arguments, &nowhere);
        EXPECT_EQ(run.status, refusal.status) << run.err;
        EXPECT_THAT(run.err, HasSubstr(refusal.message));
    }
    // The counterpart to the table: with nothing to refuse, the same search path does lead to the
    // message about nec2c, so the refusals above were all made before that point.
    const ProgramRun noNec = runLpda(quickWith({}), &nowhere);
    EXPECT_EQ(noNec.status, 1);
    EXPECT_THAT(noNec.err, HasSubstr("nec2c not found"));
}

}  // namespace
}  // namespace lpda::testing
