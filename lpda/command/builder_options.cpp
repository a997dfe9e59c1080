/*
 * Turns the builder options of a CLI11 command into a mounting, model options and cut list extras.
 * The add methods bind the object's fields to the command, so the object must stay in place until
 * parsing is over, and addBoom has to run before addMount, which uses its option pointer.
 * Validators test the text while it is parsed; boomGiven and mounting convert it afterwards, and
 * applyTo builds on both. The free functions at the end work from a finished design or model
 * instead and refuse mountings that do not fit.
 */
#include "lpda/command/builder_options.h"

#include <charconv>
#include <cmath>

#include "console/translation.h"
#include "lpda/command/optimise_command.h"
#include "lpda/command/option_checks.h"

namespace lpda::cli {

namespace {

/// A length of 0 mm or more, finite.
CLI::Validator millimetresOrZero() {
    // CLI11 takes an empty string as accepted and other text as the error message. The whole text
    // has to be consumed, so "5mm" is refused although it starts with a number. The finite test is
    // needed because from_chars reads "inf" and "nan", and a NaN would pass the test for values
    // below 0.
    return CLI::Validator(
        [](std::string& text) {
            double value = 0;
            const auto [end, error] =
                std::from_chars(text.data(), text.data() + text.size(), value);
            if (error != std::errc{} || end != text.data() + text.size() || !std::isfinite(value) ||
                value < 0) {
                return std::string(tr("must be a length of 0 mm or more, not ") + text);
            }
            return std::string();
        },
        "");
}

}  // namespace

void BuilderArguments::addFeed(CLI::App* command) {
    // The pointer is kept because feedOhm holds 50 whether or not the user typed it; applyTo asks
    // the option's count instead.
    feedOption = command
                     ->add_option("--feed-ohm", feedOhm,
                                  tr("impedance at the feed point that the default feeder aims at "
                                     "(default 50; 200 for a 4:1 balun); --z0 defaults to it"))
                     ->type_name("R")
                     ->check(feedImpedance());
}

void BuilderArguments::addBoom(CLI::App* command) {
    boomOption =
        command
            ->add_option("--boom", boom,
                         tr("the booms, round:DIAMETER_MM or square:SIDE_MM: the centre "
                            "spacing that makes the feeder line, and the cut list's faces"))
            ->type_name("round:D|square:W")
            ->check(CLI::Validator(
                [](std::string& text) {
                    // The parsed boom is dropped here and the text stays in `boom`; boomGiven
                    // parses it again with the same function, so both agree on what is valid.
                    return nec::boomFromText(text)
                               ? std::string()
                               : tr("give round:DIAMETER_MM or square:SIDE_MM, not ") + text;
                },
                ""));
}

void BuilderArguments::addTaper(CLI::App* command) {
    command->add_flag("--taper", taper,
                      tr("element diameters in proportion to the lengths (tau per element) from "
                         "element 1's --diameter"));
}

void BuilderArguments::addMount(CLI::App* command) {
    mountOption = command
                      ->add_option("--mount", mount,
                                   tr("how the elements sit on the booms: feeder-boom (each half "
                                      "on its own boom, the booms the feeder: the geometry alone) "
                                      "or through-boom (through one metal support boom, insulated, "
                                      "a separate feeder: DL6WU's boom correction); gives the tube "
                                      "each half is cut to"))
                      ->type_name("feeder-boom|through-boom")
                      ->transform(CLI::Validator(
                          [](std::string& text) {
                              // The words of earlier versions: both were halves on their own
                              // feeder booms.
                              if (text == "insulated" || text == "bonded") {
                                  // The rewritten word reaches `mount` because the validator is
                                  // attached with transform; check would not store the change.
                                  // Code after parsing therefore meets just the current names.
                                  text = "feeder-boom";
                              }
                              return mountNamed(text) ? std::string()
                                                      : tr("give feeder-boom or through-boom, "
                                                           "not ") +
                                                            text;
                          },
                          ""))
                      ->needs(boomOption);
    // The clamp length means nothing without a mount, and a mount nothing without a boom, so
    // --clamp-mm pulls in --mount and, through it, --boom.
    command
        ->add_option("--clamp-mm", clampMm,
                     tr("of each tube, the length held in its clamp (or in the boom); default 0"))
        ->type_name("L")
        ->check(millimetresOrZero())
        ->needs(mountOption);
}

// The value is written through the reference during parsing, so the caller's variable has to
// outlive it. Without the option it keeps what the caller put there; 0 is refused.
CLI::Option* addPowerOption(CLI::App* command, double& powerW) {
    return command
        ->add_option("--power", powerW,
                     tr("the transmitter's power, for the watts the termination (and any other "
                        "load) takes and the resistor's rating (default 1000)"))
        ->type_name("W")
        ->check(CLI::PositiveNumber);
}

std::optional<nec::Boom> BuilderArguments::boomGiven() const {
    // A command that never called addBoom leaves the pointer null, so that is tested before the
    // count.
    if (boomOption == nullptr || boomOption->count() == 0) {
        return std::nullopt;
    }
    return nec::boomFromText(boom);
}

std::optional<Mounting> BuilderArguments::mounting() const {
    const auto boomNow = boomGiven();
    if (mountOption == nullptr || mountOption->count() == 0 || !boomNow) {
        return std::nullopt;
    }
    // The fallback is for the type's sake: the validator has already refused a word that
    // mountNamed does not know.
    return Mounting{*boomNow, mountNamed(mount).value_or(Mount::feederBoom), clampMm};
}

void BuilderArguments::applyTo(nec::ModelOptions& options) const {
    // Without --feed-ohm the model's own setting stays untouched, so this class's 50 is not passed
    // on as if it had been asked for.
    if (feedOption != nullptr && feedOption->count() > 0) {
        options.feedOhm = feedOhm;
    }
    // Through a support boom the feeder is a line of its own: the boom makes no feeder.
    const auto mountNow = mounting();
    // The boom of a through-boom mount still reaches the cut list through mounting(), but passing
    // it to the model would make it the feeder line.
    options.boom = mountNow && mountNow->mount == Mount::throughBoom ? std::nullopt : boomGiven();
    options.taper = taper;
}

void checkBoomFits(const Design& design, const std::optional<Mounting>& mounting) {
    if (mounting) {
        if (const std::string problem = boomFitProblem(design, *mounting); !problem.empty()) {
            throw UsageError("--boom: " + problem);
        }
    }
}

CutListOptions cutListOptions(const Design& design, const std::optional<Mounting>& mounting,
                              bool taper, std::optional<double> diameterMm,
                              const std::vector<double>& perElementMm) {
    // Both mounting checks come before the diameters are chosen, so an unfit boom is reported
    // first. A list per element wins over taper and single diameter; with none of the three,
    // diametersMm and its note stay empty.
    CutListOptions options;
    options.mounting = mounting;
    checkBoomFits(design, mounting);
    // The count is tested first because an empty design would otherwise index the lengths at -1.
    if (mounting && design.result.elementCount > 0) {
        checkMounting(*mounting, design.result.elementLengthsCm[design.result.elementCount - 1]);
    }
    if (!perElementMm.empty()) {
        // Diameters are matched to elements by position, so the counts must agree: 3 diameters for
        // a design of 10 elements throw rather than leave 7 without one.
        if (static_cast<int>(perElementMm.size()) != design.result.elementCount) {
            throw std::runtime_error(tr("the design has ") +
                                     std::to_string(design.result.elementCount) +
                                     tr(" elements, the diameters given are for ") +
                                     std::to_string(perElementMm.size()));
        }
        options.diametersMm = perElementMm;
        options.diameterNote = tr("every element its own (given)");
        return options;
    }
    if (taper || diameterMm) {
        const double first = diameterMm.value_or(
            nec::defaultDiameterMm(design.parameters.lowerMHz, design.parameters.upperMHz));
        // Written as a negated comparison so that a NaN fails it too; the second test catches
        // infinity.
        if (!(first > 0) || !std::isfinite(first)) {
            throw std::runtime_error(tr("the element diameter must be positive, not ") +
                                     nec::numberText(first) + " mm");
        }
        // The parentheses matter: a count of 4 and a first of 6 give four entries of 6.
        options.diametersMm = taper ? nec::taperedDiametersMm(first, design.result)
                                    : std::vector<double>(design.result.elementCount, first);
        // The default's formula is spelled out in this text, so a change to nec::defaultDiameterMm
        // has to be carried over here.
        options.diameterNote =
            std::string(taper ? tr("in proportion to the lengths from element 1's ")
                              : tr("on every element ")) +
            nec::numberText(first) + " mm" +
            (diameterMm ? tr(" (given)") : tr(" (default: 5 mm x sqrt(centre wavelength / 1 m))"));
    }
    return options;
}

std::optional<BoomSpacing> boomSpacingOf(const nec::Model& model) {
    if (!model.boom) {
        return std::nullopt;
    }
    // The values follow BoomSpacing's field order. Three of them are plain doubles, so a swap
    // would compile and print wrong figures. The last is true just when a feeder was found and not
    // by the relation.
    return BoomSpacing{*model.boom, model.feederOhm, model.boomSpacingMm, model.targetFeedOhm,
                       model.feederFound && !model.feederFound->byRelation};
}

std::string modelCutList(const Design& design, const nec::Model& model,
                         const std::optional<Mounting>& mounting) {
    CutListOptions options;
    options.mounting = mounting;
    if (!options.mounting) {
        return "";
    }
    // The model holds metres and the check takes centimetres: a half of 0.25 m is passed as 25.
    // The model must have at least one element for back().
    checkMounting(*options.mounting, model.elements.back().halfLengthM * 100);
    // Without taper the list stays empty, so no diameters are handed to the cut list.
    if (model.tapered) {
        for (const auto& element : model.elements) {
            options.diametersMm.push_back(element.diameterMm);
        }
    }
    return tr("cut list\n") + cutListText(design, options);
}

}  // namespace lpda::cli
