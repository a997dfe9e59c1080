#include "lpda/command/serve_design.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <set>

#include "console/translation.h"
#include "lpda/antenna/design_input.h"
#include "lpda/antenna/table.h"
#include "lpda/command/builder_options.h"
#include "nec/boom_line.h"
#include "nec/nec_model.h"

namespace lpda::cli {
namespace {

using nlohmann::json;

const std::set<std::string>& tableFields() {
    static const std::set<std::string> fields{"lower", "upper",    "factor", "spacing",
                                              "dual",  "guide",    "series", "boom",
                                              "mount", "clamp_mm", "taper",  "diameter"};
    return fields;
}

json parsedObject(const std::string& request, const std::set<std::string>& fields) {
    json object = json::parse(request, nullptr, false);
    if (object.is_discarded() || !object.is_object()) {
        throw RequestError("the request is not a JSON object");
    }
    for (const auto& [key, value] : object.items()) {
        if (fields.count(key) == 0) {
            throw RequestError("no field " + key);
        }
    }
    return object;
}

std::optional<double> numberField(const json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) {
        return std::nullopt;
    }
    if (!found->is_number()) {
        throw RequestError(std::string(key) + " is not a number");
    }
    return found->get<double>();
}

std::optional<std::string> textField(const json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) {
        return std::nullopt;
    }
    if (!found->is_string()) {
        throw RequestError(std::string(key) + " is not a text");
    }
    return found->get<std::string>();
}

bool flagField(const json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) {
        return false;
    }
    if (!found->is_boolean()) {
        throw RequestError(std::string(key) + " is not true or false");
    }
    return found->get<bool>();
}

/// The design's inputs as --lower, --upper, --factor, --spacing, --dual, --guide and --series
/// give them; lower, upper and factor go together as the command line wants them.
DesignInput designInputOf(const json& object) {
    DesignInput input;
    input.lowerMHz = numberField(object, "lower");
    input.upperMHz = numberField(object, "upper");
    input.shorteningFactor = numberField(object, "factor");
    if (!input.lowerMHz || !input.upperMHz || !input.shorteningFactor) {
        throw RequestError("give lower, upper and factor");
    }
    input.spacingFactor = numberField(object, "spacing");
    if (const auto dual = textField(object, "dual")) {
        if (*dual != "j" && *dual != "n") {
            throw RequestError("dual: j or n, not " + *dual);
        }
        input.dualBand = *dual;
    }
    input.guide = flagField(object, "guide");
    if (const auto series = textField(object, "series")) {
        const auto named = seriesNamed(*series);
        if (!named) {
            throw RequestError("series: classic or carrel, not " + *series);
        }
        input.series = *named;
    }
    return input;
}

}  // namespace

std::string tableAnswer(const std::string& request) {
    const json object = parsedObject(request, tableFields());
    const DesignInput input = designInputOf(object);
    const Design design = designFor(input);

    CutListOptions options;
    const auto boomText = textField(object, "boom");
    const auto mountText = textField(object, "mount");
    if (mountText) {
        if (!boomText) {
            throw RequestError("--mount needs --boom");
        }
        const auto boom = nec::boomFromText(*boomText);
        if (!boom) {
            throw RequestError(tr("give round:DIAMETER_MM or square:SIDE_MM, not ") + *boomText);
        }
        if (*mountText != "insulated" && *mountText != "bonded") {
            throw RequestError("mount: insulated or bonded, not " + *mountText);
        }
        const double clampMm = numberField(object, "clamp_mm").value_or(0);
        if (!(clampMm >= 0) || !std::isfinite(clampMm)) {
            throw RequestError("clamp_mm: a length of 0 mm or more");
        }
        options.mounting =
            Mounting{*boom, *mountText == "bonded" ? Mount::bonded : Mount::insulated, clampMm};
    }
    options = cutListOptions(design, options.mounting, flagField(object, "taper"),
                             numberField(object, "diameter"));
    return tableJson(design, options);
}

}  // namespace lpda::cli
