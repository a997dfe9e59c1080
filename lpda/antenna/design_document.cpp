/*
 * Turns a design file's JSON text into a DesignDocument and back, and derives from that document
 * what the design and model steps take. Reading runs from readDesignDocument through readInto to
 * small typed helpers, which are handed the JSON place they stand at and throw DesignError naming
 * it. Writing builds an ordered tree in designDocumentText and prints it with writeValue. Both
 * directions spell out the key names and default words themselves, so a change to one needs the
 * same change in the other. Whether the bands make sense together is not judged while reading:
 * bandProblem does that and returns a text.
 */
#include "lpda/antenna/design_document.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>
#include <set>

#include "console/translation.h"
#include "nec/nec_ground.h"

namespace lpda::cli {

namespace {

using nlohmann::ordered_json;

// Never returns, so the helpers below use the value right after their check without an else
// branch. The root's place is the empty string and is shown as "/"; deeper places are built by
// appending, as in "/bands/0/lower_mhz".
[[noreturn]] void refuse(const std::string& place, const std::string& what) {
    throw DesignError(tr("design file: ") + (place.empty() ? std::string("/") : place) + ": " +
                      what);
}

/// An object whose keys are all among `known`.
const ordered_json& object(const ordered_json& value, const std::string& place,
                           std::initializer_list<const char*> known) {
    // The kind is tested before the keys, since items() also walks arrays, with their indexes as
    // keys, and an array would then be reported as having an unknown key "0".
    if (!value.is_object()) {
        refuse(place, tr("must be an object"));
    }
    for (const auto& item : value.items()) {
        const std::string& key = item.key();
        if (std::none_of(known.begin(), known.end(),
                         [&key](const char* name) { return key == name; })) {
            refuse(place + "/" + key, tr("unknown key"));
        }
    }
    return value;
}

// Whole numbers pass too and are converted to double. The writer depends on this, because it
// prints 14.0 as plain 14.
double numberAt(const ordered_json& value, const std::string& place) {
    if (!value.is_number()) {
        refuse(place, tr("must be a number"));
    }
    const double number = value.get<double>();
    if (!std::isfinite(number)) {
        refuse(place, tr("must be a finite number"));
    }
    return number;
}

int wholeAt(const ordered_json& value, const std::string& place) {
    // Goes by how the number is written: 20 passes, 20.0 is stored as a floating-point value and
    // refused.
    if (!value.is_number_integer()) {
        refuse(place, tr("must be a whole number"));
    }
    const auto number = value.get<long long>();
    // Tested in long long before narrowing, so the cast to int below cannot lose digits.
    if (number < -1000000 || number > 1000000) {
        refuse(place, tr("out of range"));
    }
    return static_cast<int>(number);
}

std::string textAt(const ordered_json& value, const std::string& place) {
    if (!value.is_string()) {
        refuse(place, tr("must be a text"));
    }
    return value.get<std::string>();
}

bool flagAt(const ordered_json& value, const std::string& place) {
    if (!value.is_boolean()) {
        refuse(place, tr("must be true or false"));
    }
    return value.get<bool>();
}

/// A number, or the one word that stands for the default.
std::optional<double> numberOrWord(const ordered_json& value, const std::string& place,
                                   const char* word) {
    // An empty result means the default was named in words. Any other text falls through to the
    // refusal, which tells the user both accepted forms.
    if (value.is_string() && value.get<std::string>() == word) {
        return std::nullopt;
    }
    if (!value.is_number()) {
        refuse(place, tr("must be a number or \"") + word + "\"");
    }
    return numberAt(value, place);
}

std::string choiceAt(const ordered_json& value, const std::string& place,
                     const std::vector<std::string>& choices) {
    const std::string text = textAt(value, place);
    // The refusal spells out the whole list, such as "must be one of classic, carrel", so a choice
    // added by a caller appears in the message by itself.
    if (std::find(choices.begin(), choices.end(), text) == choices.end()) {
        std::string list;
        for (const auto& choice : choices) {
            list += (list.empty() ? "" : ", ") + choice;
        }
        refuse(place, tr("must be one of ") + list);
    }
    return text;
}

ValueRange rangeAt(const ordered_json& value, const std::string& place) {
    object(value, place, {"min", "max"});
    if (!value.contains("min") || !value.contains("max")) {
        refuse(place, tr("needs min and max"));
    }
    return {numberAt(value["min"], place + "/min"), numberAt(value["max"], place + "/max")};
}

SearchPlan planAt(const ordered_json& value, const std::string& place) {
    // All of these keys are optional; one that is absent leaves its field as SearchPlan sets it
    // up.
    object(value, place,
           {"goal", "series", "max_swr", "min_fb_db", "max_boom_cm", "max_elements",
            "max_takeoff_deg", "max_load_loss_pct", "tau", "sigma", "feeder_ohm", "stub_cm"});
    SearchPlan plan;
    for (const auto& [key, item] : value.items()) {
        const std::string at = place + "/" + key;
        if (key == "goal") {
            plan.goal = choiceAt(item, at, {"gain", "flat"});
        } else if (key == "series") {
            plan.series = choiceAt(item, at, {"classic", "carrel", "any"});
        } else if (key == "max_swr") {
            plan.maxSwr = numberAt(item, at);
        } else if (key == "min_fb_db") {
            plan.minFrontToBackDb = numberAt(item, at);
        } else if (key == "max_boom_cm") {
            plan.maxBoomCm = numberAt(item, at);
        } else if (key == "max_elements") {
            plan.maxElements = wholeAt(item, at);
        } else if (key == "max_takeoff_deg") {
            plan.maxTakeoffDeg = numberAt(item, at);
        } else if (key == "max_load_loss_pct") {
            plan.maxLoadLossPercent = numberAt(item, at);
        } else if (key == "tau") {
            plan.tau = rangeAt(item, at);
        } else if (key == "sigma") {
            plan.sigma = rangeAt(item, at);
        } else if (key == "feeder_ohm") {
            plan.feederOhm = rangeAt(item, at);
        } else {
            // Reached by "stub_cm" alone, because object() has already refused unknown keys. A new
            // key added to the list above needs its own branch before this one, or it would be
            // read as the stub's range.
            plan.stubCm = rangeAt(item, at);
        }
    }
    return plan;
}

// Taken from the nec table at run time, so a ground added there is accepted by the reader, and
// listed in its refusal, without a change here.
std::vector<std::string> groundChoices() {
    std::vector<std::string> names;
    for (const auto& ground : nec::grounds()) {
        names.push_back(ground.name);
    }
    return names;
}

// Fills the document key by key in the file's order. Absent keys leave the fields as they were, so
// the caller passes a fresh document. A refusal can leave it half filled, which does no harm as
// readDesignDocument's local copy is dropped by the exception.
void readInto(DesignDocument& document, const ordered_json& root) {
    object(root, "",
           {"lpda", "bands", "design_band", "dual_band", "series", "tau", "sigma", "elements",
            "feed", "booms", "mount", "termination", "ground", "frequencies", "optimise", "notes"});
    for (const auto& [key, value] : root.items()) {
        const std::string at = "/" + key;
        if (key == "lpda") {
            // The version was read and checked by readDesignDocument before this call.
            continue;
        }
        if (key == "bands") {
            // The key may be missing altogether, which leaves the bands empty for takeDesign to
            // fill; a list that is given must hold something.
            if (!value.is_array() || value.empty()) {
                refuse(at, tr("must be a list of one band or more"));
            }
            for (std::size_t index = 0; index < value.size(); ++index) {
                const std::string place = at + "/" + std::to_string(index);
                object(value[index], place, {"lower_mhz", "upper_mhz"});
                if (!value[index].contains("lower_mhz") || !value[index].contains("upper_mhz")) {
                    refuse(place, tr("needs lower_mhz and upper_mhz"));
                }
                // Just the numbers are taken here. Their order, sign and overlap are left to
                // bandProblem, which sees all bands at once.
                document.bands.push_back(
                    {numberAt(value[index]["lower_mhz"], place + "/lower_mhz"),
                     numberAt(value[index]["upper_mhz"], place + "/upper_mhz")});
            }
        } else if (key == "design_band") {
            object(value, at, {"lower_mhz", "upper_mhz"});
            if (!value.contains("lower_mhz") || !value.contains("upper_mhz")) {
                refuse(at, tr("needs lower_mhz and upper_mhz"));
            }
            document.cover = FrequencyBand{numberAt(value["lower_mhz"], at + "/lower_mhz"),
                                           numberAt(value["upper_mhz"], at + "/upper_mhz")};
        } else if (key == "dual_band") {
            document.dualBand = flagAt(value, at);
        } else if (key == "series") {
            // The dereference relies on seriesNamed knowing both words that choiceAt lets through;
            // a word added to this list must be known there first.
            document.series = *seriesNamed(choiceAt(value, at, {"classic", "carrel"}));
        } else if (key == "tau") {
            document.tau = numberAt(value, at);
        } else if (key == "sigma") {
            // "guide" leaves sigma empty, and an empty sigma is what designInputOf passes on and
            // the writer turns back into "guide".
            document.sigma = numberOrWord(value, at, "guide");
        } else if (key == "elements") {
            object(value, at, {"diameter_mm", "taper", "diameters_mm"});
            // The three keys are independent: a list of diameters does not shut out diameter_mm or
            // taper, and all that are given reach modelOptionsOf.
            if (value.contains("diameters_mm")) {
                const auto& list = value["diameters_mm"];
                if (!list.is_array() || list.empty()) {
                    refuse(at + "/diameters_mm", tr("must be a list of one diameter or more"));
                }
                for (std::size_t index = 0; index < list.size(); ++index) {
                    const std::string place = at + "/diameters_mm/" + std::to_string(index);
                    const double each = numberAt(list[index], place);
                    if (!(each > 0)) {
                        refuse(place, tr("must be above 0"));
                    }
                    document.diametersMm.push_back(each);
                }
            }
            if (value.contains("diameter_mm")) {
                document.diameterMm = numberAt(value["diameter_mm"], at + "/diameter_mm");
            }
            if (value.contains("taper")) {
                document.taper = flagAt(value["taper"], at + "/taper");
            }
        } else if (key == "feed") {
            object(value, at, {"impedance_ohm", "feeder_ohm", "z0_ohm"});
            if (value.contains("impedance_ohm")) {
                document.feedOhm = numberAt(value["impedance_ohm"], at + "/impedance_ohm");
            }
            if (value.contains("feeder_ohm")) {
                document.feederOhm =
                    numberOrWord(value["feeder_ohm"], at + "/feeder_ohm", "from the feed");
            }
            if (value.contains("z0_ohm")) {
                document.referenceOhm = numberOrWord(value["z0_ohm"], at + "/z0_ohm", "the feed");
            }
        } else if (key == "booms") {
            object(value, at, {"shape", "width_mm"});
            // Unlike the parts of "elements" or "feed", these have no default of their own: a boom
            // is known by shape and width together or not at all.
            if (!value.contains("shape") || !value.contains("width_mm")) {
                refuse(at, tr("needs shape and width_mm"));
            }
            nec::Boom boom;
            boom.shape = choiceAt(value["shape"], at + "/shape", {"round", "square"}) == "square"
                             ? nec::BoomShape::square
                             : nec::BoomShape::round;
            boom.widthMm = numberAt(value["width_mm"], at + "/width_mm");
            if (!(boom.widthMm > 0)) {
                refuse(at + "/width_mm", tr("must be above 0"));
            }
            document.boom = boom;
        } else if (key == "mount") {
            object(value, at, {"kind", "clamp_mm"});
            if (!value.contains("kind")) {
                refuse(at, tr("needs kind"));
            }
            // choiceAt admits the same two words that mountNamed knows, so the optional assigned
            // here holds a value. Without a "mount" key it stays empty, which mountingOf and
            // modelOptionsOf each handle.
            document.mount =
                mountNamed(choiceAt(value["kind"], at + "/kind", {"feeder-boom", "through-boom"}));
            if (value.contains("clamp_mm")) {
                document.clampMm = numberAt(value["clamp_mm"], at + "/clamp_mm");
                if (document.clampMm < 0) {
                    refuse(at + "/clamp_mm", tr("must be 0 or more"));
                }
            }
        } else if (key == "termination") {
            object(value, at, {"kind", "line_cm"});
            if (value.contains("kind")) {
                const std::string kind =
                    choiceAt(value["kind"], at + "/kind", {"short", "resistor", "open"});
                // The last branch stands for "short", the one word of the three not tested by
                // name.
                document.termination = kind == "resistor" ? nec::Termination::resistor
                                       : kind == "open"   ? nec::Termination::open
                                                          : nec::Termination::shortedStub;
            }
            if (value.contains("line_cm")) {
                document.lineCm = numberOrWord(value["line_cm"], at + "/line_cm", "default");
            }
        } else if (key == "ground") {
            object(value, at, {"kind", "height_m"});
            if (value.contains("kind")) {
                document.ground = choiceAt(value["kind"], at + "/kind", groundChoices());
            }
            if (value.contains("height_m")) {
                document.heightM = numberAt(value["height_m"], at + "/height_m");
            }
        } else if (key == "frequencies") {
            object(value, at, {"points"});
            if (value.contains("points")) {
                // The word clears the count, so that bandSweeps chooses the points per band
                // itself. Another text goes on to wholeAt and is refused there.
                if (value["points"].is_string() && value["points"] == "default") {
                    document.points.reset();
                } else {
                    document.points = wholeAt(value["points"], at + "/points");
                    // The lower bound matters to bandSweeps, which treats anything not above 1 as
                    // a single point at the band's centre.
                    if (*document.points < 1 || *document.points > 10000) {
                        refuse(at + "/points", tr("must be 1 to 10000"));
                    }
                }
            }
        } else if (key == "optimise") {
            document.search = planAt(value, at);
        } else {
            // Only "notes" is left at this point. As in planAt, a new key needs its branch above
            // this one.
            document.notes = textAt(value, at);
        }
    }
}

// The writer: nlohmann's tree for the structure and its escaping of texts, the numbers by
// std::to_chars.
std::string numberText(double value) {
    char buffer[64];
    // Without a format or precision std::to_chars gives the shortest text that reads back as the
    // same double, whatever the locale: 0.1 becomes "0.1" and 14.0 becomes "14". That takes at
    // most 24 characters, so the buffer has room to spare.
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, error == std::errc{} ? end : buffer);
    // JSON has no "1e+20" problem, but a bare integer-valued double stays a plain number.
    return text;
}

// Appends the value where the text stands, without indenting its first line: the caller has just
// written the indent, or the key and colon. Children are indented by two blanks per level and the
// closing bracket by one level less, so at depth 0 the keys get two blanks and the last brace
// none.
void writeValue(std::string& out, const ordered_json& value, int depth) {
    const std::string indent(2 * (depth + 1), ' ');
    const std::string closing(2 * depth, ' ');
    if (value.is_object()) {
        if (value.empty()) {
            out += "{}";
            return;
        }
        out += "{\n";
        bool first = true;
        for (const auto& [key, item] : value.items()) {
            // The separator goes before each entry but the first, which leaves no trailing comma,
            // as JSON forbids one. Dumping the key as a JSON text gives it its quotes and escapes.
            out += (first ? "" : ",\n") + indent + ordered_json(key).dump() + ": ";
            writeValue(out, item, depth + 1);
            first = false;
        }
        out += "\n" + closing + "}";
    } else if (value.is_array()) {
        if (value.empty()) {
            out += "[]";
            return;
        }
        out += "[\n";
        for (std::size_t index = 0; index < value.size(); ++index) {
            out += (index > 0 ? ",\n" : "") + indent;
            writeValue(out, value[index], depth + 1);
        }
        out += "\n" + closing + "]";
    } else if (value.is_number_float()) {
        // Floating-point values bypass nlohmann's own output, which would write 14.0 with its
        // ".0".
        out += numberText(value.get<double>());
    } else {
        out += value.dump();
    }
}

ordered_json rangeJson(const ValueRange& range) {
    return {{"min", range.low}, {"max", range.high}};
}

}  // namespace

DesignDocument readDesignDocument(std::string_view text) {
    ordered_json root;
    try {
        // error.byte is the parser's position in the text, the only place that can be named while
        // there is no tree yet.
        root = ordered_json::parse(text);
    } catch (const nlohmann::json::parse_error& error) {
        throw DesignError(tr("design file: not JSON (byte ") + std::to_string(error.byte) + ")");
    }
    // Checked before the lookup below, since operator[] on a non-const object would quietly add a
    // missing key with a null value.
    if (!root.is_object() || !root.contains("lpda")) {
        throw DesignError(tr("design file: no \"lpda\" version key; not a design file of lpda"));
    }
    const int version = wholeAt(root["lpda"], "/lpda");
    // The version comes before the keys: a later file may hold keys unknown here, and the user
    // should hear "update lpda" rather than "unknown key".
    if (version > designDocumentVersion) {
        throw DesignError(tr("design file: written by a later lpda (version ") +
                          std::to_string(version) + tr("); this lpda reads versions up to ") +
                          std::to_string(designDocumentVersion) + tr(": update lpda"));
    }
    if (version < 1) {
        refuse("/lpda", tr("must be 1 or more"));
    }
    DesignDocument document;
    document.version = version;
    readInto(document, root);
    return document;
}

// Keys appear in the file in the order they are set here, because ordered_json keeps insertion
// order. Settings with a default word are written even when unset; those without one, such as tau
// or diameter_mm, are left out, which the reader takes as unset.
std::string designDocumentText(const DesignDocument& document) {
    ordered_json root;
    // The current version is written, not document.version, since the text follows the current
    // layout even if the document came from an older file.
    root["lpda"] = designDocumentVersion;
    // At least one band should be there by now: readInto refuses an empty list, and takeDesign
    // fills one in.
    ordered_json bands = ordered_json::array();
    for (const auto& band : document.bands) {
        bands.push_back({{"lower_mhz", band.lowerMHz}, {"upper_mhz", band.upperMHz}});
    }
    root["bands"] = bands;
    if (document.cover) {
        root["design_band"] = {{"lower_mhz", document.cover->lowerMHz},
                               {"upper_mhz", document.cover->upperMHz}};
    }
    root["dual_band"] = document.dualBand;
    root["series"] = seriesName(document.series);
    if (document.tau) {
        root["tau"] = *document.tau;
    }
    // Both branches are wrapped in ordered_json because the conditional needs one common type for
    // a number and a word.
    root["sigma"] = document.sigma ? ordered_json(*document.sigma) : ordered_json("guide");
    ordered_json elements = ordered_json::object();
    if (document.diameterMm) {
        elements["diameter_mm"] = *document.diameterMm;
    }
    elements["taper"] = document.taper;
    if (!document.diametersMm.empty()) {
        elements["diameters_mm"] = document.diametersMm;
    }
    root["elements"] = elements;
    ordered_json feed = ordered_json::object();
    if (document.feedOhm) {
        feed["impedance_ohm"] = *document.feedOhm;
    }
    feed["feeder_ohm"] =
        document.feederOhm ? ordered_json(*document.feederOhm) : ordered_json("from the feed");
    feed["z0_ohm"] =
        document.referenceOhm ? ordered_json(*document.referenceOhm) : ordered_json("the feed");
    root["feed"] = feed;
    if (document.boom) {
        root["booms"] = {{"shape", nec::boomShapeName(document.boom->shape)},
                         {"width_mm", document.boom->widthMm}};
    }
    if (document.mount) {
        // The clamp length travels with the mount, as in the reader, so a clamp set on a document
        // without a mount is not written.
        root["mount"] = {{"kind", mountName(*document.mount)}, {"clamp_mm", document.clampMm}};
    }
    root["termination"] = {
        {"kind", nec::terminationName(document.termination)},
        {"line_cm", document.lineCm ? ordered_json(*document.lineCm) : ordered_json("default")}};
    ordered_json ground = {{"kind", document.ground}};
    if (document.heightM) {
        ground["height_m"] = *document.heightM;
    }
    root["ground"] = ground;
    root["frequencies"] = {
        {"points", document.points ? ordered_json(*document.points) : ordered_json("default")}};
    if (document.search) {
        const SearchPlan& plan = *document.search;
        ordered_json search = {{"goal", plan.goal}};
        if (!plan.series.empty()) {
            search["series"] = plan.series;
        }
        // Leaves out limits that are not set, as planAt takes a missing key for no limit given.
        // The generic parameter lets one lambda serve fields of different number types.
        const auto put = [&search](const char* key, const auto& value) {
            if (value) {
                search[key] = *value;
            }
        };
        put("max_swr", plan.maxSwr);
        put("min_fb_db", plan.minFrontToBackDb);
        put("max_boom_cm", plan.maxBoomCm);
        put("max_elements", plan.maxElements);
        put("max_takeoff_deg", plan.maxTakeoffDeg);
        put("max_load_loss_pct", plan.maxLoadLossPercent);
        // The pairs hold pointers to the plan's optional ranges, so none is copied: one star below
        // gives the optional, two give the range in it.
        for (const auto& [key, range] :
             {std::pair{"tau", &plan.tau}, std::pair{"sigma", &plan.sigma},
              std::pair{"feeder_ohm", &plan.feederOhm}, std::pair{"stub_cm", &plan.stubCm}}) {
            if (*range) {
                search[key] = rangeJson(**range);
            }
        }
        root["optimise"] = search;
    }
    root["notes"] = document.notes;
    std::string out;
    writeValue(out, root, 0);
    return out + "\n";
}

// Gives the double a user would have typed for a float. Plain widening turns 0.1f into
// 0.10000000149011612; its shortest text is "0.1", which reads back as the double 0.1. Should the
// conversion to text fail, the widened value stands.
double shortestOfFloat(float value) {
    char buffer[32];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    double result = value;
    if (error == std::errc{}) {
        std::from_chars(buffer, end, result);
    }
    return result;
}

FrequencyBand hullOf(const std::vector<FrequencyBand>& bands) {
    FrequencyBand hull;
    for (std::size_t index = 0; index < bands.size(); ++index) {
        // The first band sets both limits outright, so FrequencyBand's initial values never enter
        // the minimum or maximum. Bands 14 - 14.35 and 28 - 29.7 give 14 - 29.7; an empty list
        // gives FrequencyBand's initial values.
        hull.lowerMHz =
            index == 0 ? bands[index].lowerMHz : std::min(hull.lowerMHz, bands[index].lowerMHz);
        hull.upperMHz =
            index == 0 ? bands[index].upperMHz : std::max(hull.upperMHz, bands[index].upperMHz);
    }
    return hull;
}

FrequencyBand coverOf(const DesignDocument& document) {
    // A design band given by the user goes before the span of the bands, which it may exceed on
    // either side.
    return document.cover.value_or(hullOf(document.bands));
}

// Gives the first problem found, or an empty text. The order of the tests matters: each band is
// tested alone first, so the sort and the comparisons after it meet finite numbers with lower
// below upper. A NaN would break the ordering std::sort requires.
std::string bandProblem(const DesignDocument& document) {
    const auto mhz = [](double value) { return nec::numberText(value); };
    std::vector<FrequencyBand> bands = document.bands;
    if (document.cover) {
        // The design band joins this copy to undergo the same tests, but not the sorted list
        // below, where it would overlap the very bands it covers.
        bands.push_back(*document.cover);
    }
    for (const auto& band : bands) {
        if (!std::isfinite(band.lowerMHz) || !std::isfinite(band.upperMHz) ||
            !(band.lowerMHz > 0) || !(band.upperMHz > 0)) {
            return tr("the frequencies must be above 0 MHz, not ") + mhz(band.lowerMHz) + " - " +
                   mhz(band.upperMHz) + " MHz";
        }
        if (!(band.lowerMHz < band.upperMHz)) {
            return tr("the lower limit frequency must lie below the upper one, not ") +
                   mhz(band.lowerMHz) + " - " + mhz(band.upperMHz) + " MHz";
        }
    }
    // Sorted as a copy, so the document keeps the user's order. Once sorted, comparing neighbours
    // is enough: if no two neighbours overlap, no other pair does.
    std::vector<FrequencyBand> sorted = document.bands;
    std::sort(sorted.begin(), sorted.end(),
              [](const auto& a, const auto& b) { return a.lowerMHz < b.lowerMHz; });
    for (std::size_t index = 1; index < sorted.size(); ++index) {
        // A shared edge counts as an overlap: 14 - 15 and 15 - 16 are refused.
        if (sorted[index].lowerMHz <= sorted[index - 1].upperMHz) {
            return tr("the bands ") + mhz(sorted[index - 1].lowerMHz) + " - " +
                   mhz(sorted[index - 1].upperMHz) + tr(" and ") + mhz(sorted[index].lowerMHz) +
                   " - " + mhz(sorted[index].upperMHz) + tr(" MHz overlap");
        }
    }
    if (document.cover) {
        for (const auto& band : document.bands) {
            // Equal edges are allowed, so a band may reach right up to the design's limits.
            if (band.lowerMHz < document.cover->lowerMHz ||
                band.upperMHz > document.cover->upperMHz) {
                return tr("the band ") + mhz(band.lowerMHz) + " - " + mhz(band.upperMHz) +
                       tr(" MHz lies outside the design's ") + mhz(document.cover->lowerMHz) +
                       " - " + mhz(document.cover->upperMHz) + " MHz";
            }
        }
    }
    if (document.dualBand && document.bands.size() > 1) {
        return tr("a dual-band design has its own two bands: give no more than one band");
    }
    return "";
}

std::vector<nec::Sweep> bandSweeps(const std::vector<FrequencyBand>& bands,
                                   std::optional<int> pointsPerBand) {
    std::vector<nec::Sweep> sweeps;
    for (const auto& band : bands) {
        const double centre = (band.lowerMHz + band.upperMHz) / 2;
        // By default the steps are at most 1 % of the centre frequency, with 11 points or more.
        // For 20 - 30 MHz the centre is 25, the step 0.25, and 40 steps make 41 points; 14 - 14.35
        // needs just 4 and gets 11. The 1e-9 keeps a quotient a rounding error above 40 from
        // becoming 41 steps.
        const int points = pointsPerBand.value_or(std::max(
            11,
            static_cast<int>(std::ceil((band.upperMHz - band.lowerMHz) / (0.01 * centre) - 1e-9)) +
                1));
        sweeps.push_back(
            points > 1
                ? nec::Sweep{band.lowerMHz, (band.upperMHz - band.lowerMHz) / (points - 1), points}
                : nec::Sweep{centre, 0, 1});
    }
    return sweeps;
}

nec::Model modelOf(const DesignDocument& document, const Design& design) {
    nec::Model model = nec::buildModel(design.parameters, design.result, modelOptionsOf(document));
    // One band without a design band of its own keeps the sweeps buildModel made. Otherwise the
    // design spans more than the bands in use, and the sweeps are replaced by one per band, so the
    // gaps between them are not swept.
    if (document.bands.size() > 1 || document.cover) {
        model.sweeps = bandSweeps(document.bands, document.points);
    }
    return model;
}

// The line counts towards the boom when it is a shorted stub, or when a resistor's line length was
// given explicitly. An open end, or a resistor with a default length, adds 0.
double boomLineCm(nec::Termination termination, double lineCm, bool lineGiven) {
    return termination == nec::Termination::shortedStub ||
                   (termination == nec::Termination::resistor && lineGiven)
               ? lineCm
               : 0;
}

double boomLineCm(const nec::Model& model) {
    // The model holds metres and remembers whether the length was its default, the reverse of the
    // lineGiven wanted here.
    return boomLineCm(model.termination, model.terminationLineM * 100, !model.stubIsDefault);
}

double boomLineCm(const DesignDocument& document, const Design& design) {
    // Without a model, an unset length is an eighth of the wavelength at the lower limit. At 14
    // MHz that is 21.414 m / 8 = 2.6767 m, which the rounding below to whole millimetres makes
    // 267.7 cm; a given length is rounded the same way.
    const double lineM = document.lineCm
                             ? *document.lineCm / 100
                             : nec::speedOfLightMps / (design.parameters.lowerMHz * 1e6) / 8;
    return boomLineCm(document.termination, std::round(lineM * 1000) / 10,
                      document.lineCm.has_value());
}

DesignInput designInputOf(const DesignDocument& document) {
    DesignInput input;
    // Without bands the limits keep the values DesignInput starts with, even if a design band is
    // set.
    if (!document.bands.empty()) {
        const FrequencyBand hull = coverOf(document);
        input.lowerMHz = hull.lowerMHz;
        input.upperMHz = hull.upperMHz;
    }
    input.shorteningFactor = document.tau;
    input.spacingFactor = document.sigma;
    // The design step takes this as the text "j" or "n"; takeDesign compares with the same "j" on
    // the way back.
    input.dualBand = document.dualBand ? "j" : "n";
    input.series = document.series;
    return input;
}

nec::ModelOptions modelOptionsOf(const DesignDocument& document) {
    nec::ModelOptions options;
    options.diameterMm = document.diameterMm;
    options.taper = document.taper;
    options.diametersMm = document.diametersMm;
    options.feedOhm = document.feedOhm;
    options.feederOhm = document.feederOhm;
    // Through a support boom the feeder is a line of its own: the boom makes no feeder.
    if (document.mount != Mount::throughBoom) {
        options.boom = document.boom;
    }
    options.termination = document.termination;
    // Set only when given, as the model has to tell a chosen length from its default; centimetres
    // become metres.
    if (document.lineCm) {
        options.stubLengthM = *document.lineCm / 100;
    }
    options.ground = document.ground;
    options.heightM = document.heightM;
    options.pointsPerBand = document.points;
    return options;
}

std::optional<Mounting> mountingOf(const DesignDocument& document) {
    // Cutting needs both the boom and how the elements sit on it, so with either one missing there
    // is no mounting to work with.
    if (!document.boom || !document.mount) {
        return std::nullopt;
    }
    return Mounting{*document.boom, *document.mount, document.clampMm};
}

// Writes a finished design's values back into the document, so that the saved file holds what was
// built. Settings the design does not decide, such as feed, boom, ground and notes, stay
// untouched.
void takeDesign(DesignDocument& document, const Design& design) {
    const DesignParameters& parameters = design.parameters;
    const FrequencyBand hull{shortestOfFloat(parameters.lowerMHz),
                             shortestOfFloat(parameters.upperMHz)};
    // Filled before the comparison below, so a document that had no bands gets the design's span
    // as its one band and no separate design band.
    if (document.bands.empty()) {
        document.bands = {hull};
    }
    const FrequencyBand bandsHull = hullOf(document.bands);
    // Exact comparison works because shortestOfFloat undoes the trip through float: 14.35 in the
    // file comes back as 14.35, not 14.3500004. This holds for up to six significant digits; a
    // longer number may differ and so leave a design band in the document.
    if (bandsHull.lowerMHz == hull.lowerMHz && bandsHull.upperMHz == hull.upperMHz) {
        document.cover.reset();
    } else {
        document.cover = hull;
    }
    document.dualBand = parameters.dualBand == "j";
    document.series = design.series;
    document.tau = shortestOfFloat(parameters.shorteningFactor);
    // A spacing that came from the guide is stored as unset rather than as its number, so the file
    // says "guide" and a later run with another tau is not tied to this value.
    if (design.spacingSource == SpacingSource::guide) {
        document.sigma.reset();
    } else {
        document.sigma = shortestOfFloat(parameters.spacingFactor);
    }
}

}  // namespace lpda::cli
