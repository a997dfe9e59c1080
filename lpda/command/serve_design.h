// What the designer page asks of a design, as JSON, turned into what the command line takes:
// the same inputs, the same checks, the same functions and so the same figures and bytes.
#pragma once

#include <stdexcept>
#include <string>

namespace lpda::cli {

/// A request the page cannot have meant: not JSON, a field lpda does not know, a value of the
/// wrong kind. Its text says which.
struct RequestError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// The answer of `lpda table --json` with the options the request names. The request is an
/// object of the options without their dashes: "lower", "upper", "factor", "spacing", "dual"
/// ("j"/"n"), "guide", "series" ("classic"/"carrel"), "boom" ("round:30"), "mount"
/// ("insulated"/"bonded"), "clamp_mm", "taper", "diameter" (mm). A data set is never named:
/// the page reads no file of the machine. Throws RequestError for a malformed request and
/// DesignError (or another std::exception with lpda's message) for a design lpda refuses.
std::string tableAnswer(const std::string& request);

}  // namespace lpda::cli
