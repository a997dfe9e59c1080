// What the designer page asks of a design: the design document (the JSON text of NAME.lpda)
// in, what lpda's subcommand prints for that document out, through the same functions.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "lpda/antenna/design_document.h"
#include "lpda/antenna/design_input.h"
#include "nec/nec_runner.h"

namespace lpda::cli {

/// The design in force of a document, as every subcommand takes a design file: the document
/// with the design's own values, and the design computed from it. Throws DesignError (or
/// another std::exception with lpda's message).
struct DocumentInForce {
    DesignDocument document;
    Design design;
};
DocumentInForce documentInForce(const std::string& document);

/// `lpda table --json NAME.lpda` for the document's text. A document names no file: the page
/// reads none of the machine. Throws DesignError (or another std::exception with lpda's
/// message) for a document or a design lpda refuses.
std::string tableAnswer(const std::string& document);

/// `lpda table --csv NAME.lpda`.
std::string tableCsvAnswer(const std::string& document);

/// `lpda nec NAME.lpda`: the NEC-2 card deck.
std::string necDeckAnswer(const std::string& document);

/// The bytes `lpda table NAME.lpda --save-design FILE` writes: the design in force.
std::string designFileAnswer(const std::string& document);

/// nec2c as `lpda simulate` without --jobs and --time-limit runs it, its progress told; none
/// when nec2c is not on PATH.
std::optional<nec::RunSettings> pageRunSettings(const nec::Model& model,
                                                const std::function<void(int, int)>& progress);

/// The same, or lpda simulate's message (a std::runtime_error) when nec2c is not on PATH.
nec::RunSettings pageRunSettingsOrRefuse(const nec::Model& model,
                                         const std::function<void(int, int)>& progress);

}  // namespace lpda::cli
