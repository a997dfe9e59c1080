// The ground and the height in the deck, read back card by card for every ground, and the
// physics checked with the real nec2c: a horizontal half-wave dipole half a wavelength over a
// perfect ground radiates most strongly about 30 degrees up.
#include "nec/nec_ground.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "lpda/antenna/design_input.h"
#include "lpda/evaluation/simulation.h"
#include "nec/nec_model.h"
#include "nec/nec_runner.h"
#include "tests/lpda/lpda_program.h"
#include "tests/lpda/nec_cards.h"
#include "tests/support/temp_dir.h"

namespace lpda::testing {
namespace {

using ::testing::HasSubstr;

cli::Design sampleDesign() {
    cli::DesignInput input;
    input.lowerMHz = 144;
    input.upperMHz = 146;
    input.shorteningFactor = 0.95;
    input.spacingFactor = 0.1805;
    return cli::designFor(input);
}

TEST(NecGround, EveryGroundsCardsReadBack) {
    struct Case {
        const char* ground;
        double heightM;
        const char* gn;       // the GN card's fields, "" for none
        const char* comment;  // what the deck's comments say of it
    };
    const Case cases[] = {
        {"free", 0, "", "free space"},
        {"perfect", 3, "1", "boom 3 m over a perfect ground"},
        {"average", 10, "2 0 0 0 13 0.005", "relative permittivity 13, conductivity 0.005 S/m"},
        {"poor", 10, "2 0 0 0 5 0.001", "poor ground: relative permittivity 5"},
        {"good", 2.5, "2 0 0 0 20 0.0303", "boom 2.5 m over good ground"},
        {"sea", 7, "2 0 0 0 81 5", "conductivity 5 S/m (sea water)"},
        {"fresh-water", 7, "2 0 0 0 80 0.001", "relative permittivity 80"},
    };
    const cli::Design design = sampleDesign();
    for (const Case& c : cases) {
        nec::ModelOptions options;
        options.ground = c.ground;
        if (c.heightM > 0) {
            options.heightM = c.heightM;
        }
        options.pointsPerBand = 3;
        const nec::Model model = nec::buildModel(design.parameters, design.result, options);
        const std::string deck = nec::deckText(model, {}, model.sweeps);
        const auto cards = cardsOf(deck);
        const bool overGround = c.heightM > 0;
        for (const auto& wire : named(cards, "GW")) {
            EXPECT_EQ(wire.number(4), c.heightM) << c.ground << ": every wire at the height";
            EXPECT_EQ(wire.number(7), c.heightM) << c.ground;
        }
        const auto ge = named(cards, "GE");
        ASSERT_EQ(ge.size(), 1u) << c.ground;
        EXPECT_EQ(ge[0].fields[0], overGround ? "1" : "0") << c.ground;
        const auto gn = named(cards, "GN");
        if (*c.gn == '\0') {
            EXPECT_TRUE(gn.empty()) << c.ground;
        } else {
            ASSERT_EQ(gn.size(), 1u) << c.ground;
            std::string fields;
            for (const auto& field : gn[0].fields) {
                fields += (fields.empty() ? "" : " ") + field;
            }
            EXPECT_EQ(fields, c.gn) << c.ground;
        }
        // Per frequency: FR, the first cut, the sphere's grid of theta 0-90 and phi 0-180.
        std::vector<std::string> order;
        for (const auto& card : cards) {
            if (card.name == "FR" || card.name == "RP" || card.name == "GN" || card.name == "EX") {
                order.push_back(card.name);
            }
        }
        const std::vector<std::string> expected =
            overGround ? std::vector<std::string>{"EX", "GN", "FR", "RP", "RP", "FR",
                                                  "RP", "RP", "FR", "RP", "RP"}
                       : std::vector<std::string>{"EX", "FR", "RP", "RP", "FR",
                                                  "RP", "RP", "FR", "RP", "RP"};
        EXPECT_EQ(order, expected) << c.ground;
        const auto patterns = named(cards, "RP");
        ASSERT_EQ(patterns.size(), 6u) << c.ground;
        const Card& cut = patterns[0];
        // RP mode, theta points, phi points, XNDA, first theta, first phi, theta step, phi step.
        if (overGround) {
            // theta 0-90 in steps of 1 degree, at phi 0 and 180.
            EXPECT_EQ(cut.fields[1], "91") << c.ground;
            EXPECT_EQ(cut.fields[2], "2") << c.ground;
            EXPECT_EQ(cut.number(4), 0);
            EXPECT_EQ(cut.number(6), 1);
            EXPECT_EQ(cut.number(7), 180);
        } else {
            // The plane of the elements: theta 90, phi 0-360.
            EXPECT_EQ(cut.fields[1], "1");
            EXPECT_EQ(cut.fields[2], "361");
            EXPECT_EQ(cut.number(4), 90);
        }
        const Card& sphere = patterns[1];
        EXPECT_EQ(sphere.number(1) - 1, 90 / nec::sphereStepDeg) << c.ground;
        EXPECT_EQ(sphere.number(2) - 1, 180 / nec::sphereStepDeg) << c.ground;
        EXPECT_EQ(sphere.number(4), 0);
        EXPECT_EQ(sphere.number(5), 0);
        EXPECT_EQ(sphere.number(6), nec::sphereStepDeg);
        EXPECT_EQ(sphere.number(7), nec::sphereStepDeg);
        EXPECT_THAT(deck, HasSubstr(c.comment)) << c.ground;
        if (c.gn[0] == '2') {
            EXPECT_THAT(deck, HasSubstr("Sommerfeld-Norton")) << c.ground;
        }
    }
}

TEST(NecGround, GroundAndHeightAreRefusedAlone) {
    struct Case {
        std::vector<std::string> arguments;
        int status;
        const char* message;
    };
    const std::vector<std::string> design{"nec", "--lower",  "144", "--upper",
                                          "146", "--factor", ".95"};
    const auto with = [&design](std::vector<std::string> more) {
        auto arguments = design;
        arguments.insert(arguments.end(), more.begin(), more.end());
        return arguments;
    };
    const Case cases[] = {
        {with({"--ground", "average"}), 1, "--ground average needs the boom's --height"},
        {with({"--height", "10"}), 1, "--height needs a --ground other than free"},
        {with({"--ground", "sea", "--height", "0.01"}), 1, "more than twice the element diameter"},
        {with({"--ground", "sea", "--height", "-3"}), 1, "more than twice the element diameter"},
        {with({"--ground", "clay", "--height", "10"}), 2, "--ground"},
    };
    for (const Case& c : cases) {
        TempDir folder;
        const ProgramRun run = runLpda(c.arguments);
        EXPECT_EQ(run.status, c.status) << c.message << ": " << run.err;
        EXPECT_EQ(run.out, "") << c.message;
        EXPECT_THAT(run.err, HasSubstr(c.message));
    }
}

TEST(NecGround, LongCommentsGoOnSeveralCards) {
    // nec2c refuses a card of more than about 130 characters ("INCORRECT LABEL FOR A COMMENT
    // CARD"); a long data set name in the title must not make the deck unreadable.
    const cli::Design design = sampleDesign();
    const nec::Model model = nec::buildModel(design.parameters, design.result, {});
    const std::string longText =
        "a title " + std::string(150, 'x') + " and " + std::string(40, 'y') + " words after it";
    const std::string deck = nec::deckText(model, {longText}, model.sweeps);
    std::string joined;
    for (const auto& card : cardsOf(deck)) {
        if (card.name != "CM") {
            break;
        }
        EXPECT_LE(card.fields[0].size(), 100u);
        joined += card.fields[0];
    }
    std::string squeezed = longText;
    std::erase(squeezed, ' ');
    std::erase(joined, ' ');
    EXPECT_EQ(joined.substr(0, squeezed.size()), squeezed);
}

#define REQUIRE_NEC2C()                                                  \
    if (!nec::findOnPath("nec2c")) {                                     \
        GTEST_SKIP() << "nec2c is not installed (Debian package nec2c)"; \
    }

TEST(NecGround, HalfWaveDipoleHalfAWavelengthOverPerfectGroundPeaksNearThirtyDegrees) {
    REQUIRE_NEC2C();
    // Along y, broadside to +x like the LPDA's forward direction; 1 m wavelength. The image of
    // a horizontal dipole is in antiphase, so the two add where the path difference
    // 2 h sin(e) is half a wavelength: sin(e) = 1/4 h, 30 degrees at h = 1/2.
    const double mhz = nec::speedOfLightMps / 1e6;
    struct Case {
        const char* ground;
        double heightWavelengths, takeoffDeg, toleranceDeg;
    };
    // At a quarter wavelength the direct wave and the image's add straight up.
    for (const Case& c :
         {Case{"perfect", 0.5, 30, 3}, Case{"perfect", 0.25, 90, 3}, Case{"free", 0, 0, 0}}) {
        const bool overGround = c.heightWavelengths > 0;
        const double heightM = c.heightWavelengths;
        std::string deck = "CM dipole\nCE\nGW 1 21 0 -0.24 " + nec::numberText(heightM) +
                           " 0 0.24 " + nec::numberText(heightM) + " 0.001\n";
        deck += overGround ? "GE 1\n" : "GE 0\n";
        deck += "EX 0 1 11 0 1 0\nPT -1 0 0 0\n";
        deck += nec::groundCard(nec::groundNamed(c.ground));
        deck += nec::frequencyCards(mhz, overGround);
        deck += "EN\n";
        nec::PrivateFolder folder;
        const auto results = nec::parseNecOutput(
            nec::runDeck(*nec::findOnPath("nec2c"), folder.path(), deck, std::chrono::seconds(60)));
        ASSERT_EQ(results.size(), 1u) << c.ground;
        const nec::Performance p = nec::performanceOf(results[0], 50, overGround);
        if (overGround) {
            EXPECT_NEAR(p.takeoffDeg, c.takeoffDeg, c.toleranceDeg) << c.heightWavelengths;
            EXPECT_NEAR(p.maxElevationDeg, c.takeoffDeg, c.toleranceDeg) << c.heightWavelengths;
            if (c.takeoffDeg < 80) {
                EXPECT_NEAR(p.maxAzimuthDeg, 0, 1e-9);
            }
            // The image doubles the field: about 6 dB above the dipole's 2.15 dBi.
            EXPECT_NEAR(p.gainDbi, 8.2, 1) << c.heightWavelengths;
            EXPECT_TRUE(p.beamForward);
        } else {
            EXPECT_NEAR(p.gainDbi, 2.15, 0.2);
            EXPECT_NEAR(p.maxGainDbi, 2.15, 0.2);
            EXPECT_LT(p.frontToBackDb, 0.01) << "a dipole radiates both ways alike";
        }
    }
}

}  // namespace
}  // namespace lpda::testing
