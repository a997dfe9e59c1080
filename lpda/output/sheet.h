// `lpda sheet`: the build sheet a builder takes to the workshop. Page 1 the antenna: the top
// view to scale, the cut list, the materials, the inputs and the model; page 2, when there is
// a simulation, what it will do: simulate's plot and summary.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lpda/antenna/design_input.h"
#include "lpda/antenna/table.h"
#include "lpda/output/plot.h"
#include "nec/nec_model.h"

namespace lpda::cli {

enum class Paper { a4, letter };

/// The page in points, portrait: A4 595.28 x 841.89, US letter 612 x 792.
struct PageSize {
    double widthPt = 0;
    double heightPt = 0;
};

PageSize pageSize(Paper paper);

/// What page 2 shows: the plot of `simulate --plot` and the summary `simulate` prints.
struct SheetSimulation {
    PlotData plot;
    std::string summary;
};

struct SheetContent {
    Design design;
    CutListOptions cutList;  // with every element's diameter
    nec::Model model;
    std::optional<SheetSimulation> simulation;
    std::string withoutSimulation;  // why there is no page 2, when there is none
    Paper paper = Paper::a4;
    double powerW = 1000;  // the transmitter's, for the resistor's rating
    std::string footer;    // program and version, date, the command that made the sheet
};

/// The cut list's options on the sheet: those of `lpda table` for the same builder options,
/// with the model's diameters where the table shows none.
CutListOptions sheetCutList(CutListOptions table, const nec::Model& model);

/// The top view's scale 1:denominator, the smallest of 1, 1.5, 2, 2.5, 3, 4, 5, 6 or 8 times a
/// power of ten at which `lengthCm` x `widthCm` fits into the area.
double scaleDenominator(double lengthCm, double widthCm, double areaWidthPt, double areaHeightPt);

/// Points on the page per cm of the antenna at 1:denominator.
double pointsPerCm(double denominator);

/// The materials: tubes per diameter with the cutting allowance, pieces, booms and their
/// spacing, the stub, the mounts per element.
std::vector<std::string> materialLines(const SheetContent& content);

/// The resistor's rating: this many times the most it takes at the transmitter's power.
inline constexpr double resistorRatingMargin = 2;

/// The summary lines of simulate's report, from "summary" up to its model lines.
std::string summaryOf(const std::string& simulationText);

/// The command as a shell takes it: arguments with blanks or shell characters quoted.
std::string commandText(const std::vector<std::string>& arguments);

/// The date of the sheet, YYYY-MM-DD in UTC: SOURCE_DATE_EPOCH when it is set (reproducible
/// builds), else today. Throws SheetError for a SOURCE_DATE_EPOCH that is no count of seconds.
std::string sheetDate();

struct SheetError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// A text drawn on a page and the box it covers, in points from the page's top left corner.
struct SheetTextBox {
    std::string text;
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
};

/// Whether two boxes share any area.
bool overlap(const SheetTextBox& a, const SheetTextBox& b);

/// Every text page 1 draws, with its box: what the layout is checked by.
std::vector<SheetTextBox> pageOneTexts(const SheetContent& content);

/// The sheet as a PDF, one or two pages.
std::string sheetPdf(const SheetContent& content);

/// Page 1 as an SVG picture.
std::string sheetSvg(const SheetContent& content);

/// Writes the bytes to a new file of an unguessable name beside `file`, created by this call
/// (never through a link), and renames it over `file`: an old sheet is replaced only by a
/// whole one, and a link of that name is replaced, not written through. Throws SheetError.
void writeSheetFile(const std::filesystem::path& file, const std::string& bytes);

}  // namespace lpda::cli
