// The NEC-2 model of a design: every modelling choice resolved, the geometry checked, and
// the card deck written as text. Knows no console and no screen.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "design/design_records.h"
#include "nec/boom_line.h"
#include "nec/nec_ground.h"

namespace lpda::nec {

/// What is behind the longest element.
enum class Termination {
    shortedStub,  // a shorted stub of an eighth of the longest wavelength
    resistor,     // a load matched to the feeder
    open,         // the feeder ends at element 1
};

std::string terminationName(Termination termination);

/// The default feeder found by simulation for a given feed: the feeder impedance whose worst
/// SWR against the feed over a handful of frequencies is least.
struct FeederFound {
    double feederOhm = 0;    // the one used
    double relationOhm = 0;  // what Carrel's relation gives
    double worstSwr = 0;     // against the feed, over the handful of frequencies
    double meanROhm = 0;     // the feed resistance's mean there
    int frequencies = 0;
    bool byRelation = false;  // the relation's feeder held, no search needed
    bool reached = false;     // worstSwr within feederSwrGoal
};

/// The feeders searched for a given feed, and the SWR against it that counts as reached.
inline constexpr double fewestFeederOhm = 50;
inline constexpr double mostFeederOhm = 400;
inline constexpr double feederSwrGoal = 2;

/// The choices a user may make; an empty one takes its documented default.
struct ModelOptions {
    std::optional<double> diameterMm;
    std::optional<double> feederOhm;
    Termination termination = Termination::shortedStub;
    std::optional<int> pointsPerBand;
    std::optional<double> feedOhm;      // what the default feeder aims at; 50 when empty
    bool taper = false;                 // diameters in proportion to the lengths
    std::vector<double> diametersMm;    // per element, element 1 first; overrides the two above
    std::optional<Boom> boom;           // the booms that make the feeder line
    std::string ground = "free";        // a name of grounds()
    std::optional<double> heightM;      // the boom's height over ground
    std::optional<double> stubLengthM;  // the line behind element 1; default wavelength / 8
    PatternReach pattern = PatternReach::whole;
    std::optional<FeederFound> feederFound;  // the default feeder's, when found by simulation
    /// Segments per wavelength of the rule; segmentsPerWavelength when empty.
    std::optional<int> segmentsPerWavelength;
    /// One segmentation, the highest frequency's, for every frequency (as the deck a user is
    /// given); otherwise each step of frequencies is segmented for its own highest.
    bool oneSegmentation = false;
};

/// A model that cannot be built or would not be a sound deck.
struct ModelError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// One FR card: `points` frequencies from `startMHz` in steps of `stepMHz`.
struct Sweep {
    double startMHz = 0;
    double stepMHz = 0;
    int points = 0;

    double frequencyMHz(int index) const { return startMHz + index * stepMHz; }
};

struct ElementWire {
    double halfLengthM = 0;  // boom centre to tip
    double positionM = 0;    // along the boom from element 1
    int segments = 0;        // odd, so a centre segment takes the feeder
    double diameterMm = 0;
};

/// The dummy wire that carries the termination at the far end of its line.
struct TerminationWire {
    double positionM = 0;
    double halfLengthM = 0;
};

struct Model {
    std::vector<ElementWire> elements;  // element 1 (longest) first
    double diameterMm = 0;              // element 1's; every element's unless tapered
    bool diameterIsDefault = true;
    bool tapered = false;
    bool diametersGiven = false;  // every element its own diameter, given
    double feederOhm = 0;
    bool feederIsDefault = true;
    std::optional<FeederFound> feederFound;  // how the default feeder was found by simulation
    double meanElementOhm = 0;               // 120 (ln(L/d) - 2.25), averaged over the elements
    double relativeSpacing = 0;              // sigma / sqrt(tau)
    double targetFeedOhm = 50;               // what the default feeder impedance aims at
    bool feedIsDefault = true;
    std::optional<Boom> boom;
    double boomSpacingMm = 0;  // centre to centre, for feederOhm
    Termination termination = Termination::shortedStub;
    double terminationLineM = 0;  // the stub (or the load's line): longest wavelength / 8
    bool stubIsDefault = true;
    std::optional<TerminationWire> terminationWire;
    std::vector<Sweep> sweeps;  // the band, and three times the band for a dual-band design
    bool pointsAreDefault = true;
    double highestMHz = 0;
    int perWavelength = 20;             // segments per wavelength of the rule
    double longestSegmentAllowedM = 0;  // a perWavelength-th of the wavelength at segmentedMHz
    double segmentedMHz = 0;            // what the elements' segments are for: highestMHz
    bool oneSegmentation = false;       // every frequency as segmented now (no steps)
    Ground ground;                      // free space unless given
    PatternReach pattern = PatternReach::whole;
    double heightM = 0;  // of the boom (every wire) over ground; 0 in free space

    int frequencyCount() const;
    int segmentCount() const;
};

/// Segments of the rule: at least 20 per wavelength at the highest frequency they serve, odd,
/// at least 9 per element.
inline constexpr int segmentsPerWavelength = 20;
inline constexpr int fewestSegments = 9;
/// lpda's own runs segment the frequencies in steps: a frequency is solved on the segmentation
/// of the step it lies in, each step this factor below the one above it, the first at the
/// highest frequency. A band narrower than the factor keeps one segmentation.
inline constexpr double segmentationStep = 1.1;
inline constexpr double speedOfLightMps = 299'792'458.0;

/// The default element diameter: 5 mm x sqrt(wavelength at the band's centre / 1 m), rounded
/// to 0.1 mm (about 7 mm on 2 m, 4 mm on 70 cm, 16-23 mm on 10-20 m).
double defaultDiameterMm(double lowerMHz, double upperMHz);

/// The feeder impedance that gives `feedOhm` at the feed point by the classic relation
/// R0 = Z0 / sqrt(1 + Z0 / (4 sigma' Za)), solved for Z0.
double feederOhmFor(double feedOhm, double meanElementOhm, double relativeSpacing);

/// Element diameters in proportion to the element lengths from element 1's (a constant
/// length-to-diameter ratio, so each is tau times the one before), to 0.01 mm.
std::vector<double> taperedDiametersMm(double firstMm, const DesignResult& result);

/// Centre spacing over tube diameter of two round booms that form a line of this impedance.
double boomSpacingRatioFor(double feederOhm);

/// Builds the model of a calculable design; throws ModelError for a design or a choice that
/// gives no sound deck (non-positive lengths, elements on top of each other, ...).
Model buildModel(const DesignParameters& parameters, const DesignResult& result,
                 const ModelOptions& options);

/// The frequency whose segmentation solves `frequencyMHz`: the top of its step (highestMHz,
/// highestMHz / step, highestMHz / step^2, ...); `segmentedMHz` itself for one segmentation.
double segmentationMHzFor(const Model& model, double frequencyMHz);

/// The model with every element segmented for `frequencyMHz` by the rule (a copy that keeps
/// that one segmentation).
Model segmentedFor(const Model& model, double frequencyMHz);

/// One nec2c deck of lpda's own runs: frequencies of one step, on its segmentation.
struct SegmentedPiece {
    double segmentedMHz = 0;
    std::vector<Sweep> sweeps;
    int segments = 0;  // of the model on that segmentation
    double cost = 0;   // nec2c's work for these frequencies, relative (pieceCost)
};

/// nec2c's work for one frequency of a model of `segments` segments, relative to others:
/// filling the matrix grows with their square, factoring it with their cube.
double frequencyCost(int segments);

/// The sweeps cut where the segmentation steps, and each step into pieces of at most `grain`
/// cost or a single frequency (none cut when `grain` is 0 or less), in order of frequency.
std::vector<SegmentedPiece> segmentedPieces(const Model& model, const std::vector<Sweep>& sweeps,
                                            double grain);

/// nec2c's work for the model's sweeps as lpda's runs segment them (frequencyCost summed).
double sweepCost(const Model& model, const std::vector<Sweep>& sweeps);

/// The deck: comment cards (`comments`, then the modelling choices), the geometry (at the
/// height over the ground), the feeder, the termination, the source, the ground, and every
/// frequency of the given sweeps with its pattern cards.
std::string deckText(const Model& model, const std::vector<std::string>& comments,
                     const std::vector<Sweep>& sweeps);

/// The modelling choices, one line each, as the deck's comments (`ofTheDeck`: its segmentation
/// for all of its frequencies) and `simulate` print them (the steps lpda's runs take).
std::vector<std::string> choiceLines(const Model& model, bool ofTheDeck = false);

/// The sweeps split into at most `parts` contiguous pieces of nearly equal point counts, in
/// order; together they hold every frequency of `sweeps` once.
std::vector<std::vector<Sweep>> splitSweeps(const std::vector<Sweep>& sweeps, int parts);

/// A number as NEC reads it: the shortest text that reads back as the same double.
std::string numberText(double value);

}  // namespace lpda::nec
