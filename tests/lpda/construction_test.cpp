// A builder's antenna: the booms that make the feeder line, the tube each element half is cut
// to, the element taper and the feed impedance, in the model and in lpda's tables.
#include "lpda/antenna/construction.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "lpda/antenna/design_input.h"
#include "nec/boom_line.h"
#include "nec/nec_model.h"
#include "tests/lpda/lpda_program.h"
#include "tests/support/temp_dir.h"

namespace lpda::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The BuilderModel tests below hard-code what follows from these inputs: seven elements, a longest
// half of 52.278 cm and, with the default feeder, an 18.6 mm spacing for 15 mm square booms. A
// changed value here moves those numbers too.
cli::Design sampleDesign() {
    cli::DesignInput input;
    input.lowerMHz = 144;
    input.upperMHz = 146;
    input.shorteningFactor = 0.95;
    input.spacingFactor = 0.1805;
    input.dualBand = "n";
    return cli::designFor(input);
}

TEST(BoomLine, MatchesHandValuesAndRoundTrips) {
    struct Case {
        nec::Boom boom;
        double lineOhm;
        double spacingMm;
    };
    const nec::Boom round25{nec::BoomShape::round, 25};
    const nec::Boom square15{nec::BoomShape::square, 15};
    const Case cases[] = {
        {round25, 55.8, 27.756541},  // 25 cosh(55.8 / 119.9)
        {round25, 157.903252, 50},   // twice the diameter: 119.9 acosh 2
    };
    // Each pair is checked in both directions against the hand value, so an error that cancels out
    // in a round trip still shows. The spacing is written to six decimals and may be 5e-7 mm off;
    // in the first case the line changes by about 9.9 ohm per mm, which makes 5e-6 ohm, hence the
    // wider limit of 1e-5 on the impedance.
    for (const Case& c : cases) {
        const std::string name = nec::boomShapeName(c.boom.shape) + " " + std::to_string(c.lineOhm);
        EXPECT_NEAR(nec::boomCentreSpacingMm(c.boom, c.lineOhm), c.spacingMm, 1e-6) << name;
        EXPECT_NEAR(nec::boomLineOhm(c.boom, c.spacingMm), c.lineOhm, 1e-5) << name;
    }
    // The square tubes have no closed formula to work by hand, so here the two functions are held
    // to being each other's inverse. The limit is relative: 2e-8 ohm at 20 ohm, 4e-7 ohm at 400
    // ohm.
    for (const nec::Boom& boom : {round25, square15}) {
        for (const double ohm : {20.0, 50.0, 73.3, 120.0, 200.0, 400.0}) {
            EXPECT_NEAR(nec::boomLineOhm(boom, nec::boomCentreSpacingMm(boom, ohm)), ohm,
                        1e-9 * ohm)
                << nec::boomShapeName(boom.shape) << " " << ohm;
        }
    }
    // At 20 mm between the middles of 25 mm tubes the ratio is 0.8, and acosh has no real value
    // below 1. The result is NaN and no exception, so a caller has to test for it.
    EXPECT_TRUE(std::isnan(nec::boomLineOhm(round25, 20))) << "one tube inside the other";
    EXPECT_TRUE(std::isnan(nec::boomLineOhm(square15, 15))) << "the square tubes touch";
}

TEST(BoomLine, ReadsItsOptionText) {
    struct Case {
        const char* text;
        bool read;
        nec::BoomShape shape;
        double widthMm;
    };
    // In the refused rows the shape and width are fillers that are not compared. "round:2x" must
    // not be read as 2 with the rest dropped, and "nan" needs a check of its own because a
    // comparison such as width <= 0 is false for NaN.
    const Case cases[] = {
        {"round:25", true, nec::BoomShape::round, 25},
        {"square:15.5", true, nec::BoomShape::square, 15.5},
        {"square:0", false, {}, 0},
        {"round:-3", false, {}, 0},
        {"round:", false, {}, 0},
        {"round:2x", false, {}, 0},
        {"round:nan", false, {}, 0},
        {"oval:20", false, {}, 0},
        {"25", false, {}, 0},
    };
    for (const Case& c : cases) {
        const auto boom = nec::boomFromText(c.text);
        ASSERT_EQ(boom.has_value(), c.read) << c.text;
        // The ASSERT above has already matched the presence of a value with the row, so a refused
        // text skips these comparisons and a text refused by mistake ends the test there.
        if (boom) {
            EXPECT_EQ(boom->shape, c.shape) << c.text;
            EXPECT_EQ(boom->widthMm, c.widthMm) << c.text;
        }
    }
}

TEST(Mount, CorrectionAndTubeMatchHandValues) {
    // 733 b (0.055 - b) - 504 b (0.03 - b) = b (25.195 - 229 b)
    struct Ratio {
        double b, ratio;
    };
    // For b = 0.02 the formula gives 0.02 x (25.195 - 4.58) = 0.4123. The last row, b = 0.05, is
    // the upper end of the range that checkMounting accepts for a through-boom mount.
    for (const Ratio& r :
         {Ratio{0, 0}, Ratio{0.01, 0.22905}, Ratio{0.02, 0.4123}, Ratio{0.05, 0.68725}}) {
        EXPECT_NEAR(cli::boomCorrectionRatio(r.b), r.ratio, 1e-12) << r.b;
    }
    // Element 1 of the sample (52.278 cm) resonates at 7528 / 52.278 = 144 MHz.
    EXPECT_NEAR(cli::resonanceWavelengthMm(52.278), 2081.9009, 1e-3);
    // 15 mm square boom: b = 0.0072050, correction 0.16964 x 15 = 2.5446 mm on a bonded
    // element, half of it insulated, each half of the element half of that. On its own feeder
    // boom a half takes no correction.
    struct Tube {
        cli::Mount mount;
        double clampMm, correctionMm, tubeMm;
    };
    // The tube is the half length less half the boom's width, plus the clamped length, plus the
    // correction. The first row is 522.78 - 7.5 + 10 + 0.63615 = 525.91615 mm, where 0.63615 is a
    // quarter of 2.5446. The feeder-boom rows lack the last term.
    const Tube tubes[] = {
        {cli::Mount::throughBoom, 10, 0.63615, 522.78 - 7.5 + 10 + 0.63615},
        {cli::Mount::throughBoom, 0, 0.63615, 522.78 - 7.5 + 0.63615},
        {cli::Mount::feederBoom, 10, 0, 522.78 - 7.5 + 10},
        {cli::Mount::feederBoom, 0, 0, 522.78 - 7.5},
    };
    for (const Tube& t : tubes) {
        const cli::TubeCut cut =
            cli::tubeCut({{nec::BoomShape::square, 15}, t.mount, t.clampMm}, 52.278);
        // The distance from boom face to tip is the same in all four rows: clamp and correction
        // lengthen the tube to be cut, but this figure depends on the half length and the boom's
        // width alone.
        EXPECT_NEAR(cut.faceToTipMm, 515.28, 1e-9);
        EXPECT_NEAR(cut.correctionMm, t.correctionMm, 1e-5) << cli::mountName(t.mount);
        EXPECT_NEAR(cut.tubeMm, t.tubeMm, 1e-5) << cli::mountName(t.mount);
    }
    // Through a support boom the correction is taken up to 0.05 wavelengths at the shortest
    // element: a 3 GHz element (2.5 cm half) resonates at 99.6 mm, where 5 mm is 0.050.
    const cli::Mounting thick{{nec::BoomShape::round, 5.2}, cli::Mount::throughBoom, 0};
    EXPECT_THAT([&] { cli::checkMounting(thick, 2.5); },
                ::testing::ThrowsMessage<cli::MountingError>(HasSubstr("DL6WU")));
    EXPECT_NO_THROW(
        cli::checkMounting({{nec::BoomShape::round, 4.9}, cli::Mount::throughBoom, 0}, 2.5));
    EXPECT_NO_THROW(
        cli::checkMounting({{nec::BoomShape::round, 50}, cli::Mount::feederBoom, 0}, 2.5))
        << "no correction, no range";
}

TEST(BuilderModel, BoomsPrintTheirSpacingAndAreRefusedWhereTheyTouch) {
    const cli::Design design = sampleDesign();
    nec::ModelOptions options;
    options.boom = nec::Boom{nec::BoomShape::square, 15};
    const nec::Model model = nec::buildModel(design.parameters, design.result, options);
    const std::string deck = nec::deckText(model, {}, model.sweeps);
    // The field solution: 18.57 mm for the 55.8 ohm feeder.
    EXPECT_THAT(deck, HasSubstr("CM square booms of 15 mm for this line: centre spacing 18.6 mm "
                                "(gap 3.6 mm)"));
    // The deck rounds to 0.1 mm (18.57 to 18.6, and 3.57 to 3.6 for the gap), so the unrounded
    // field is compared as well. It must belong to the feeder impedance the model settled on, not
    // to a separately rounded one.
    EXPECT_NEAR(model.boomSpacingMm, nec::boomCentreSpacingMm(*options.boom, model.feederOhm),
                1e-12);
    EXPECT_THAT(deck, Not(HasSubstr("x boom diameter")));

    options.feederOhm = 5;  // under the square tubes' field solution
    EXPECT_THAT([&] { nec::buildModel(design.parameters, design.result, options); },
                ::testing::ThrowsMessage<nec::ModelError>(HasSubstr("field solution covers")));
    // The round relation has no lower table end: 5 ohm gives 15 cosh(5 / 119.9) = 15.013 mm, still
    // more than the diameter, so the feeder refused for square tubes is accepted here.
    options.boom = nec::Boom{nec::BoomShape::round, 15};
    EXPECT_NO_THROW(nec::buildModel(design.parameters, design.result, options));
}

TEST(BuilderModel, TaperScalesEachWireAndKeepsTheMeanImpedance) {
    const cli::Design design = sampleDesign();
    nec::ModelOptions options;
    options.diameterMm = 8;
    const nec::Model plain = nec::buildModel(design.parameters, design.result, options);
    options.taper = true;
    const nec::Model tapered = nec::buildModel(design.parameters, design.result, options);
    ASSERT_EQ(tapered.elements.size(), 7u);
    // Each element is tau = 0.95 times as thick as the one before, counted from the longest: 8,
    // 7.6, 7.22 and so on to 8 x 0.95^6 = 5.8807 mm. The limit of 0.006 leaves room for a diameter
    // rounded to 0.01 mm, such as the 5.88 mm of element 7.
    double expected = 8;
    for (const auto& element : tapered.elements) {
        EXPECT_NEAR(element.diameterMm, expected, 0.006);
        expected *= 0.95;
    }
    // The radius of each wire in the deck is its own.
    const std::string deck = nec::deckText(tapered, {}, tapered.sweeps);
    // NEC wire cards take the radius in metres, so 8 mm becomes 0.004. The leading space and the
    // newline tie the match to a whole number at the end of a card.
    EXPECT_THAT(deck, HasSubstr(" 0.004\n"));
    EXPECT_THAT(deck, HasSubstr(" 0.00294\n")) << "element 7: 5.88 mm";
    EXPECT_THAT(deck, HasSubstr("tapered with the lengths (tau per element), mm: 8 7.6 7.22"));
    // A constant length-to-diameter ratio gives every element element 1's impedance.
    const double first = 120 * (std::log(2 * 0.52278 / 0.008) - 2.25);
    // The formula gives 120 x (ln 130.695 - 2.25), about 314.7 ohm. With a single diameter the
    // shorter elements are relatively thicker and have a lower impedance, so the plain model's
    // mean must lie below the tapered one, and the default feeder, which depends on that mean,
    // must differ.
    EXPECT_NEAR(tapered.meanElementOhm, first, 0.05);
    EXPECT_LT(plain.meanElementOhm, tapered.meanElementOhm);
    EXPECT_NE(plain.feederOhm, tapered.feederOhm);
}

TEST(BuilderModel, FeedImpedanceIsWhatTheDefaultFeederAimsAt) {
    const cli::Design design = sampleDesign();
    nec::ModelOptions options;
    options.feedOhm = 200;
    const nec::Model model = nec::buildModel(design.parameters, design.result, options);
    EXPECT_EQ(model.targetFeedOhm, 200);
    // The expected feeder is worked out from the model's own mean element impedance and spacing,
    // so this checks that the given 200 ohm reached the relation. The limit of 0.05 ohm is half a
    // step of 0.1 ohm.
    EXPECT_NEAR(model.feederOhm,
                nec::feederOhmFor(200, model.meanElementOhm, model.relativeSpacing), 0.05);
    EXPECT_THAT(nec::deckText(model, {}, model.sweeps), HasSubstr(": 200 ohm feed (given) from"));
    // NaN and infinity both get past a plain test for zero or less, so the refusal needs a test
    // for finite values besides the one for sign.
    for (const double bad : {0.0, -50.0, double(NAN), double(INFINITY)}) {
        options.feedOhm = bad;
        EXPECT_THROW(nec::buildModel(design.parameters, design.result, options), nec::ModelError)
            << bad;
    }
}

// GoogleTest makes a new fixture for each test. folder_ is constructed before SetUp runs, so its
// path is ready when the data set is written, and no test sees files left by another.
class BuilderTable : public ::testing::Test {
  protected:
    void SetUp() override { writeSampleDataSet(folder_.path() / "INI.DAT"); }
    TempDir folder_;
};

TEST_F(BuilderTable, StatesWhatEveryLengthIsMeasuredFrom) {
    const ProgramRun text = runLpda({"table", "ini"});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_THAT(text.out, HasSubstr("half length: from the middle of the boom"));
    EXPECT_THAT(text.out, HasSubstr("position: along the boom from element 1"));
    const auto document = nlohmann::json::parse(runLpda({"table", "--json", "ini"}).out);
    for (const char* length : {"half_length_cm", "full_length_cm", "spacing_cm", "position_cm"}) {
        EXPECT_TRUE(document["references"][length].is_string()) << length;
    }
}

TEST_F(BuilderTable, MountGivesTheTubeOfEachHalfAfterTheExistingColumns) {
    const ProgramRun csv = runLpda({"table", "ini", "--csv", "--boom", "square:15", "--mount",
                                    "through-boom", "--clamp-mm", "10", "--taper"});
    ASSERT_EQ(csv.status, 0) << csv.err;
    const auto rows = csvRows(csv.out);
    // One header row and seven elements. The ASSERT keeps the indices up to rows[7] below from
    // running past the end.
    ASSERT_EQ(rows.size(), 8u);
    // The order is part of what a reader of the CSV depends on: the mounting columns come after
    // the ones a plain table has, so the position of an older column does not move.
    EXPECT_THAT(rows[0],
                ::testing::ElementsAre("element", "half_length_cm", "full_length_cm", "spacing_cm",
                                       "position_cm", "diameter_mm", "tip_from_boom_face_mm",
                                       "correction_mm", "tube_mm"));
    EXPECT_EQ(rows[1][4], "0.0");
    // These are the hand values at the table's precision: 515.28 becomes 515.3, 0.63615 becomes
    // 0.64 and 525.916 becomes 525.9. The default diameter is 7.2 mm and the taper leaves 7.2 x
    // 0.95^6 = 5.29 mm on element 7.
    EXPECT_DOUBLE_EQ(numberIn(rows[1][5]), 7.2);
    EXPECT_DOUBLE_EQ(numberIn(rows[1][6]), 515.3);
    EXPECT_DOUBLE_EQ(numberIn(rows[1][7]), 0.64);
    EXPECT_DOUBLE_EQ(numberIn(rows[1][8]), 525.9);
    EXPECT_DOUBLE_EQ(numberIn(rows[7][5]), 5.29);

    const ProgramRun json =
        runLpda({"table", "ini", "--json", "--boom", "round:20", "--mount", "feeder-boom"});
    ASSERT_EQ(json.status, 0) << json.err;
    const auto document = nlohmann::json::parse(json.out);
    EXPECT_EQ(document["mounting"]["mount"], "feeder-boom");
    // On a feeder boom the description of the correction is null while each element still carries
    // the number 0.0, so a program can add up the lengths without a special case. With no clamp
    // given, the tube then equals the distance from face to tip.
    EXPECT_TRUE(document["mounting"]["correction"].is_null());
    EXPECT_EQ(document["elements"][0]["correction_mm"], 0.0);
    EXPECT_EQ(document["elements"][0]["tube_mm"], document["elements"][0]["tip_from_boom_face_mm"]);
    // 20 cosh(55.8 / 119.9) for the default feeder of 7.2 mm elements.
    EXPECT_NEAR(document["boom_line"]["centre_spacing_mm"].get<double>(), 22.2, 0.06);
    EXPECT_EQ(document["mounting"]["boom_face_from_centre_mm"], 10.0);
    EXPECT_NEAR(document["elements"][0]["tip_from_boom_face_mm"].get<double>(), 512.78, 0.006);
    for (const char* length : {"tip_from_boom_face_mm", "tube_mm", "correction_mm"}) {
        EXPECT_TRUE(document["references"][length].is_string()) << length;
    }

    const ProgramRun table = runLpda(
        {"table", "ini", "--boom", "square:15", "--mount", "feeder-boom", "--clamp-mm", "10"});
    ASSERT_EQ(table.status, 0) << table.err;
    EXPECT_THAT(table.out, HasSubstr("square booms of 15.0 mm, each half on its own feeder boom, "
                                     "10.0 mm"));
    // The first element's tip is 522.78 - 7.5 = 515.28 mm from the face, printed as 51.5 cm and
    // 515 mm. With no correction and a 10 mm clamp the tube is 525.28 mm, printed as 52.5 cm.
    EXPECT_THAT(table.out, HasSubstr("       0.0       0      51.5     515         0.0      52.5"));
    EXPECT_THAT(table.out,
                HasSubstr("face to tip: from the boom's face, 7.5 mm (half the boom's width)"));
    EXPECT_THAT(table.out, HasSubstr("correction: none: each half ends at its own boom"));

    // The booms' spacing needs no mount.
    const ProgramRun booms = runLpda({"table", "ini", "--boom", "square:15"});
    ASSERT_EQ(booms.status, 0) << booms.err;
    EXPECT_THAT(booms.out, HasSubstr("square booms of 15.0 mm, centre spacing 18.6 mm (gap 3.6 mm) "
                                     "for a 55.8 ohm feeder (Carrel's relation for a 50 ohm feed"));
    EXPECT_THAT(booms.out, Not(HasSubstr("tube per half")));
}

TEST(BuilderOptions, RefuseWhatGivesNoAntenna) {
    TempDir folder;
    writeSampleDataSet(folder.path() / "INI.DAT");
    struct Case {
        std::vector<std::string> arguments;
        int status;
        const char* message;
    };
    // Status 2 marks refused options, status 1 a relation asked for a value outside its range. The
    // width limit is about twice the shortest half length, where half the boom would swallow the
    // whole half: 2 x 38.4 cm gives the 768.5 mm of element 7.
    const Case cases[] = {
        {{"table", "ini", "--boom", "oval:20", "--mount", "feeder-boom"}, 2, "round:DIAMETER_MM"},
        {{"table", "ini", "--mount", "feeder-boom"}, 2, "--mount requires --boom"},
        {{"table", "ini", "--boom", "round:20", "--mount", "glued"}, 2, "--mount"},
        {{"table", "ini", "--boom", "round:120", "--mount", "through-boom"},
         1,
         "DL6WU's boom correction holds up to 0.05 wavelengths"},
        {{"table", "ini", "--boom", "round:20", "--mount", "feeder-boom", "--clamp-mm", "-1"},
         2,
         "0 mm or more"},
        {{"table", "ini", "--clamp-mm", "5"}, 2, "--clamp-mm requires --mount"},
        {{"table", "ini", "--taper", "--diameter", "0"}, 2, "at least 0.01 mm"},
        {{"nec", "ini", "--boom", "square:40", "--feeder-ohm", "5"}, 1, "field solution covers"},
        {{"nec", "ini", "--feed-ohm", "nan"}, 2, "--feed-ohm: \"nan\" is no decimal number"},
        {{"simulate", "ini", "--clamp-mm", "5"}, 2, "--clamp-mm requires --mount"},
        // A boom wider than the elements allow gives no tube to cut: refused with the limit,
        // before any simulation.
        {{"table", "--lower", "5000", "--upper", "5100", "--factor", ".95", "--boom", "round:40",
          "--mount", "feeder-boom"},
         2,
         "--boom: the boom round:40 mm is wider than the elements allow: at most 22.1 mm for "
         "element 7"},
        {{"table", "ini", "--boom", "square:2000", "--mount", "feeder-boom"},
         2,
         "at most 768.5 mm for element 7"},
        {{"simulate", "ini", "--boom", "square:2000", "--mount", "through-boom"},
         2,
         "--boom: the boom square:2000 mm is wider"},
        {{"sheet", "ini", "--svg", "s.svg", "--boom", "round:900", "--mount", "feeder-boom"},
         2,
         "--boom: the boom round:900 mm is wider"},
    };
    // No nec2c: the refusals come before it is looked for.
    const std::string nowhere = (folder.path() / "nothing-here").string();
    for (const Case& c : cases) {
        const ProgramRun run = runLpda(c.arguments, &nowhere);
        // The third argument labels a failure, so a new case needs at least three arguments.
        EXPECT_EQ(run.status, c.status) << c.arguments[2] << ": " << run.err;
        EXPECT_EQ(run.out, "") << c.arguments[2];
        EXPECT_THAT(run.err, HasSubstr(c.message)) << c.arguments[2];
    }
    // The sheet case names this file as its output. Its absence shows that the options are checked
    // before the drawing is opened.
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "s.svg"));
}

TEST(TubeCuts, TheWidestBoomLeavesEveryHalfSomethingToCut) {
    for (const double halfCm : {1.3, 16.0, 38.0, 520.0}) {
        // The face-to-tip length is the half length less half the boom's width, so it reaches zero
        // at a width of twice the half: 320 mm for 16 cm. One percent either way gives +1.6 and
        // -1.6 mm. A feeder boom with no clamp adds nothing that could hide the sign.
        const double widest = cli::widestBoomMm(halfCm);
        const auto cut = [halfCm](double widthMm) {
            return cli::tubeCut({{nec::BoomShape::round, widthMm}, cli::Mount::feederBoom, 0},
                                halfCm);
        };
        EXPECT_GT(cut(widest * 0.99).faceToTipMm, 0) << halfCm << " cm";
        EXPECT_GT(cut(widest * 0.99).tubeMm, 0) << halfCm << " cm";
        EXPECT_LT(cut(widest * 1.01).faceToTipMm, 0) << halfCm << " cm";
    }
}

}  // namespace
}  // namespace lpda::testing
