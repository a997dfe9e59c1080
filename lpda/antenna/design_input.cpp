/*
 * Turns a request, either a data set name or typed options, into a computed design, and words the
 * failures on the way as DesignError messages. designFor is the main path: it fills the parameters
 * from one of the two sources, refuses unusable values, settles which spacing factor counts,
 * computes, and for the carrel series reworks the result. bandFor takes a shorter way to the band
 * alone and computes nothing. Typed values arrive as doubles and are narrowed to single precision
 * before any limit is checked. spacingNote and spacingNotice read the source and reason that
 * designFor leaves in the design, so they mean something only after it has run.
 */
#include "lpda/antenna/design_input.h"

#include <cmath>
#include <cstdio>

#include "console/cp437.h"
#include "console/failure.h"
#include "console/number_text.h"
#include "console/translation.h"
#include "dataset/data_set_file.h"
#include "dataset/data_set_file_io.h"
#include "design/binary32.h"
#include "design/design.h"

namespace lpda::cli {

namespace {

// Kept as float because the values compared with it are floats: a typed 0.989 narrows to this same
// number and passes, whereas a double limit could fall on the other side of it.
constexpr float shorteningLimit = 0.989f;
constexpr float spacingLimit = 0.19f;

// Strips spaces only, not tabs or newlines. A text of nothing but spaces gives an empty one, and
// the early return keeps npos out of substr.
std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

std::string readFailureText(int code) {
    switch (code) {
        case failure_code::fileNotFound:
        case failure_code::pathNotFound:
            return tr("no such data set");
        case failure_code::inputPastEnd:
            return tr(
                "too few values (a data set holds five: the dual-band answer, the lower and "
                "upper limit frequency, the shortening factor and the spacing factor)");
        case failure_code::badFileName:
            return tr("bad data set name");
        case failure_code::permissionDenied:
            return tr("permission denied");
        case failure_code::pathFileAccessError:
            return tr("cannot be read");
        default:
            return tr("cannot be read (failure ") + std::to_string(code) + ")";
    }
}

// Narrows a typed value to single precision. The finite check also stops NaN and infinity, which
// need not count as overflow; `what` is the option's name, so the message points at the culprit.
float single(double value, const char* what) {
    const Binary32 stored = toBinary32(value);
    if (stored.overflow || !std::isfinite(stored.value)) {
        throw DesignError(std::string(what) + tr(" is out of range"));
    }
    return stored.value;
}

// Stores the names before reading, so that a failed read can still put the disk name in front of
// its message. A bad name throws from dataSetNamed, outside the try, with its own wording.
void readFromDataSet(const std::string& argument, Design& design) {
    const DataSetName name = dataSetNamed(argument);
    design.diskName = name.diskName;
    design.parameters.enteredName = name.entered;
    design.parameters.dataSetName = name.dataSetName;
    try {
        readDataSet(name.dataSetName, design.parameters);
    } catch (const Failure& failure) {
        throw DesignError(design.diskName + ": " + readFailureText(failure.code));
    }
}

// The lower limit, upper limit and shortening factor must be present, since they are dereferenced
// without a test. A missing dual-band answer counts as "n"; a missing spacing factor leaves the
// field as it was.
void takeOptions(const DesignInput& input, Design& design) {
    DesignParameters& parameters = design.parameters;
    parameters.lowerMHz = single(*input.lowerMHz, "--lower");
    parameters.upperMHz = single(*input.upperMHz, "--upper");
    parameters.shorteningFactor = single(*input.shorteningFactor, "--factor");
    parameters.dualBand = input.dualBand.value_or("n");
    if (input.spacingFactor) {
        parameters.spacingFactor = single(*input.spacingFactor, "--spacing");
    }
    // The form refuses a typed factor above its limit; a data set may hold one.
    if (parameters.shorteningFactor > shorteningLimit) {
        throw DesignError("--factor " + plainText(parameters.shorteningFactor) +
                          tr(" is refused: the shortening factor is at most .989"));
    }
    // A typed spacing factor above the limit is refused; 0 (or less) stands for none, so the
    // guide value takes its place.
    if (input.spacingFactor && !input.guide && parameters.spacingFactor > spacingLimit) {
        // With the guide asked for, the typed factor is not used, so its size does not matter:
        // 0.25 is refused alone but passes together with --guide.
        throw DesignError("--spacing " + plainText(parameters.spacingFactor) +
                          tr(" is refused: the spacing factor is at most .19"));
    }
}

/// A name in a message: in quotes, its control bytes escaped.
std::string quotedName(const std::string& text) {
    std::string shown = "\"";
    for (const char c : text) {
        // Where char is signed, the bytes of a UTF-8 letter are negative and would all fall below
        // 0x20; the cast keeps them out of the escaping.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            // Holds a backslash, x, two hex digits and the terminating zero, as in \x1F.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            shown += escaped;
        } else {
            shown += c;
        }
    }
    return shown + "\"";
}

}  // namespace

// Checks the entered text step by step and builds the three forms of the name from it. Each
// refusal throws, so a returned name has passed every check.
DataSetName dataSetNamed(const std::string& argument) {
    // The name as the load dialog takes it: a text item, ".dat" appended.
    const std::string entered = textFromLine(cp437FromUtf8(argument));
    // Throws and never returns, which is why the checks below need no return of their own. It
    // quotes the argument as given, not the converted text.
    const auto refuse = [&argument](const std::string& why) {
        throw DesignError(tr("the data set name ") + quotedName(argument) + " " + why);
    };
    if (entered.empty()) {
        refuse(tr("is empty (ini names INI.DAT)"));
    }
    std::size_t fileStart = entered.rfind('/');
#ifdef _WIN32
    const std::size_t backslash = entered.rfind('\\');
    // Both separators count here, and the later one wins: in a/b\c the slash is at 1 and the
    // backslash at 3, so the file part is c.
    if (backslash != std::string::npos &&
        (fileStart == std::string::npos || backslash > fileStart)) {
        fileStart = backslash;
    }
#endif
    const std::string file =
        fileStart == std::string::npos ? entered : entered.substr(fileStart + 1);
    // Happens when the name ends in a separator, as in sets/; an entirely empty name was refused
    // above.
    if (file.empty()) {
        refuse(tr("names a folder, no file in it (sets/ini is sets/INI.DAT)"));
    }
    if (file == "." || file == "..") {
        refuse(tr("names a folder, no file (sets/ini is sets/INI.DAT)"));
    }
    DataSetName name;
    name.entered = entered;
    name.dataSetName = data_set_io::dataSetNameFor(entered);
    try {
        name.diskName = data_set_io::diskNameFor(name.dataSetName);
        name.file = data_set_io::existingDiskName(name.diskName);
    } catch (const Failure&) {
        refuse(tr("is refused: a data set name holds no \"*\" or \"?\" and no control codes"));
    }
    return name;
}

// Gives an empty text when the input names no data set, and throws DesignError like dataSetNamed
// when the name is refused.
std::string dataSetFile(const DesignInput& input) {
    return input.dataSet ? dataSetNamed(*input.dataSet).file : std::string();
}

std::string writeFailureText(int code) {
    switch (code) {
        case failure_code::pathNotFound:
        case failure_code::fileNotFound:
            return tr("its folder does not exist");
        case failure_code::permissionDenied:
            return tr("permission denied (the file or its folder is not writable)");
        case failure_code::pathFileAccessError:
            return tr(
                "something that is not a plain file bears its name, or it cannot be "
                "reached");
        case failure_code::badFileName:
            return tr("the system refuses the name");
        case failure_code::diskFull:
            return tr("the disk is full");
        default:
            return tr("cannot be written (failure ") + std::to_string(code) + ")";
    }
}

// The names leave here without passing through tr, so a caller that shows them in the user's
// language has to translate them.
std::string spacingSourceName(SpacingSource source) {
    switch (source) {
        case SpacingSource::dataSet:
            return N_("data set");
        case SpacingSource::option:
            return N_("option");
        case SpacingSource::designFile:
            return N_("design file");
        case SpacingSource::guide:
            return N_("guide");
    }
    return "?";
}

// Says why the guide value was taken, and is empty when it was not. The factor quoted is the one
// held or typed, not the effective one that replaced it.
std::string spacingNote(const Design& design) {
    const std::string factor = plainText(design.parameters.spacingFactor);
    switch (design.guideReason) {
        case GuideReason::none:
            return {};
        case GuideReason::guideFlag:
            return "--guide";
        case GuideReason::dataSetOutside:
            return tr("the data set's ") + factor + tr(" lies outside 0 to .19");
        case GuideReason::spacingNotAbove:
            return "--spacing " + factor + tr(" is not above 0");
        case GuideReason::noSpacing:
            return tr("no --spacing");
    }
    return {};
}

// Accepts 0 exclusive to .19 inclusive. NaN fails both comparisons and is thus not accepted.
bool spacingAccepted(float spacingFactor) {
    return spacingFactor > 0 && spacingFactor <= spacingLimit;
}

// Speaks up only for a data set whose own factor differs from the guide value. The disk name is
// empty for a design from options, which serves as the test for its source.
std::optional<std::string> spacingNotice(const Design& design) {
    const DesignParameters& parameters = design.parameters;
    const float guide = design.result.spacingGuide;
    if (design.diskName.empty() || parameters.spacingFactor == guide) {
        return std::nullopt;
    }
    const std::string guideText = plainText(guide);
    const std::string heldText = plainText(parameters.spacingFactor);
    if (design.spacingSource == SpacingSource::dataSet) {
        return design.diskName + tr(": spacing factor ") + heldText +
               tr(", as the data set holds it; lpdacalc computes with the guide value ") +
               guideText +
               tr(" when its spacing factor is answered with Enter alone (--guide gives that "
                  "design)");
    }
    return design.diskName + tr(": spacing factor ") + guideText + tr(", the guide value (") +
           spacingNote(design) + tr("), not the data set's ") + heldText;
}

std::string plainText(float value) {
    return trimmed(plainNumberText(value));
}

std::string maskedText(const char* mask, float value) {
    // A value too wide for the screen's mask gets the digits it needs here, not the mask's
    // overflow mark.
    std::string wide = mask;
    std::string text = formatNumber(wide, value);
    // Each pass adds one digit place in front until the overflow mark is gone: 123.4 in "##.#" is
    // too wide, and "###.#" holds it. The size limit ends the loop should the mark never go.
    while (!text.empty() && text.front() == '%' && wide.size() < 64) {
        wide.insert(0, "#");
        text = formatNumber(wide, value);
    }
    text = trimmed(text);
    // Supplies the zero before a bare point: .95 becomes 0.95, and -.5 becomes -0.5 with the zero
    // put in after the sign.
    if (!text.empty() && text.front() == '.') {
        text.insert(0, "0");
    } else if (text.rfind("-.", 0) == 0) {
        text.insert(1, "0");
    }
    return text;
}

Band bandFor(const DesignInput& input) {
    Band band;
    std::string origin;
    if (input.dataSet) {
        Design design;
        readFromDataSet(*input.dataSet, design);
        band.lowerMHz = design.parameters.lowerMHz;
        band.upperMHz = design.parameters.upperMHz;
        band.dual = design.parameters.dualBand == "j";
        band.diskName = design.diskName;
        band.dataSetName = design.parameters.dataSetName;
        origin = design.diskName + ": ";
    } else {
        // A missing limit becomes 0, which the check below refuses.
        band.lowerMHz = single(input.lowerMHz.value_or(0), "--lower");
        band.upperMHz = single(input.upperMHz.value_or(0), "--upper");
    }
    // Written as negations so that NaN, for which every comparison is false, is refused too.
    if (!(band.lowerMHz > 0) || !(band.upperMHz > band.lowerMHz)) {
        throw DesignError(origin +
                          tr("the band needs a lower limit frequency above 0 and below the "
                             "upper one, not ") +
                          plainText(band.lowerMHz) + " - " + plainText(band.upperMHz) + " MHz");
    }
    return band;
}

// The order matters: the spacing factor must be settled before computeDesign, and the carrel step
// rewrites the result that computeDesign has filled. Any refusal throws, so a returned design is
// calculable.
Design designFor(const DesignInput& input) {
    Design design;
    DesignParameters& parameters = design.parameters;
    const bool fromDataSet = input.dataSet.has_value();
    if (fromDataSet) {
        readFromDataSet(*input.dataSet, design);
    } else {
        takeOptions(input, design);
    }
    const std::string origin = fromDataSet ? design.diskName + ": " : std::string();

    // What the form would refuse to go on with.
    if (parameters.dualBand.empty()) {
        throw DesignError(origin + tr("no dual-band answer (j or n)"));
    }
    if (parameters.lowerMHz == 0 || !std::isfinite(parameters.lowerMHz)) {
        throw DesignError(origin + tr("the lower limit frequency must not be 0"));
    }
    if (parameters.upperMHz == 0 || !std::isfinite(parameters.upperMHz)) {
        throw DesignError(origin + tr("the upper limit frequency must not be 0"));
    }
    if (parameters.shorteningFactor == 0 || !std::isfinite(parameters.shorteningFactor)) {
        throw DesignError(origin + tr("the shortening factor must not be 0"));
    }

    design.series = input.series;
    design.documentName = fromDataSet ? std::string() : input.documentName;
    if (design.series == Series::carrel && parameters.dualBand == "j") {
        throw DesignError(origin +
                          tr("the carrel series has no dual band: a dual-band design (--dual j) "
                             "exists only in the classic series"));
    }

    // Computed even when another factor wins, because spacingNotice compares the two.
    design.result.spacingGuide = spacingGuideFor(parameters.shorteningFactor, parameters.dualBand);
    const bool givenSpacing = fromDataSet || input.spacingFactor.has_value();
    // The flag outranks a usable factor from either source.
    if (input.guide) {
        design.spacingSource = SpacingSource::guide;
        design.guideReason = GuideReason::guideFlag;
    } else if (givenSpacing && spacingAccepted(parameters.spacingFactor)) {
        design.spacingSource = fromDataSet                 ? SpacingSource::dataSet
                               : input.spacingFromDocument ? SpacingSource::designFile
                                                           : SpacingSource::option;
    } else {
        design.spacingSource = SpacingSource::guide;
        // A data set's 0.25 ends here as dataSetOutside and a typed 0 as spacingNotAbove; a typed
        // 0.25 was already refused in takeOptions.
        design.guideReason = fromDataSet           ? GuideReason::dataSetOutside
                             : input.spacingFactor ? GuideReason::spacingNotAbove
                                                   : GuideReason::noSpacing;
    }
    if (design.spacingSource == SpacingSource::guide) {
        // The guide value has to meet the same limits as a given one, and there is nothing left to
        // fall back on.
        if (!spacingAccepted(design.result.spacingGuide)) {
            // The plain text: a mask would mark a value too wide for it with "%".
            throw DesignError(origin + tr("the spacing guide value ") +
                              plainText(design.result.spacingGuide) +
                              tr(" lies outside 0 to .19, so the form refuses it; give --spacing"));
        }
        // Leaves spacingFactor itself untouched, since the notes quote it beside the guide value.
        parameters.effectiveSpacingFactor = design.result.spacingGuide;
    } else {
        parameters.effectiveSpacingFactor = parameters.spacingFactor;
    }
    if (const ArithmeticFault fault = computeDesign(parameters, design.result);
        fault != ArithmeticFault::none) {
        throw DesignError(origin + tr("the calculation fails (") +
                          (fault == ArithmeticFault::overflow         ? tr("overflow")
                           : fault == ArithmeticFault::divisionByZero ? tr("division by zero")
                                                                      : tr("invalid operation")) +
                          ")");
    }
    if (design.series == Series::carrel) {
        try {
            design.carrel =
                carrelFigures(parameters.lowerMHz, parameters.upperMHz, parameters.shorteningFactor,
                              parameters.effectiveSpacingFactor);
            // Comes after carrelFigures so that its invalid_argument is caught first, and may
            // change calculable, which is therefore read only below.
            applyCarrelSeries(parameters, design.result);
        } catch (const std::invalid_argument& error) {
            throw DesignError(origin + error.what());
        }
        // Tested ahead of the general check so that the message can name the element count; past
        // this point only a classic design can still fail.
        if (!design.result.calculable) {
            throw DesignError(origin + tr("not calculable: the carrel series needs ") +
                              std::to_string(design.carrel->elementCount) +
                              tr(" elements, more than 23; reduce the shortening factor or the "
                                 "spacing factor"));
        }
    }
    if (!design.result.calculable) {
        throw DesignError(origin +
                          tr("not calculable: the design needs more than 23 elements; reduce the "
                             "shortening factor (Nicht berechenbare Werte --- Verkürzungsfaktor "
                             "verringern)"));
    }
    return design;
}

}  // namespace lpda::cli
