#include "lpda/command/option_groups.h"

#include <cmath>

#include "console/translation.h"
#include "lpda/command/option_checks.h"
#include "lpda/evaluation/run_control.h"
#include "nec/nec_ground.h"

namespace lpda::cli {

std::string designGroup() {
    return tr("Design");
}
std::string modelGroup() {
    return tr("Model");
}
std::string builderGroup() {
    return tr("Builder");
}
std::string sweepGroup() {
    return tr("Sweep");
}
std::string outputGroup() {
    return tr("Output");
}

void DesignArguments::add(CLI::App* command, OptionUse how) {
    use = how;
    const bool search = how == OptionUse::search;
    nameOption =
        command
            ->add_option("NAME", name,
                         search ? tr("data set whose band is searched")
                                : tr("data set, as lpdacalc's load dialog takes it: ini is "
                                     "INI.DAT, sets/ini is sets/INI.DAT"))
            ->group(designGroup());
    lowerOption = command->add_option("--lower", lowerMHz, tr("lower limit frequency"))
                      ->type_name("MHZ")
                      ->check(decimalNumber())
                      ->group(designGroup());
    upperOption = command->add_option("--upper", upperMHz, tr("upper limit frequency"))
                      ->type_name("MHZ")
                      ->check(decimalNumber())
                      ->group(designGroup());
    nameOption->excludes(lowerOption)->excludes(upperOption);
    lowerOption->needs(upperOption);
    upperOption->needs(lowerOption);
    if (search) {
        series = "any";
        seriesOption =
            command->add_option("--series", series, tr("classic, carrel or any (default)"))
                ->type_name("classic|carrel|any")
                ->check(CLI::IsMember({"classic", "carrel", "any"}))
                ->group(designGroup());
        tauOption = command->add_option("--tau", tauText, tr("shortening factor: VALUE or MIN:MAX"))
                        ->type_name("T|MIN:MAX")
                        ->group(designGroup());
        sigmaOption =
            command->add_option("--sigma", sigmaText, tr("spacing factor: VALUE or MIN:MAX"))
                ->type_name("S|MIN:MAX")
                ->group(designGroup());
        return;
    }
    series = "classic";
    factorOption = command->add_option("--factor", factor, tr("shortening factor (at most .989)"))
                       ->type_name("TAU")
                       ->check(decimalNumber())
                       ->group(designGroup());
    spacingOption =
        command
            ->add_option("--spacing", spacing,
                         tr("spacing factor, at most .19; none (or 0 and below): the guide value"))
            ->type_name("SIGMA")
            ->check(decimalNumber())
            ->group(designGroup());
    dualOption = command->add_option("--dual", dual, tr("dual band: j or n (default n)"))
                     ->type_name("j|n")
                     ->check(CLI::IsMember({"j", "n"}))
                     ->group(designGroup());
    command
        ->add_flag("--guide", guide,
                   tr("use the spacing guide value whatever the data set or --spacing says"))
        ->group(designGroup());
    seriesOption =
        command
            ->add_option("--series", series,
                         tr("element series: classic (lpdacalc's, the default) or carrel (every "
                            "length and spacing tau times the previous one; single band only)"))
            ->type_name("classic|carrel")
            ->check(CLI::IsMember({"classic", "carrel"}))
            ->group(designGroup());
    for (auto* option : {factorOption, spacingOption, dualOption}) {
        nameOption->excludes(option);
    }
    lowerOption->needs(factorOption);
    factorOption->needs(lowerOption);
    spacingOption->needs(lowerOption);
    dualOption->needs(lowerOption);
}

DesignInput DesignArguments::input() const {
    DesignInput result;
    if (nameOption->count() > 0) {
        result.dataSet = name;
    }
    if (lowerOption->count() > 0) {
        result.lowerMHz = lowerMHz;
        result.upperMHz = upperMHz;
        if (factorOption != nullptr) {
            result.shorteningFactor = factor;
        }
    }
    if (spacingOption != nullptr && spacingOption->count() > 0) {
        result.spacingFactor = spacing;
    }
    if (dualOption != nullptr && dualOption->count() > 0) {
        result.dualBand = dual;
    }
    result.guide = guide;
    result.series = seriesNamed(series).value_or(Series::classic);
    return result;
}

bool DesignArguments::given() const {
    return nameOption->count() > 0 || lowerOption->count() > 0;
}

void ModelArguments::addElements(CLI::App* command, const std::string& diameterHelp) {
    diameterOption = command->add_option("--diameter", diameterMm, diameterHelp)
                         ->type_name("MM")
                         ->check(elementDiameter())
                         ->group(modelGroup());
    builder.addTaper(command);
    command->get_option("--taper")->group(modelGroup());
}

void ModelArguments::add(CLI::App* command, OptionUse how) {
    use = how;
    const bool search = how == OptionUse::search;
    std::vector<std::string> groundChoices;
    for (const auto& choice : nec::grounds()) {
        groundChoices.push_back(choice.name);
    }
    groundOption =
        command
            ->add_option("--ground", ground,
                         tr("the ground under the antenna (default free: free space): perfect, or "
                            "real ground by NEC's Sommerfeld-Norton method: average (permittivity "
                            "13, 0.005 S/m), poor (5, 0.001 S/m), good (20, 0.0303 S/m), sea (81, "
                            "5 S/m), fresh-water (80, 0.001 S/m)"))
            ->type_name(nec::groundNames())
            ->check(CLI::IsMember(groundChoices))
            ->group(modelGroup());
    heightOption = command->add_option("--height", heightM, tr("the boom's height over the ground"))
                       ->type_name("M")
                       ->check(decimalNumber())
                       ->group(modelGroup());
    addElements(command, tr("element diameter; default 5 mm x sqrt(centre wavelength / 1 m)"));
    if (search) {
        feederOption = command
                           ->add_option("--feeder-ohm", feederText,
                                        tr("boom line impedance: VALUE or MIN:MAX"))
                           ->type_name("Z|MIN:MAX")
                           ->group(modelGroup());
        termination = "resistor";
        terminationOption =
            command
                ->add_option(
                    "--termination", termination,
                    tr("behind the longest element: resistor (a matched load, the default here: a "
                       "reactive one puts narrow resonances into wide designs), short (a shorted "
                       "stub, whose length --stub-cm then searches) or open"))
                ->type_name("short|resistor|open")
                ->check(CLI::IsMember({"short", "resistor", "open"}))
                ->group(modelGroup());
        stubOption = command
                         ->add_option("--stub-cm", stubText,
                                      tr("stub behind the longest element: VALUE or MIN:MAX"))
                         ->type_name("CM|MIN:MAX")
                         ->group(modelGroup());
    } else {
        builder.addFeed(command);
        command->get_option("--feed-ohm")->group(modelGroup());
        feederOption = command
                           ->add_option("--feeder-ohm", feederOhm,
                                        tr("impedance of the boom line; default: the value that "
                                           "gives 50 ohm at the feed point"))
                           ->type_name("Z")
                           ->check(decimalNumber())
                           ->group(modelGroup());
        termination = "short";
        terminationOption =
            command
                ->add_option(
                    "--termination", termination,
                    tr("behind the longest element: short (a shorted stub of an eighth of the "
                       "longest wavelength, the default), resistor (a matched load) or open"))
                ->type_name("short|resistor|open")
                ->check(CLI::IsMember({"short", "resistor", "open"}))
                ->group(modelGroup());
        stubOption = command
                         ->add_option("--stub-cm", stubCm,
                                      tr("length of the stub (or the load's line) behind the "
                                         "longest element; default an eighth of the longest "
                                         "wavelength"))
                         ->type_name("CM")
                         ->check(CLI::PositiveNumber)
                         ->group(modelGroup());
    }
    builder.addBoom(command);
    builder.boomOption->group(builderGroup());
}

std::optional<double> ModelArguments::diameterGiven() const {
    return diameterOption != nullptr && diameterOption->count() > 0 ? std::optional(diameterMm)
                                                                    : std::nullopt;
}

nec::Termination ModelArguments::terminationGiven() const {
    return termination == "resistor" ? nec::Termination::resistor
           : termination == "open"   ? nec::Termination::open
                                     : nec::Termination::shortedStub;
}

nec::ModelOptions ModelArguments::options() const {
    nec::ModelOptions result;
    result.diameterMm = diameterGiven();
    if (use == OptionUse::design) {
        if (feederOption->count() > 0) {
            result.feederOhm = feederOhm;
        }
        if (stubOption->count() > 0) {
            result.stubLengthM = stubCm / 100;
        }
    }
    result.ground = ground;
    if (heightOption->count() > 0) {
        result.heightM = heightM;
    }
    result.termination = terminationGiven();
    builder.applyTo(result);
    return result;
}

void SweepArguments::addPoints(CLI::App* command) {
    pointsOption = command
                       ->add_option("--points", points,
                                    tr("frequency points per band; default: at most 1 % of the "
                                       "centre frequency apart, at least 11, then the fine "
                                       "sweep; given: a plain grid of N points"))
                       ->type_name("N")
                       ->check(decimalWholeNumber())
                       ->check(CLI::Range(1, 10000))
                       ->group(sweepGroup());
}

void SweepArguments::addReference(CLI::App* command, const std::string& help) {
    referenceOption = command->add_option("--z0", referenceOhm, help)
                          ->type_name("OHM")
                          ->check(referenceImpedance())
                          ->group(sweepGroup());
}

void SweepArguments::addRuns(CLI::App* command, double limitSeconds, const std::string& limitHelp) {
    timeLimitSeconds = limitSeconds;
    command->add_option("--jobs", jobs, tr("nec2c runs at once (default: one per core)"))
        ->type_name("N")
        ->check(decimalWholeNumber())
        ->check(CLI::Range(1, 1024))
        ->group(sweepGroup());
    command->add_option("--time-limit", timeLimitSeconds, limitHelp)
        ->type_name("SECONDS")
        ->check(CLI::Validator(secondsCheck, ""))
        ->group(sweepGroup());
}

void SweepArguments::addTiming(CLI::App* command) {
    command
        ->add_flag("--timing", timing,
                   tr("report wall time and the CPU time of lpda and of nec2c on standard error"))
        ->group(sweepGroup());
}

std::optional<double> SweepArguments::referenceGiven() const {
    return referenceOption != nullptr && referenceOption->count() > 0 ? std::optional(referenceOhm)
                                                                      : std::nullopt;
}

std::optional<int> SweepArguments::pointsGiven() const {
    return pointsOption != nullptr && pointsOption->count() > 0 ? std::optional(points)
                                                                : std::nullopt;
}

void addMount(CLI::App* command, BuilderArguments& builder) {
    builder.addMount(command);
    builder.mountOption->group(builderGroup());
    command->get_option("--clamp-mm")->group(builderGroup());
}

CLI::Option* addOutput(CLI::App* command, const std::string& name, std::string& target,
                       const std::string& help, const std::string& typeName, bool standardOutput) {
    return command->add_option(name, target, help)
        ->type_name(typeName)
        ->check(outputFileName(standardOutput))
        ->group(outputGroup());
}

CLI::Option* addOutputFlag(CLI::App* command, const std::string& name, bool& target,
                           const std::string& help) {
    return command->add_flag(name, target, help)->group(outputGroup());
}

}  // namespace lpda::cli
