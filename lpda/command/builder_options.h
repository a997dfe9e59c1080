// The options of an antenna as a builder makes it: its feed, its booms, its element taper and
// how the elements sit on the booms.
#pragma once

#include <CLI/CLI.hpp>
#include <optional>
#include <string>

#include "lpda/antenna/construction.h"
#include "lpda/antenna/design_input.h"
#include "lpda/antenna/table.h"
#include "nec/nec_model.h"

namespace lpda::cli {

struct BuilderArguments {
    double feedOhm = 50;
    std::string boom;
    bool taper = false;
    std::string mount;
    double clampMm = 0;
    CLI::Option* feedOption = nullptr;
    CLI::Option* boomOption = nullptr;
    CLI::Option* mountOption = nullptr;

    void addFeed(CLI::App* command);
    void addBoom(CLI::App* command);
    void addTaper(CLI::App* command);
    /// --mount and --clamp-mm; they need --boom, added before.
    void addMount(CLI::App* command);

    std::optional<nec::Boom> boomGiven() const;
    std::optional<Mounting> mounting() const;
    /// The feed, the booms and the taper into the model's choices.
    void applyTo(nec::ModelOptions& options) const;
};

/// Refuses (UsageError) a boom of --mount wider than the design's elements allow.
void checkBoomFits(const Design& design, const std::optional<Mounting>& mounting);

/// The cut list's extras in `lpda table`: the tubes of the mount, and the diameters when a
/// taper or a diameter is asked for.
CutListOptions cutListOptions(const Design& design, const std::optional<Mounting>& mounting,
                              bool taper, std::optional<double> diameterMm,
                              const std::vector<double>& perElementMm = {});

/// The booms' spacing as the model's feeder line; none without booms that make it.
std::optional<BoomSpacing> boomSpacingOf(const nec::Model& model);

/// --power into `powerW`.
CLI::Option* addPowerOption(CLI::App* command, double& powerW);

/// The cut list after `lpda simulate`'s report when a mount is given, with the model's
/// diameters when tapered; empty otherwise.
std::string modelCutList(const Design& design, const nec::Model& model,
                         const std::optional<Mounting>& mounting);

}  // namespace lpda::cli
