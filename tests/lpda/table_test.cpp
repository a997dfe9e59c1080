// lpda table: the result screen's numbers as a table, a cut list and JSON, and every way a
// design can fail to be read or computed.
#include "lpda/antenna/table.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <charconv>
#include <nlohmann/json.hpp>
#include <optional>

#include "lpda/antenna/design_input.h"
#include "tests/lpda/lpda_program.h"
#include "tests/support/temp_dir.h"

namespace lpda::testing {
namespace {

using ::testing::HasSubstr;

// Each test gets its own fixture object, so the sample data set is written afresh before the body
// runs and goes with the folder_ member afterwards. The tests pass just the name "ini", without
// folder_.path(), so they depend on the program resolving that name to this folder while folder_
// is alive.
class TableProgram : public ::testing::Test {
  protected:
    void SetUp() override { writeSampleDataSet(folder_.path() / "INI.DAT"); }
    TempDir folder_;
};

// Matches whole stretches of the text output, column padding included, so a change of width or
// rounding breaks it even when the numbers are right. The header's shortest element, 38.97 cm, is
// a separate figure from row 7's half length of 38.4 cm, and the two are not meant to agree.
TEST_F(TableProgram, SampleDataSetGivesTheResultScreensSevenElements) {
    const ProgramRun run = runLpda({"table", "ini"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_THAT(run.out, HasSubstr("Single-band LPDA (ini.dat) 144 - 146 MHz"));
    EXPECT_THAT(run.out, HasSubstr("elements                7\n"));
    EXPECT_THAT(run.out, HasSubstr("gain estimate           9.52 dBd (lpdacalc's table estimate, "
                                   "not a simulation)\n"));
    EXPECT_THAT(run.out, HasSubstr("shortest element        38.97 cm"));
    EXPECT_THAT(run.out, HasSubstr("boom length             207.2 cm"));
    // Element 1: 52.3 cm half, 104.6 cm full, 35.9 cm to element 2, at the boom's start.
    EXPECT_THAT(run.out, HasSubstr("      1      52.3     523     104.6    1046      35.9     359"
                                   "       0.0       0\n"));
    // The last element has no spacing and stands at the boom's end.
    EXPECT_THAT(run.out, HasSubstr("      7      38.4     384      76.9     769          "
                                   "             207.2    2072\n"));
}

// The expected columns are rounded one by one from unrounded lengths, so they cannot be derived
// from each other. Doubling the half length 49.7 gives 99.4, but the full length is 99.3. Adding
// the spacing 34.3 to position 106.0 gives 140.3, but element 5 stands at 140.2.
TEST_F(TableProgram, CutListReadsBackAsTheResultScreensColumns) {
    const ProgramRun run = runLpda({"table", "--csv", "ini"});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto rows = csvRows(run.out);
    // One heading row plus seven elements, which puts element n at rows[n]. The check has to stop
    // the test, because the loop below indexes up to rows[7].
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_THAT(rows[0], ::testing::ElementsAre("element", "half_length_cm", "full_length_cm",
                                                "spacing_cm", "position_cm"));
    const double half[] = {52.3, 49.7, 47.2, 44.8, 42.6, 40.5, 38.4};
    const double full[] = {104.6, 99.3, 94.4, 89.6, 85.2, 80.9, 76.9};
    const double spacing[] = {35.9, 35.3, 34.8, 34.3, 33.8, 33.2};
    const double position[] = {0, 35.9, 71.2, 106.0, 140.2, 174.0, 207.2};
    for (int element = 1; element <= 7; ++element) {
        const auto& row = rows[element];
        ASSERT_EQ(row.size(), 5u);
        EXPECT_EQ(row[0], std::to_string(element));
        // Compares the printed decimals, so the cell must read back as 52.3. The unrounded 52.278
        // that the JSON test expects would fail here.
        EXPECT_DOUBLE_EQ(numberIn(row[1]), half[element - 1]);
        EXPECT_DOUBLE_EQ(numberIn(row[2]), full[element - 1]);
        // Spacing is the distance to the next element, so the last one has an empty cell rather
        // than a zero. The spacing array has just six entries, and this branch also keeps index 6
        // from being read.
        if (element < 7) {
            EXPECT_DOUBLE_EQ(numberIn(row[3]), spacing[element - 1]);
        } else {
            EXPECT_EQ(row[3], "");
        }
        EXPECT_DOUBLE_EQ(numberIn(row[4]), position[element - 1]);
    }
}

TEST_F(TableProgram, JsonHoldsInputsSpacingSourceHeaderAndElements) {
    const ProgramRun run = runLpda({"table", "--json", "ini"});
    ASSERT_EQ(run.status, 0) << run.err;
    // The parser throws on malformed input and on trailing text, so this also checks that standard
    // output holds one JSON document and nothing else.
    const auto document = nlohmann::json::parse(run.out);
    EXPECT_EQ(document["inputs"]["data_set"], "INI.DAT");
    EXPECT_EQ(document["inputs"]["dual_band"], "n");
    EXPECT_DOUBLE_EQ(document["inputs"]["lower_mhz"].get<double>(), 144);
    // A float 0.95 widened to double is about 0.94999999, too far off for EXPECT_DOUBLE_EQ. The
    // JSON must therefore carry the short decimal, not the widened float.
    EXPECT_DOUBLE_EQ(document["inputs"]["shortening_factor"].get<double>(), 0.95);
    // The guide for a factor of 0.95 is 0.1805 as well, so the value alone cannot show where the
    // spacing came from. The source string is what tells the two apart.
    EXPECT_EQ(document["spacing_factor"]["source"], "data set");
    EXPECT_DOUBLE_EQ(document["spacing_factor"]["value"].get<double>(), 0.1805);
    EXPECT_EQ(document["header"]["elements"], 7);
    EXPECT_DOUBLE_EQ(document["header"]["gain_dbd"].get<double>(), 9.52);
    EXPECT_NEAR(document["header"]["boom_length_cm"].get<double>(), 207.24, 0.005);
    // The centre frequencies belong to dual-band designs. Absence is tested with contains()
    // because operator[] on a const JSON object requires the key to exist.
    EXPECT_FALSE(document["header"].contains("centre_mhz"));
    const auto& elements = document["elements"];
    ASSERT_EQ(elements.size(), 7u);
    // JSON lengths keep more digits than the table: 52.278 here against 52.3 there, and twice
    // 52.278 is the 104.556 expected below.
    EXPECT_NEAR(elements[0]["half_length_cm"].get<double>(), 52.278, 0.0005);
    EXPECT_NEAR(elements[0]["full_length_cm"].get<double>(), 104.556, 0.0005);
    // The missing spacing is an explicit null, so the key is still present in the last element.
    EXPECT_TRUE(elements[6]["spacing_cm"].is_null());
    EXPECT_NEAR(elements[6]["position_cm"].get<double>(), 207.24, 0.005);
}

// Describes the same band and factor as the sample set, but through options and with the dual-band
// answer "j", so no data set file is needed. Leaving out --spacing brings the guide into force.
TEST(TableDualBand, GivesTheGuideSpacingsAndBothCentreFrequencies) {
    const ProgramRun run = runLpda(
        {"table", "--json", "--lower", "144", "--upper", "146", "--factor", ".95", "--dual", "j"});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto document = nlohmann::json::parse(run.out);
    EXPECT_EQ(document["spacing_factor"]["source"], "guide");
    // This is 0.33 of the single-band guide: 0.1805 x 0.33 = 0.059565. The boom shrinks in the
    // same ratio, from 207.24 cm to 68.39 cm.
    EXPECT_NEAR(document["spacing_factor"]["value"].get<double>(), 0.059565, 1e-6);
    EXPECT_DOUBLE_EQ(document["header"]["centre_mhz"].get<double>(), 145);
    // The second band is three times the first: 3 x 145 = 435 MHz, and the text output's 432 - 438
    // MHz is 3 x 144 to 3 x 146.
    EXPECT_DOUBLE_EQ(document["header"]["triple_centre_mhz"].get<double>(), 435);
    EXPECT_NEAR(document["header"]["boom_length_cm"].get<double>(), 68.39, 0.005);

    const ProgramRun text =
        runLpda({"table", "--lower", "144", "--upper", "146", "--factor", ".95", "--dual", "j"});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_THAT(text.out, HasSubstr("Dual-band LPDA"));
    EXPECT_THAT(text.out, HasSubstr("145 MHz (gain chart), 435 MHz (gain)"));
    EXPECT_THAT(text.out, HasSubstr("432 - 438 MHz"));
    EXPECT_THAT(text.out, HasSubstr("0.0596 (guide: no --spacing)"));
}

// One failing command line: name becomes the test's suffix, and message is a fragment that must
// appear somewhere in the error output, not the whole text.
struct FailureCase {
    const char* name;
    std::vector<std::string> arguments;
    int status;
    const char* message;
};

class TableFailure : public ::testing::TestWithParam<FailureCase> {};

// Both files are written for every case, though few cases read them. SHORT.DAT stops after two
// values, where a full set has five: dual answer, lower and upper frequency, shortening factor and
// spacing. Standard output must stay empty, so a failing command may not print part of a result
// first.
TEST_P(TableFailure, EndsWithAMessageAndItsStatus) {
    TempDir folder;
    writeSampleDataSet(folder.path() / "INI.DAT");
    writeText(folder.path() / "SHORT.DAT", "j\r\n 144 \r\n");
    const FailureCase& failure = GetParam();
    const ProgramRun run = runLpda(failure.arguments);
    EXPECT_EQ(run.status, failure.status) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_THAT(run.err, HasSubstr(failure.message));
}

// Status 1 goes with a data set that cannot be found or read and with a factor, spacing or band
// that yields no design. Status 2 goes with a malformed name, an impossible band or a wrong use of
// options. The missing-file messages show that the name is upper-cased and given .DAT while its
// folder stays as typed. NegativeBand breaks two rules, as -144 also lies above -146, and expects
// the message about zero. GoogleTest builds test names from the name field, so it must be unique
// and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, TableFailure,
    ::testing::Values(
        FailureCase{"MissingDataSet", {"table", "nope"}, 1, "lpda: NOPE.DAT: no such data set"},
        FailureCase{
            "MissingFolder", {"table", "sets/ini"}, 1, "lpda: sets/INI.DAT: no such data set"},
        FailureCase{"BadName", {"table", "in*"}, 2, "\"in*\" is refused: a data set name holds no"},
        FailureCase{"TooFewValues", {"table", "short"}, 1, "lpda: SHORT.DAT: too few values"},
        FailureCase{"NotCalculable",
                    {"table", "--lower", "50", "--upper", "450", "--factor", ".9"},
                    1,
                    "not calculable"},
        FailureCase{"RefusedFactor",
                    {"table", "--lower", "144", "--upper", "146", "--factor", ".995"},
                    1,
                    "--factor .995 is refused"},
        FailureCase{
            "RefusedSpacing",
            {"table", "--lower", "144", "--upper", "146", "--factor", ".95", "--spacing", ".2"},
            1,
            "--spacing .2 is refused"},
        // A band that cannot be an antenna's is refused before any work.
        FailureCase{"ZeroFrequency",
                    {"table", "--lower", "0", "--upper", "146", "--factor", ".95"},
                    2,
                    "the frequencies must be above 0 MHz, not 0 - 146 MHz"},
        FailureCase{"NegativeBand",
                    {"table", "--lower", "-144", "--upper", "-146", "--factor", ".95"},
                    2,
                    "the frequencies must be above 0 MHz"},
        FailureCase{"NegativeLowerDeck",
                    {"nec", "--lower", "-144", "--upper", "146", "--factor", ".95"},
                    2,
                    "the frequencies must be above 0 MHz"},
        FailureCase{"LowerAboveUpper",
                    {"table", "--lower", "30", "--upper", "14", "--factor", ".9"},
                    2,
                    "the lower limit frequency must lie below the upper one, not 30 - 14 MHz"},
        FailureCase{"LowerAtUpper",
                    {"table", "--lower", "14", "--upper", "14", "--factor", ".9"},
                    2,
                    "must lie below the upper one"},
        FailureCase{"OverlappingBands",
                    {"simulate", "--band", "14:14.35", "--band", "14.2:14.5", "--factor", ".9"},
                    2,
                    "the bands 14 - 14.35 and 14.2 - 14.5 MHz overlap"},
        FailureCase{"BandOutsideTheDesign",
                    {"sheet", "--lower", "14", "--upper", "30", "--band", "28:31", "--factor", ".9",
                     "--svg", "x.svg"},
                    2,
                    "the band 28 - 31 MHz lies outside the design's 14 - 30 MHz"},
        FailureCase{"ReversedBand",
                    {"simulate", "--band", "30:14", "--factor", ".9"},
                    2,
                    "must lie below the upper one"},
        FailureCase{
            "BandWithoutFactor", {"simulate", "--band", "14:30"}, 2, "--band requires --factor"},
        FailureCase{"NoDesign", {"table"}, 2, "give a data set NAME"},
        FailureCase{"NameAndOptions", {"table", "ini", "--lower", "144"}, 2, "excludes"},
        FailureCase{"IncompleteOptions", {"table", "--lower", "144"}, 2, "requires"},
        FailureCase{"BadDualAnswer",
                    {"table", "--lower", "144", "--upper", "146", "--factor", ".95", "--dual", "x"},
                    2,
                    "--dual"},
        FailureCase{"NoSubcommand", {}, 2, "subcommand"},
        FailureCase{"UnknownSubcommand", {"draw", "ini"}, 2, "lpda: "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DesignFor, TakesTheDataSetsSpacingOnlyWhenTheFormWouldAcceptIt) {
    TempDir folder;
    struct Case {
        const char* spacing;
        bool guide;
        cli::SpacingSource source;
        float inForce;
    };
    // The spacings .1 and .19 are accepted; .25, 0 and -.1 fall back to the guide without an
    // error. The guide flag wins even over an acceptable spacing. The guide is 0.19 x 0.95 =
    // 0.1805.
    const Case cases[] = {
        {" .1 ", false, cli::SpacingSource::dataSet, 0.1f},
        {" .19 ", false, cli::SpacingSource::dataSet, 0.19f},
        {" .1 ", true, cli::SpacingSource::guide, 0.1805f},
        {" .25 ", false, cli::SpacingSource::guide, 0.1805f},
        {" 0 ", false, cli::SpacingSource::guide, 0.1805f},
        {"-.1 ", false, cli::SpacingSource::guide, 0.1805f},
    };
    for (const auto& c : cases) {
        // The same file is overwritten on each pass, so designFor has to read it again every time.
        // The spacing text goes in with its blanks, which the reader must tolerate.
        writeText(folder.path() / "S.DAT",
                  std::string("n\r\n 144 \r\n 146 \r\n .95 \r\n") + c.spacing + "\r\n");
        cli::DesignInput input;
        input.dataSet = "s";
        input.guide = c.guide;
        const cli::Design design = cli::designFor(input);
        EXPECT_EQ(design.spacingSource, c.source) << c.spacing << " guide " << c.guide;
        // An exact float comparison: the value in force must be the nearest float to the decimal
        // in the file, with no arithmetic done on it.
        EXPECT_EQ(design.parameters.effectiveSpacingFactor, c.inForce) << c.spacing;
        // The guide is worked out even when the data set's own spacing is the one in force.
        EXPECT_EQ(design.result.spacingGuide, 0.1805f);
    }
}

TEST(DesignFor, TakesSpacingOptionAboveZeroAndGuideOtherwise) {
    struct Case {
        std::optional<double> spacing;
        bool guide;
        cli::SpacingSource source;
        float inForce;
    };
    // Zero, a negative number and no value at all lead to the guide. An oversized 0.25 appears
    // only together with the guide flag, because without it an option that is too large is
    // refused, as the RefusedSpacing case shows for .2.
    const Case cases[] = {
        {0.1, false, cli::SpacingSource::option, 0.1f},
        {0.19, false, cli::SpacingSource::option, 0.19f},
        {0.1, true, cli::SpacingSource::guide, 0.1805f},
        {0.25, true, cli::SpacingSource::guide, 0.1805f},
        {0, false, cli::SpacingSource::guide, 0.1805f},
        {-0.1, false, cli::SpacingSource::guide, 0.1805f},
        {std::nullopt, false, cli::SpacingSource::guide, 0.1805f},
    };
    for (const auto& c : cases) {
        cli::DesignInput input;
        input.lowerMHz = 144;
        input.upperMHz = 146;
        input.shorteningFactor = 0.95;
        input.spacingFactor = c.spacing;
        input.guide = c.guide;
        const cli::Design design = cli::designFor(input);
        // A std::optional cannot be streamed, so -1 stands for "not given" in the failure text
        // only.
        EXPECT_EQ(design.spacingSource, c.source) << c.spacing.value_or(-1) << " " << c.guide;
        EXPECT_EQ(design.parameters.effectiveSpacingFactor, c.inForce) << c.spacing.value_or(-1);
    }
}

TEST(DesignFor, RefusesAGuideValueTheFormWouldRefuse) {
    TempDir folder;
    // A factor above .989 read from a data set is kept, but its guide 0.19 x 1.2 is too big.
    writeText(folder.path() / "WIDE.DAT", "n\r\n 144 \r\n 146 \r\n 1.2 \r\n 0 \r\n");
    cli::DesignInput input;
    input.dataSet = "wide";
    // The inner catch checks the message and then rethrows. Without the rethrow, EXPECT_THROW
    // would see no exception and fail.
    EXPECT_THROW(
        {
            try {
                cli::designFor(input);
            } catch (const cli::DesignError& error) {
                EXPECT_THAT(error.what(), HasSubstr("WIDE.DAT: the spacing guide value"));
                throw;
            }
        },
        cli::DesignError);
}

TEST(HelpAndVersion, AreConventional) {
    const ProgramRun version = runLpda({"--version"});
    EXPECT_EQ(version.status, 0);
    // MatchesRegex must match the entire output, so the version line stands alone. Both two-part
    // and three-part numbers pass.
    EXPECT_THAT(version.out, ::testing::MatchesRegex("lpda [0-9]+\\.[0-9]+(\\.[0-9]+)?\n"));
    const ProgramRun help = runLpda({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_THAT(help.out, HasSubstr("table"));
    EXPECT_THAT(help.out, HasSubstr("simulate"));
    // The two ways of asking for a subcommand's help must print identical text, while help on an
    // unknown topic counts as a usage error with status 2.
    const ProgramRun topic = runLpda({"help", "simulate"});
    const ProgramRun flag = runLpda({"simulate", "--help"});
    EXPECT_EQ(topic.status, 0);
    EXPECT_EQ(flag.status, 0);
    EXPECT_EQ(topic.out, flag.out);
    EXPECT_THAT(topic.out, HasSubstr("--plot"));
    EXPECT_EQ(runLpda({"help", "nothing"}).status, 2);
}

}  // namespace
}  // namespace lpda::testing
