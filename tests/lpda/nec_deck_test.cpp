// lpda nec: the deck read back card by card gives the design's geometry and the modelling
// choices, and a geometry that is no sound model is refused.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "lpda/antenna/design_input.h"
#include "nec/nec_model.h"
#include "nec/nec_runner.h"
#include "tests/lpda/lpda_program.h"
#include "tests/lpda/nec_cards.h"
#include "tests/support/temp_dir.h"

namespace lpda::testing {
namespace {

using ::testing::HasSubstr;

// Checks NEC-2 decks by splitting them into cards and comparing the fields with the design behind
// them. Two tests run the whole program and look at its status and output; the others call the
// library directly, where nec::buildModel turns a design's parameters and result into a model and
// nec::deckText writes that model with its sweeps. optionsDesign supplies the shared 144 to 146
// MHz design, with the dual-band answer "n" or "j" as its one variable, so the tests share inputs
// but no state. The last test leaves decks aside and checks how splitSweeps deals frequencies out.
cli::Design optionsDesign(const char* dual) {
    cli::DesignInput input;
    input.lowerMHz = 144;
    input.upperMHz = 146;
    input.shorteningFactor = 0.95;
    input.spacingFactor = 0.1805;
    input.dualBand = dual;
    return cli::designFor(input);
}

TEST(NecDeck, ReadBackGivesTheDesignsElementsLengthsAndPositions) {
    TempDir folder;
    // The deck comes from this data set and the expected figures from optionsDesign("n"), so both
    // have to describe the same design. The program gets bare file names, yet the files are looked
    // for in folder.path(), so folder must outlive the run.
    writeSampleDataSet(folder.path() / "INI.DAT");
    const ProgramRun run = runLpda({"nec", "ini", "-o", "ini.nec"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    const auto cards = cardsOf(fileText(folder.path() / "ini.nec"));
    const cli::Design design = optionsDesign("n");

    ASSERT_FALSE(cards.empty());
    EXPECT_EQ(cards.front().name, "CM");
    EXPECT_EQ(cards.back().name, "EN");
    const auto wires = named(cards, "GW");
    ASSERT_EQ(wires.size(), 8u) << "seven elements and the stub's end";
    // Below 0, so that element 1 at x = 0 passes the strictly-greater check too.
    double previousX = -1;
    for (int element = 1; element <= 7; ++element) {
        const Card& wire = wires[element - 1];
        EXPECT_EQ(wire.fields[0], std::to_string(element));
        // elementLengthsCm holds half lengths in centimetres: an entry of 50 means 0.5 m to each
        // side of the boom, a wire 1 m long between its y ends.
        const double half = design.result.elementLengthsCm[element - 1] / 100.0;
        // Element 1 is the origin and has no entry in boomLengthsCm, so element 2 reads index 0
        // and element 7 reads index 5.
        const double x = element == 1 ? 0 : design.result.boomLengthsCm[element - 2] / 100.0;
        EXPECT_NEAR(wire.number(2), x, 1e-6) << element;
        EXPECT_NEAR(wire.number(5), x, 1e-6) << element;
        EXPECT_NEAR(wire.number(6) - wire.number(3), 2 * half, 2e-6) << element;
        EXPECT_EQ(wire.number(4), 0);
        EXPECT_EQ(wire.number(7), 0);
        EXPECT_GT(x, previousX) << "the shorter elements stand forward";
        previousX = x;
        const int segments = std::stoi(wire.fields[1]);
        // An odd count puts a whole segment at the wire's centre, where the feeder and the source
        // attach; with an even count the centre would fall on a joint between two segments.
        EXPECT_EQ(segments % 2, 1);
        EXPECT_GE(segments, 9);
    }
    // The crossed feeder between neighbouring centres, the stub behind element 1.
    const auto lines = named(cards, "TL");
    // Six lines join the seven elements, and the seventh is the stub, which runs to the extra wire
    // with tag 8.
    ASSERT_EQ(lines.size(), 7u);
    for (int line = 0; line < 6; ++line) {
        EXPECT_EQ(lines[line].fields[0], std::to_string(line + 1));
        EXPECT_EQ(lines[line].fields[2], std::to_string(line + 2));
        // A TL card marks a crossed line by a negative impedance; without the sign neighbouring
        // elements would be fed without the phase reversal.
        EXPECT_LT(lines[line].number(4), 0) << "crossed";
        // Integer division finds the middle segment, counted from 1: 9 segments give 9 / 2 + 1 =
        // 5, with four on either side.
        const int segments = std::stoi(wires[line].fields[1]);
        EXPECT_EQ(lines[line].fields[1], std::to_string(segments / 2 + 1));
    }
    EXPECT_EQ(lines[6].fields[2], "8");
    // The longest wavelength belongs to the lower band edge: 299.792458 / 144 is about 2.082 m,
    // and an eighth of that about 0.260 m.
    EXPECT_NEAR(lines[6].number(5), 299.792458 / 144 / 8, 1e-3) << "an eighth of the longest";
    // Field 8 is the real part of the shunt admittance at the line's second end, in mhos; a value
    // this large acts as a short circuit.
    EXPECT_EQ(lines[6].number(8), 1e6) << "shorted far end";
    const auto sources = named(cards, "EX");
    ASSERT_EQ(sources.size(), 1u);
    // The source sits on element 7, the foremost one, at the opposite end of the feeder from the
    // stub.
    EXPECT_EQ(sources[0].fields[1], "7");
    EXPECT_EQ(sources[0].fields[2], std::to_string(std::stoi(wires[6].fields[1]) / 2 + 1));
    // Every frequency has its own FR card: nec2c computes a second RP card only for the last
    // frequency of an FR card.
    const auto sweeps = named(cards, "FR");
    ASSERT_EQ(sweeps.size(), 11u);
    for (int point = 0; point < 11; ++point) {
        EXPECT_EQ(sweeps[point].fields[1], "1");
        EXPECT_NEAR(sweeps[point].number(4), 144 + 0.2 * point, 1e-9);
    }
    // Two pattern cards follow each of the 11 frequencies.
    EXPECT_EQ(named(cards, "RP").size(), 22u);
    EXPECT_EQ(named(cards, "GE").size(), 1u);
    EXPECT_EQ(named(cards, "GN").size(), 0u) << "free space";
    // Every modelling choice in the comments.
    std::string comments;
    // The newline keeps the text of neighbouring cards apart, so a phrase looked for below has to
    // stand whole within one card.
    for (const auto& card : named(cards, "CM")) {
        comments += card.fields[0] + "\n";
    }
    EXPECT_THAT(comments, HasSubstr("element diameter 7.2 mm (default)"));
    EXPECT_THAT(comments, HasSubstr("feeder 55.8 ohm (default)"));
    EXPECT_THAT(comments, HasSubstr("termination short"));
    EXPECT_THAT(comments, HasSubstr("frequencies 11 per band (default)"));
    EXPECT_THAT(comments, HasSubstr("segments"));
}

TEST(NecDeck, AUsersDeckHoldsOnlyCardsEveryNec2ProgramReads) {
    // xnec2c, for one, stops at a PT or PQ card with an error.
    const std::set<std::string> common{"CM", "CE", "GW", "GE", "GN", "TL", "EX", "FR", "RP", "EN"};
    for (const char* dual : {"n", "j"}) {
        for (const auto termination :
             {nec::Termination::shortedStub, nec::Termination::resistor, nec::Termination::open}) {
            const cli::Design design = optionsDesign(dual);
            nec::ModelOptions options;
            options.termination = termination;
            const nec::Model model = nec::buildModel(design.parameters, design.result, options);
            const std::string deck = nec::deckText(model, {"a comment"}, model.sweeps);
            for (const Card& card : cardsOf(deck)) {
                EXPECT_EQ(common.count(card.name), 1u)
                    << card.name << " in the deck of dual " << dual << ", termination "
                    << nec::terminationName(termination);
            }
            // The deck lpda runs itself: the same, with the current listing left out before the
            // first sweep, once however often it is asked for.
            const std::string run = nec::withoutCurrentListing(deck);
            // The newlines on both sides make this match a complete card, not a piece of a comment
            // or of a longer line.
            const std::size_t listing = run.find("\nPT -1 0 0 0\n");
            ASSERT_NE(listing, std::string::npos);
            // "PT -1 0 0 0" and its line end take 12 characters, so the newline at listing + 12 is
            // the one directly before the first FR card.
            EXPECT_EQ(run.find("\nFR "), listing + 12);
            // Erasing starts after the leading newline, which belongs to the card before; what
            // remains must equal the user's deck to the byte.
            EXPECT_EQ(std::string(run).erase(listing + 1, 12), deck);
            EXPECT_EQ(nec::withoutCurrentListing(run), run);
        }
    }
}

TEST(NecDeck, DualBandHasTheBandAndThreeTimesTheBand) {
    const cli::Design design = optionsDesign("j");
    const nec::Model model = nec::buildModel(design.parameters, design.result, {});
    const auto sweeps = named(cardsOf(nec::deckText(model, {}, model.sweeps)), "FR");
    // Two bands of 11 points each, so index 11 is the first frequency of the upper band.
    ASSERT_EQ(sweeps.size(), 22u);
    EXPECT_EQ(sweeps[0].number(4), 144);
    EXPECT_EQ(sweeps[11].number(4), 432);
    EXPECT_NEAR(sweeps[12].number(4) - sweeps[11].number(4),
                3 * (sweeps[1].number(4) - sweeps[0].number(4)), 1e-9);
    // The segments follow the highest frequency, three times the band's.
    const double longest = 299.792458 / 438 / 20;
    for (const auto& element : model.elements) {
        // The whole wire divided by its segments is the segment length. It may reach a twentieth
        // of the wavelength at 438 MHz, about 34.2 mm; the tiny allowance absorbs rounding.
        EXPECT_LE(2 * element.halfLengthM / element.segments, longest + 1e-12);
    }
}

TEST(NecDeck, OptionsChangeTheModelAndArePrinted) {
    const cli::Design design = optionsDesign("n");
    nec::ModelOptions options;
    options.diameterMm = 10;
    options.feederOhm = 70;
    options.pointsPerBand = 5;
    options.termination = nec::Termination::resistor;
    const nec::Model model = nec::buildModel(design.parameters, design.result, options);
    const std::string deck = nec::deckText(model, {}, model.sweeps);
    const auto cards = cardsOf(deck);
    EXPECT_EQ(named(cards, "GW")[0].number(8), 0.005) << "the radius in metres";
    const auto lines = named(cards, "TL");
    EXPECT_EQ(lines[0].number(4), -70);
    // The stub is the last TL card. A resistor equal to the 70 ohm feeder appears at its far end
    // as an admittance of 1 / 70, about 0.0143 mho.
    EXPECT_NEAR(lines.back().number(8), 1.0 / 70, 1e-12) << "a load matched to the feeder";
    EXPECT_EQ(named(cards, "FR").size(), 5u);
    EXPECT_THAT(deck, HasSubstr("element diameter 10 mm (given)"));
    EXPECT_THAT(deck, HasSubstr("feeder 70.0 ohm (given)"));
    EXPECT_THAT(deck, HasSubstr("frequencies 5 per band (given)"));
    EXPECT_THAT(deck, HasSubstr("termination resistor"));

    options.termination = nec::Termination::open;
    const nec::Model open = nec::buildModel(design.parameters, design.result, options);
    const auto openCards = cardsOf(nec::deckText(open, {}, open.sweeps));
    // An open feeder has no stub, so both the eighth wire and the seventh line disappear; the
    // other options stay as set above.
    EXPECT_EQ(named(openCards, "GW").size(), 7u);
    EXPECT_EQ(named(openCards, "TL").size(), 6u);
}

TEST(NecDeck, DefaultsFollowTheirRules) {
    struct Case {
        double lowerMHz, upperMHz, lowMm, highMm;
    };
    // Each case gives a band and the range in millimetres that its default element diameter must
    // fall in.
    for (const Case& c : {Case{144, 146, 6, 8}, Case{430, 440, 3, 5}, Case{14, 14.35, 15, 25},
                          Case{28, 29.7, 15, 25}}) {
        const double diameter = nec::defaultDiameterMm(c.lowerMHz, c.upperMHz);
        EXPECT_GE(diameter, c.lowMm) << c.lowerMHz;
        EXPECT_LE(diameter, c.highMm) << c.lowerMHz;
    }
    // The feeder impedance gives 50 ohm back through R0 = Z0 / sqrt(1 + Z0 / (4 sigma' Za)).
    const double feeder = nec::feederOhmFor(50, 310, 0.185);
    // Putting the result back into the formula checks the inversion without fixing its value: 4 x
    // 0.185 x 310 is 229.4, and a feeder of about 55.7 ohm gives 50 again.
    EXPECT_NEAR(feeder / std::sqrt(1 + feeder / (4 * 0.185 * 310)), 50, 1e-9);
    // Points: at most 1 % of the centre frequency apart, at least 11.
    cli::DesignInput wide;
    wide.lowerMHz = 50;
    wide.upperMHz = 450;
    wide.shorteningFactor = 0.89;
    const cli::Design design = cli::designFor(wide);
    const nec::Model model = nec::buildModel(design.parameters, design.result, {});
    EXPECT_EQ(model.elements.size(), 23u);
    // The centre is 250 MHz, so steps may be 2.5 MHz at most; 400 MHz of band needs 160 steps and
    // therefore 161 points, well over the minimum of 11.
    EXPECT_EQ(model.sweeps[0].points, 161);
    EXPECT_LE(model.sweeps[0].stepMHz, 0.01 * 250);
}

TEST(NecDeck, RefusesGeometryThatIsNoSoundModel) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        const char* message;
    };
    // The spacing cases differ in size but must end in the same message; the diameter case must
    // name the option to change.
    const Case cases[] = {
        {"spacings of 0",
         {"nec", "--lower", "144", "--upper", "146", "--factor", ".95", "--spacing", "1e-44"},
         "the spacing factor is too small"},
        {"elements closer than their diameter",
         {"nec", "--lower", "144", "--upper", "146", "--factor", ".95", "--spacing", ".0001"},
         "the spacing factor is too small"},
        {"a wire thicker than its segments",
         {"nec", "--lower", "144", "--upper", "146", "--factor", ".95", "--diameter", "200"},
         "--diameter"},
    };
    for (const Case& c : cases) {
        TempDir folder;
        const ProgramRun run = runLpda(c.arguments);
        // A refusal is exit status 1 with the reason on the error stream and nothing on standard
        // output.
        EXPECT_EQ(run.status, 1) << c.name << ": " << run.err;
        EXPECT_EQ(run.out, "") << c.name;
        EXPECT_THAT(run.err, HasSubstr(c.message)) << c.name;
    }
}

TEST(SplitSweeps, KeepsEveryFrequencyOnceInOrder) {
    const std::vector<nec::Sweep> sweeps{{144, 0.2, 11}, {432, 0.6, 11}};
    // The 22 frequencies are tried whole, in even and uneven shares, one to a piece, and with more
    // parts than frequencies, where 22 pieces come back instead of 40.
    for (const int parts : {1, 2, 3, 4, 7, 15, 22, 40}) {
        const auto pieces = nec::splitSweeps(sweeps, parts);
        EXPECT_EQ(static_cast<int>(pieces.size()), std::min(parts, 22)) << parts;
        std::vector<double> frequencies;
        int smallest = 1000;
        int largest = 0;
        for (const auto& piece : pieces) {
            int count = 0;
            // A piece can hold parts of both bands, so its size is the sum over its sweeps.
            for (const auto& sweep : piece) {
                for (int point = 0; point < sweep.points; ++point) {
                    frequencies.push_back(sweep.frequencyMHz(point));
                }
                count += sweep.points;
            }
            smallest = std::min(smallest, count);
            largest = std::max(largest, count);
        }
        // Stops here on a wrong total, because the loop below indexes up to 21.
        ASSERT_EQ(frequencies.size(), 22u) << parts;
        for (int point = 0; point < 11; ++point) {
            EXPECT_NEAR(frequencies[point], 144 + 0.2 * point, 1e-9);
            EXPECT_NEAR(frequencies[11 + point], 432 + 0.6 * point, 1e-9);
        }
        // Shares differ by one frequency at most: 4 parts of 22 means two pieces of 6 and two of
        // 5.
        EXPECT_LE(largest - smallest, 1) << parts;
    }
}

}  // namespace
}  // namespace lpda::testing
