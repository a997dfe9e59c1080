#include "lpda/output/sheet.h"

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string_view>

#include "console/replace_file.h"
#include "console/translation.h"
#include "lpda/antenna/design_document.h"
#include "lpda/evaluation/simulation.h"
#include "lpda/output/plot_system.h"

namespace lpda::cli {

namespace {

constexpr double pointsPerInch = 72;
constexpr double cmPerInch = 2.54;
constexpr double marginPt = 36;
constexpr const char* cmMask = "######.#";
// Each piece of tube is cut this much longer, for the saw cut and dressing its ends.
constexpr double cuttingAllowanceMm = 5;
// lpdacalc's construction page: the booms reach about 3 mm beyond the outermost holes.
constexpr double boomEndMm = 3;
constexpr double monoAdvance = 0.602;  // DejaVu Sans Mono's advance over its size

// The two booms and the halves they carry, as lpdacalc's side view colours them.
constexpr double boomAColour[3] = {0.80, 0.10, 0.10};
constexpr double boomBColour[3] = {0.10, 0.25, 0.80};
constexpr double stubColour[3] = {0.10, 0.55, 0.20};

using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;
using Context = std::unique_ptr<cairo_t, decltype(&cairo_destroy)>;

void colour(cairo_t* cr, const double (&rgb)[3]) {
    cairo_set_source_rgb(cr, rgb[0], rgb[1], rgb[2]);
}

void font(cairo_t* cr, bool mono, bool bold, double size) {
    cairo_select_font_face(cr, mono ? "DejaVu Sans Mono" : "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
}

/// Where the texts drawn go, when someone asks (the layout's check).
std::vector<SheetTextBox>* recordedTexts = nullptr;

/// The box a text drawn from (x, y) covers, on the page (whatever the transformation).
SheetTextBox boxOf(cairo_t* cr, double x, double y, const std::string& words,
                   const cairo_text_extents_t& extents) {
    SheetTextBox box{words, INFINITY, INFINITY, -INFINITY, -INFINITY};
    for (const double dx : {extents.x_bearing, extents.x_bearing + extents.width}) {
        for (const double dy : {extents.y_bearing, extents.y_bearing + extents.height}) {
            double px = x + dx;
            double py = y + dy;
            cairo_user_to_device(cr, &px, &py);
            box.left = std::min(box.left, px);
            box.right = std::max(box.right, px);
            box.top = std::min(box.top, py);
            box.bottom = std::max(box.bottom, py);
        }
    }
    return box;
}

/// Text with its reference point at (x, y): alignX 0 left, 0.5 centre, 1 right; y is the
/// baseline.
void say(cairo_t* cr, double x, double y, const std::string& words, double alignX = 0) {
    cairo_text_extents_t extents;
    cairo_text_extents(cr, words.c_str(), &extents);
    const double start = x - alignX * extents.x_advance;
    cairo_move_to(cr, start, y);
    cairo_show_text(cr, words.c_str());
    cairo_new_path(cr);  // no line from the text's end into the next shape
    if (recordedTexts != nullptr && !words.empty() && extents.width > 0) {
        recordedTexts->push_back(boxOf(cr, start, y, words, extents));
    }
}

/// The box of a text that would be drawn at (x, y) in the current font, in the view's
/// coordinates, with a little room around it.
SheetTextBox wouldCover(cairo_t* cr, double x, double y, const std::string& words, double alignX) {
    cairo_text_extents_t extents;
    cairo_text_extents(cr, words.c_str(), &extents);
    const double start = x - alignX * extents.x_advance;
    return {words, start + extents.x_bearing - 0.5, y + extents.y_bearing - 0.5,
            start + extents.x_bearing + extents.width + 0.5,
            y + extents.y_bearing + extents.height + 0.5};
}

}  // namespace

bool overlap(const SheetTextBox& a, const SheetTextBox& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

namespace {

std::size_t codePoints(const std::string& text) {
    return columnsOf(text);
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        lines.push_back(line);
    }
    return lines;
}

float boomLengthCm(const Design& design) {
    const int count = design.result.elementCount;
    return count > 1 ? design.result.boomLengthsCm[count - 2] : 0.0f;
}

double stubCm(const nec::Model& model) {
    return boomLineCm(model);
}

std::string cmText(double cm) {
    return maskedText(cmMask, static_cast<float>(cm));
}

/// The tube each half is cut to, in mm: with a mount the cut list's, else the half length.
double pieceMm(const SheetContent& content, const CutListRow& row) {
    if (content.cutList.mounting) {
        return tubeCut(*content.cutList.mounting, row.halfLengthCm).tubeMm;
    }
    return row.halfLengthCm * 10.0;
}

/// The page-1 text block: lpda table's text, the materials, the model.
std::vector<std::string> pageOneLines(const SheetContent& content) {
    CutListOptions table = content.cutList;
    if (content.simulation && !content.simulation->plot.performances.empty()) {
        const auto& performances = content.simulation->plot.performances;
        const auto [low, high] =
            std::minmax_element(performances.begin(), performances.end(),
                                [](const auto& a, const auto& b) { return a.gainDbd < b.gainDbd; });
        table.necGainDbd = std::pair{low->gainDbd, high->gainDbd};
    }
    std::vector<std::string> lines = linesOf(tableText(content.design, table));
    lines.push_back("");
    lines.push_back(tr("materials"));
    for (const auto& line : materialLines(content)) {
        lines.push_back("  " + line);
    }
    lines.push_back("");
    lines.push_back(tr("model (for page 2 and lpda simulate)"));
    for (const auto& line : nec::choiceLines(content.model)) {
        lines.push_back("  " + line);
    }
    return lines;
}

void monoBlock(cairo_t* cr, double x, double top, const std::vector<std::string>& lines,
               double size) {
    const double leading = size * 1.22;
    double y = top + size;
    for (const auto& line : lines) {
        const bool heading = !line.empty() && line.front() != ' ' &&
                             (line == tr("materials") || line.rfind(tr("model"), 0) == 0 ||
                              line.rfind(tr("summary"), 0) == 0);
        font(cr, true, heading, size);
        say(cr, x, y, line);
        y += leading;
    }
}

/// The size at which the widest of the lines that must stay whole (the tables' rows) fits.
double monoSize(const std::vector<std::string>& whole, double widthPt, double largest) {
    std::size_t widest = 1;
    for (const auto& line : whole) {
        widest = std::max(widest, codePoints(line));
    }
    return std::min(largest, widthPt / (static_cast<double>(widest) * monoAdvance));
}

/// Lines longer than `columns` broken at blanks, each continuation indented under its line.
std::vector<std::string> wrapped(const std::vector<std::string>& lines, std::size_t columns) {
    std::vector<std::string> out;
    for (const auto& line : lines) {
        if (codePoints(line) <= columns) {
            out.push_back(line);
            continue;
        }
        const std::size_t indent = line.find_first_not_of(' ');
        const std::string continuation(std::min<std::size_t>(indent, 8) + 4, ' ');
        std::string rest = line;
        std::string lead;
        while (codePoints(lead + rest) > columns) {
            const std::size_t room = columns - codePoints(lead);
            std::size_t cut = rest.rfind(' ', room);
            if (cut == std::string::npos || cut <= indent) {
                cut = room;  // a word longer than the line
            }
            out.push_back(lead + rest.substr(0, cut));
            rest = rest.substr(rest[cut] == ' ' ? cut + 1 : cut);
            lead = continuation;
        }
        out.push_back(lead + rest);
    }
    return out;
}

void footer(cairo_t* cr, const SheetContent& content, PageSize page, int number, int pages) {
    cairo_set_source_rgb(cr, 0.25, 0.25, 0.25);
    cairo_set_line_width(cr, 0.4);
    cairo_move_to(cr, marginPt, page.heightPt - 30);
    cairo_line_to(cr, page.widthPt - marginPt, page.heightPt - 30);
    cairo_stroke(cr);
    font(cr, false, false, 6.5);
    const double width = page.widthPt - 2 * marginPt;
    const std::vector<std::string> lines =
        wrapped({content.footer}, static_cast<std::size_t>(width / (6.5 * 0.55)) - 12);
    double y = page.heightPt - 22;
    for (const auto& line : lines) {
        say(cr, marginPt, y, line);
        y += 8;
    }
    say(cr, page.widthPt - marginPt, page.heightPt - 22,
        tr("page ") + std::to_string(number) + tr(" of ") + std::to_string(pages), 1);
}

/// An arrowed dimension line from (x1, y1) to (x2, y2) with its text beside the middle.
void dimension(cairo_t* cr, double x1, double y1, double x2, double y2, const std::string& words,
               bool vertical) {
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, 0.5);
    cairo_move_to(cr, x1, y1);
    cairo_line_to(cr, x2, y2);
    cairo_stroke(cr);
    const double length = std::hypot(x2 - x1, y2 - y1);
    if (length > 0) {
        const double ux = (x2 - x1) / length;
        const double uy = (y2 - y1) / length;
        for (const auto& [x, y, sign] : {std::tuple{x1, y1, 1.0}, std::tuple{x2, y2, -1.0}}) {
            cairo_move_to(cr, x, y);
            cairo_line_to(cr, x + sign * (4 * ux - 1.5 * uy), y + sign * (4 * uy + 1.5 * ux));
            cairo_line_to(cr, x + sign * (4 * ux + 1.5 * uy), y + sign * (4 * uy - 1.5 * ux));
            cairo_close_path(cr);
            cairo_fill(cr);
        }
    }
    font(cr, false, false, 7);
    if (vertical) {
        cairo_save(cr);
        cairo_translate(cr, x1 + 9, (y1 + y2) / 2);
        cairo_rotate(cr, -M_PI / 2);
        say(cr, 0, 0, words, 0.5);
        cairo_restore(cr);
    } else {
        say(cr, (x1 + x2) / 2, y1 + 9, words, 0.5);
    }
}

/// The top view: the element plane seen from above, element 1 on the left, the stub behind
/// it, the feed at the shortest element on the right. Every length is true at 1:denominator.
void topView(cairo_t* cr, const SheetContent& content, double left, double top, double width,
             double height) {
    const Design& design = content.design;
    const nec::Model& model = content.model;
    const std::vector<CutListRow> rows = cutList(design);
    const double stub = stubCm(model);
    const double boom = boomLengthCm(design);
    const double lengthCm = stub + boom;
    const double widthCm = rows.empty() ? 0 : rows.front().fullLengthCm;
    // An element's number stands at its tip, or up to two rows further out where a
    // neighbour's is in the way (a dense or a small drawing), else it is left out there.
    constexpr int labelRows = 3;
    constexpr double rowPt = 7;
    constexpr double rowsPt = (labelRows - 1) * rowPt;
    // The overall width's text runs along its dimension line, and may be longer than it.
    font(cr, false, false, 7);
    const std::string widthText = tr("overall width ") + cmText(widthCm) + " cm";
    cairo_text_extents_t widthExtents;
    cairo_text_extents(cr, widthText.c_str(), &widthExtents);
    // Room for the labels at the tips, the dimension lines and the scale bar.
    const double roomWidth = width - 70;
    double roomHeight = std::max(40.0, height - 70 - 2 * rowsPt);
    double denominator = scaleDenominator(lengthCm, widthCm, roomWidth, roomHeight);
    const double textReach = widthExtents.x_advance / 2 - (20 + rowsPt - 10);
    if (textReach > widthCm / 2 * pointsPerCm(denominator)) {
        roomHeight = std::max(40.0, roomHeight - textReach);
        denominator = scaleDenominator(lengthCm, widthCm, roomWidth, roomHeight);
    }
    const double scale = pointsPerCm(denominator);
    const double x0 = left + 22 + (roomWidth - lengthCm * scale) / 2;  // the stub's end
    const double firstX = x0 + stub * scale;
    const double centreY =
        top + 20 + rowsPt + std::max(widthCm / 2 * scale, textReach > 0 ? textReach : 0.0);
    const double boomWidthCm = content.cutList.mounting
                                   ? content.cutList.mounting->boom.widthMm / 10
                               : model.boom ? model.boom->widthMm / 10
                                            : 0;
    const double boomHalfPt = std::max(0.4, boomWidthCm / 2 * scale);
    const double lastX = firstX + boom * scale;
    // The texts placed so far in the view, which a later one must not cover.
    std::vector<SheetTextBox> placed;
    const auto free = [&placed](const SheetTextBox& box) {
        return std::none_of(placed.begin(), placed.end(),
                            [&box](const SheetTextBox& other) { return overlap(box, other); });
    };
    const auto place = [&](double x, double y, const std::string& words, double alignX) {
        placed.push_back(wouldCover(cr, x, y, words, alignX));
        say(cr, x, y, words, alignX);
    };

    // The booms lie one behind the other: boom A in front, boom B behind it, drawn a point up
    // and to the right as lpdacalc's side view shows the hidden one.
    cairo_set_line_width(cr, 0.5);
    colour(cr, boomBColour);
    cairo_rectangle(cr, x0 + 1, centreY - boomHalfPt - 1, lastX - x0 + 2, 2 * boomHalfPt);
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, 0.93, 0.85, 0.85);
    cairo_rectangle(cr, x0, centreY - boomHalfPt, lastX - x0 + 2, 2 * boomHalfPt);
    cairo_fill_preserve(cr);
    colour(cr, boomAColour);
    cairo_stroke(cr);
    // The centre line, from which the half lengths are measured.
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, 0.3);
    const double centreDashes[] = {6, 2, 1, 2};
    cairo_set_dash(cr, centreDashes, 4, 0);
    cairo_move_to(cr, x0 - 8, centreY);
    cairo_line_to(cr, lastX + 12, centreY);
    cairo_stroke(cr);
    cairo_set_dash(cr, nullptr, 0, 0);

    // The feed point at the shortest element.
    cairo_set_source_rgb(cr, 0.9, 0.45, 0);
    cairo_arc(cr, lastX, centreY, 2.2, 0, 2 * M_PI);
    cairo_fill(cr);
    font(cr, false, true, 6.5);
    cairo_set_source_rgb(cr, 0, 0, 0);
    // Right of the feed point, before the width's dimension line; a longer label (another
    // language's) stands left of it instead.
    const std::string feed = tr("feed ") + nec::numberText(model.targetFeedOhm) + " \u03A9";
    cairo_text_extents_t feedExtents;
    cairo_text_extents(cr, feed.c_str(), &feedExtents);
    if (4 + feedExtents.x_advance < 42) {
        place(lastX + 4, centreY - 3, feed, 0);
    } else {
        place(lastX - 4, centreY - 3, feed, 1);
    }

    // The stub behind element 1: the booms go on to the short (or the load); its length
    // between its end and element 1 where it has room there, else before its end.
    if (stub > 0) {
        colour(cr, stubColour);
        cairo_set_line_width(cr, 1.2);
        cairo_move_to(cr, x0, centreY - boomHalfPt - 3);
        cairo_line_to(cr, x0, centreY + boomHalfPt + 3);
        cairo_stroke(cr);
        font(cr, false, false, 6.5);
        const std::string what =
            model.termination == nec::Termination::shortedStub ? tr("short") : tr("load");
        place(x0 - 3, centreY - boomHalfPt - 5, what, 0.5);
        const std::string length = tr("stub ") + cmText(stub) + " cm";
        cairo_text_extents_t lengthExtents;
        cairo_text_extents(cr, length.c_str(), &lengthExtents);
        if (lengthExtents.x_advance + 6 <= firstX - x0) {
            place((x0 + firstX) / 2, centreY + boomHalfPt + 9, length, 0.5);
        } else {
            // Before the stub's end, never beyond the view's left edge.
            place(std::max(left, x0 - 3 - lengthExtents.x_advance), centreY + boomHalfPt + 9,
                  length, 0);
        }
    }

    // Every half from its boom's face to its tip, at its true diameter; the halves alternate
    // between the booms (the feeder crosses between neighbours).
    for (const auto& row : rows) {
        const double x = firstX + row.positionCm * scale;
        const double diameterCm =
            static_cast<std::size_t>(row.element) <= content.cutList.diametersMm.size()
                ? content.cutList.diametersMm[row.element - 1] / 10
                : 0.5;
        const double barPt = std::max(0.6, diameterCm * scale);
        const double tipPt = row.halfLengthCm * scale;
        const bool upperOnA = row.element % 2 == 1;
        for (const int side : {-1, 1}) {
            colour(cr, (side < 0) == upperOnA ? boomAColour : boomBColour);
            const double face = centreY + side * boomHalfPt;
            const double tip = centreY + side * tipPt;
            cairo_rectangle(cr, x - barPt / 2, std::min(face, tip), barPt, std::fabs(tip - face));
            cairo_fill(cr);
        }
    }
    cairo_set_source_rgb(cr, 0, 0, 0);
    font(cr, false, false, 6);
    for (const int side : {-1, 1}) {
        for (const auto& row : rows) {
            const double x = firstX + row.positionCm * scale;
            // Beyond the tip, and clear of the boom and what is written along it.
            const double tip = std::max(row.halfLengthCm * scale, boomHalfPt + 10);
            const std::string number = std::to_string(row.element);
            for (int rowOut = 0; rowOut < labelRows; ++rowOut) {
                const double y = side < 0 ? centreY - tip - 3 - rowOut * rowPt
                                          : centreY + tip + 8 + rowOut * rowPt;
                if (free(wouldCover(cr, x, y, number, 0.5))) {
                    place(x, y, number, 0.5);
                    break;
                }
            }
        }
    }

    // The overall length below, the overall width on the right.
    const double tipsBelow = std::max(widthCm / 2 * scale, boomHalfPt + 10);
    const double belowY = centreY + tipsBelow + 14 + rowsPt;
    dimension(cr, x0, belowY, lastX, belowY, tr("overall length ") + cmText(lengthCm) + " cm",
              false);
    const double rightX = lastX + 44;
    dimension(cr, rightX, centreY - widthCm / 2 * scale, rightX, centreY + widthCm / 2 * scale,
              widthText, true);

    // The scale bar: a round length of about a fifth of the antenna, and long enough on the
    // page for its two numbers to stand apart.
    const double rough = std::max(lengthCm, widthCm) / 5;
    double barCm = std::pow(10, std::floor(std::log10(std::max(rough, 1e-6))));
    for (const double step : {2.0, 5.0, 10.0}) {
        if (barCm * step <= rough) {
            barCm = std::pow(10, std::floor(std::log10(std::max(rough, 1e-6)))) * step;
        }
    }
    for (int grow = 0; grow < 12 && barCm * scale < 45; ++grow) {
        const double power = std::pow(10, std::floor(std::log10(barCm) + 1e-9));
        const double leading = barCm / power;
        barCm = (leading < 1.5 ? 2 : leading < 3 ? 5 : 10) * power;
    }
    const double barY = belowY + 20;
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, 0.5);
    for (int part = 0; part < 5; ++part) {
        cairo_rectangle(cr, x0 + part * barCm / 5 * scale, barY, barCm / 5 * scale, 3);
        if (part % 2 == 0) {
            cairo_fill_preserve(cr);
        }
        cairo_stroke(cr);
    }
    font(cr, false, false, 7);
    say(cr, x0, barY + 11, "0");
    const std::string barText = nec::numberText(barCm) + " cm";
    say(cr, x0 + barCm * scale, barY + 11, barText, 0.5);
    cairo_text_extents_t barExtents;
    cairo_text_extents(cr, barText.c_str(), &barExtents);
    say(cr, x0 + barCm * scale + std::max(24.0, barExtents.x_advance / 2 + 8), barY + 5,
        tr("scale 1:") + nec::numberText(denominator) +
            tr(" (a length on the page is the antenna's length divided by ") +
            nec::numberText(denominator) + ")");
    font(cr, false, false, 6.5);
    say(cr, left, top + 4,
        tr("top view: boom A (red) in front, boom B (blue) behind it; each half numbered at its "
           "tip, from its boom's face; the feed at the shortest element"));
}

void pageOne(cairo_t* cr, const SheetContent& content, PageSize page, int pages) {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    const double width = page.widthPt - 2 * marginPt;
    cairo_set_source_rgb(cr, 0, 0, 0);
    const int elements = content.design.result.elementCount;
    const std::string title = tr("Build sheet: ") + designTitle(content.design) + ", " +
                              std::to_string(elements) + tr(" elements");
    font(cr, false, true, 12);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, title.c_str(), &extents);
    if (extents.x_advance > width) {
        font(cr, false, true, 12 * width / extents.x_advance);
    }
    say(cr, marginPt, marginPt + 4, title);
    std::vector<std::string> lines = pageOneLines(content);
    if (!content.withoutSimulation.empty()) {
        lines.push_back("");
        lines.push_back(content.withoutSimulation);
    }
    // The cut list's rows stay whole: its heading is as wide as they are.
    std::vector<std::string> table = linesOf(cutListText(content.design, content.cutList));
    table.resize(static_cast<std::size_t>(std::find(table.begin(), table.end(), std::string()) -
                                          table.begin()));
    const double size = monoSize(table, width, 7.5);
    lines = wrapped(lines, static_cast<std::size_t>(width / (size * monoAdvance)));
    const double textHeight = static_cast<double>(lines.size()) * size * 1.22;
    const double textTop = page.heightPt - 44 - textHeight;
    const double viewTop = marginPt + 16;
    topView(cr, content, marginPt, viewTop, width, textTop - viewTop - 8);
    cairo_set_source_rgb(cr, 0, 0, 0);
    monoBlock(cr, marginPt, textTop, lines, size);
    footer(cr, content, page, 1, pages);
}

void pageTwo(cairo_t* cr, const SheetContent& content, PageSize page) {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    const double width = page.widthPt - 2 * marginPt;
    const double scale = width / plotWidth;
    cairo_save(cr);
    cairo_translate(cr, marginPt, marginPt);
    cairo_scale(cr, scale, scale);
    drawPlot(cr, content.simulation->plot);
    cairo_restore(cr);
    const double size = 7.5;
    const std::vector<std::string> lines =
        wrapped(linesOf(content.simulation->summary),
                static_cast<std::size_t>(width / (size * monoAdvance)));
    cairo_set_source_rgb(cr, 0, 0, 0);
    monoBlock(cr, marginPt, marginPt + plotHeight * scale + 10, lines, size);
    footer(cr, content, page, 2, 2);
}

cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

void check(cairo_t* cr, cairo_surface_t* surface) {
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
        throw SheetError(tr("cannot draw the sheet: ") + cairo_status_to_string(cairo_status(cr)));
    }
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        throw SheetError(tr("cannot make the sheet: ") +
                         cairo_status_to_string(cairo_surface_status(surface)));
    }
}

/// SOURCE_DATE_EPOCH, the time reproducible builds give (a decimal count of seconds since
/// 1970 UTC), or none when it is unset or empty. Anything else is refused: a sheet dated by
/// the clock while a fixed date was asked for would silently differ from build to build.
std::optional<std::time_t> sourceDateEpoch() {
    const char* text = std::getenv("SOURCE_DATE_EPOCH");
    if (text == nullptr || *text == 0) {
        return std::nullopt;
    }
    const std::string_view digits = text;
    // Up to the last second of the year 9999, which four digits of the year still write.
    constexpr long long latest = 253402300799;
    long long seconds = 0;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), seconds);
    if (error != std::errc{} || end != digits.data() + digits.size() || seconds < 0 ||
        seconds > latest) {
        throw SheetError(tr("SOURCE_DATE_EPOCH must be a count of seconds since 1970, not ") +
                         std::string(digits));
    }
    return static_cast<std::time_t>(seconds);
}

/// A time in UTC: YYYY-MM-DD, or with the time of day as ISO 8601 (YYYY-MM-DDThh:mm:ssZ).
std::string utcText(std::time_t when, bool withTime) {
    const auto moment =
        std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::from_time_t(when));
    const auto midnight = std::chrono::floor<std::chrono::days>(moment);
    const std::chrono::year_month_day day{midnight};
    const std::chrono::hh_mm_ss time{moment - midnight};
    char buffer[32];
    if (withTime) {
        std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02dZ",
                      static_cast<int>(day.year()), static_cast<unsigned>(day.month()),
                      static_cast<unsigned>(day.day()), static_cast<int>(time.hours().count()),
                      static_cast<int>(time.minutes().count()),
                      static_cast<int>(time.seconds().count()));
    } else {
        std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u", static_cast<int>(day.year()),
                      static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()));
    }
    return buffer;
}

/// cairo's toy fonts keep fontconfig's caches for the life of the process; a sheet is drawn
/// once, so they are released when it is done.
struct ReleaseFontCaches {
    ~ReleaseFontCaches() { releaseFontCaches(); }
};

std::string drawnPdf(const SheetContent& content) {
    std::string bytes;
    const PageSize portrait = pageSize(content.paper);
    {
        Surface surface(cairo_pdf_surface_create_for_stream(appendBytes, &bytes, portrait.widthPt,
                                                            portrait.heightPt),
                        cairo_surface_destroy);
        cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE,
                                       (tr("Build sheet: ") + designTitle(content.design)).c_str());
        cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATOR, "lpda sheet");
        // cairo dates the PDF by the clock unless told otherwise.
        if (const auto epoch = sourceDateEpoch()) {
            cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATE_DATE,
                                           utcText(*epoch, true).c_str());
        }
        Context context(cairo_create(surface.get()), cairo_destroy);
        cairo_t* cr = context.get();
        const int pages = content.simulation ? 2 : 1;
        pageOne(cr, content, portrait, pages);
        cairo_show_page(cr);
        if (content.simulation) {
            // What it will do stands on a landscape page: the plot is wide.
            const PageSize landscape{portrait.heightPt, portrait.widthPt};
            cairo_pdf_surface_set_size(surface.get(), landscape.widthPt, landscape.heightPt);
            pageTwo(cr, content, landscape);
            cairo_show_page(cr);
        }
        check(cr, surface.get());
        context.reset();
        cairo_surface_finish(surface.get());
        if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
            throw SheetError(tr("cannot make the sheet"));
        }
    }
    return bytes;
}

std::string drawnSvg(const SheetContent& content) {
    std::string bytes;
    const PageSize page = pageSize(content.paper);
    {
        Surface surface(
            cairo_svg_surface_create_for_stream(appendBytes, &bytes, page.widthPt, page.heightPt),
            cairo_surface_destroy);
        cairo_svg_surface_set_document_unit(surface.get(), CAIRO_SVG_UNIT_PT);
        Context context(cairo_create(surface.get()), cairo_destroy);
        pageOne(context.get(), content, page, content.simulation ? 2 : 1);
        check(context.get(), surface.get());
        context.reset();
        cairo_surface_finish(surface.get());
    }
    return bytes;
}

}  // namespace

std::vector<SheetTextBox> pageOneTexts(const SheetContent& content) {
    const ReleaseFontCaches release;  // last out, after the context and its surface
    std::vector<SheetTextBox> texts;
    const PageSize page = pageSize(content.paper);
    Surface surface(cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr),
                    cairo_surface_destroy);
    Context context(cairo_create(surface.get()), cairo_destroy);
    // The metrics of the PDF and SVG surfaces: no hinting, advances unrounded.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_set_font_options(context.get(), options);
    cairo_font_options_destroy(options);
    recordedTexts = &texts;
    pageOne(context.get(), content, page, content.simulation ? 2 : 1);
    recordedTexts = nullptr;
    check(context.get(), surface.get());
    return texts;
}

PageSize pageSize(Paper paper) {
    return paper == Paper::letter ? PageSize{612, 792} : PageSize{595.28, 841.89};
}

CutListOptions sheetCutList(CutListOptions table, const nec::Model& model) {
    // The booms' spacing is the model's, for the feeder it uses.
    if (table.boomLine && model.boom) {
        table.boomLine->feederOhm = model.feederOhm;
        table.boomLine->centreSpacingMm = model.boomSpacingMm;
        table.boomLine->feedOhm = model.targetFeedOhm;
        table.boomLine->foundBySimulation = model.feederFound && !model.feederFound->byRelation;
    }
    if (table.diametersMm.empty()) {
        for (const auto& element : model.elements) {
            table.diametersMm.push_back(element.diameterMm);
        }
        table.diameterNote =
            tr("on every element ") + nec::numberText(model.diameterMm) + " mm" +
            (model.diameterIsDefault ? tr(" (default: 5 mm x sqrt(centre wavelength / 1 m))")
                                     : tr(" (given)"));
    }
    return table;
}

double pointsPerCm(double denominator) {
    return pointsPerInch / cmPerInch / denominator;
}

double scaleDenominator(double lengthCm, double widthCm, double areaWidthPt, double areaHeightPt) {
    const double needed =
        std::max(lengthCm * pointsPerCm(1) / areaWidthPt, widthCm * pointsPerCm(1) / areaHeightPt);
    if (!(needed > 0) || !std::isfinite(needed)) {
        return 1;
    }
    double power = std::pow(10, std::floor(std::log10(needed)));
    for (;;) {
        for (const double step : {1.0, 1.5, 2.0, 2.5, 3.0, 4.0, 5.0, 6.0, 8.0}) {
            if (step * power >= needed * (1 - 1e-12)) {
                return step * power;
            }
        }
        power *= 10;
    }
}

/// What the termination's resistor must stand: the most the simulation puts into it at the
/// transmitter's power, times the margin; without a simulation, the whole power.
std::string resistorRatingText(const SheetContent& content) {
    const nec::Performance* worst =
        content.simulation ? worstLoadPoint(content.simulation->plot.performances) : nullptr;
    if (worst == nullptr) {
        return tr("rated for the whole transmitter power, ") + wattsText(content.powerW) +
               tr(" W: without a simulation its share is not known");
    }
    const double watts = worst->loadLossPercent / 100 * content.powerW;
    const double rating = std::ceil(watts * resistorRatingMargin);
    return tr("rated for at least ") + wattsText(rating) + tr(" W: it takes up to ") +
           wattsText(watts) + tr(" W at ") + wattsText(content.powerW) + " W (" +
           decimalText(worst->loadLossPercent, 1) + tr(" % at ") +
           decimalText(worst->frequencyMHz, 3) + tr(" MHz), times ") +
           decimalText(resistorRatingMargin, 0) + tr(" for margin");
}

std::vector<std::string> materialLines(const SheetContent& content) {
    const Design& design = content.design;
    const nec::Model& model = content.model;
    const std::vector<CutListRow> rows = cutList(design);
    std::vector<std::string> lines;
    // Tubes per diameter: two pieces per element, each with its allowance.
    std::map<std::string, std::pair<int, double>> tubes;  // diameter text: pieces, mm
    std::map<std::string, double> sortKey;
    for (const auto& row : rows) {
        const double diameter = content.cutList.diametersMm.at(row.element - 1);
        const std::string key = decimalText(diameter, 2);
        auto& [pieces, mm] = tubes[key];
        pieces += 2;
        mm += 2 * (pieceMm(content, row) + cuttingAllowanceMm);
        sortKey[key] = diameter;
    }
    const std::string what = content.cutList.mounting
                                 ? tr("tube per half")
                                 : tr("half length (give --boom and --mount for the "
                                      "tube to cut)");
    lines.push_back(tr("element tubes, two pieces per element, each its ") + what + tr(" plus ") +
                    decimalText(cuttingAllowanceMm, 0) + tr(" mm for the cut:"));
    std::vector<std::string> keys;
    for (const auto& [key, unused] : tubes) {
        keys.push_back(key);
    }
    std::sort(keys.begin(), keys.end(),
              [&](const auto& a, const auto& b) { return sortKey[a] > sortKey[b]; });
    for (const auto& key : keys) {
        const auto& [pieces, mm] = tubes[key];
        lines.push_back("  " + key + " mm: " + std::to_string(pieces) + tr(" pieces, ") +
                        cmText(mm / 10) + tr(" cm in all"));
    }
    const double boom = boomLengthCm(design);
    const double stub = stubCm(model);
    const double firstRadiusMm =
        content.cutList.diametersMm.empty() ? 0 : content.cutList.diametersMm.front() / 2;
    const double lastRadiusMm =
        content.cutList.diametersMm.empty() ? 0 : content.cutList.diametersMm.back() / 2;
    // The booms carry the stub on behind element 1 to its short.
    const double boomTubeCm =
        boom + stub + (firstRadiusMm + lastRadiusMm + 2 * boomEndMm + 2 * cuttingAllowanceMm) / 10;
    const std::string boomName =
        model.boom ? (model.boom->shape == nec::BoomShape::round ? tr("round tube of ")
                                                                 : tr("square tube of ")) +
                         decimalText(model.boom->widthMm, 1) + " mm"
                   : tr("tube (give --boom for its spacing)");
    lines.push_back(tr("booms: 2 of ") + boomName + tr(", each ") + cmText(boomTubeCm) +
                    tr(" cm: element 1 to the last ") + cmText(boom) +
                    (model.termination == nec::Termination::shortedStub
                         ? tr(" cm, the stub ") + cmText(stub) + " cm, "
                     : model.termination == nec::Termination::resistor
                         ? tr(" cm (the load sits at element 1: no stub), ")
                         : tr(" cm (open behind element 1: no stub), ")) +
                    decimalText(boomEndMm, 0) + tr(" mm beyond the outer holes and ") +
                    decimalText(cuttingAllowanceMm, 0) + tr(" mm per cut"));
    if (model.boom) {
        lines.push_back(tr("boom spacing: ") + decimalText(model.boomSpacingMm, 1) +
                        tr(" mm centre to centre (gap ") +
                        decimalText(model.boomSpacingMm - model.boom->widthMm, 1) +
                        tr(" mm), held by insulating spacers (lpdacalc: bare epoxy board)"));
    }
    if (model.termination == nec::Termination::shortedStub) {
        lines.push_back(tr("stub: the booms go on ") + cmText(stub) +
                        tr(" cm behind element 1 to a short across them"));
    } else if (model.termination == nec::Termination::resistor) {
        lines.push_back(tr("termination: a ") + decimalText(model.feederOhm, 1) +
                        tr(" ohm non-inductive resistor ") +
                        (stub > 0 ? cmText(stub) + tr(" cm behind element 1")
                                  : tr("across the booms at element 1")));
        lines.push_back("  " + resistorRatingText(content));
    } else {
        lines.push_back(tr("termination: none, the booms end at element 1"));
    }
    const int count = design.result.elementCount;
    const std::string mount = !content.cutList.mounting ? tr("mounts (give --mount)")
                              : content.cutList.mounting->mount == Mount::throughBoom
                                  ? tr("insulators")
                                  : tr("clamps");
    lines.push_back(mount + tr(": 2 per element, one per half, ") + std::to_string(2 * count) +
                    tr(" in all"));
    lines.push_back(tr("feed: the cable through the cold boom from behind, out at element ") +
                    std::to_string(count) +
                    tr(" (the shortest): shield to the cold boom, centre to "
                       "the hot one"));
    return lines;
}

std::string summaryOf(const std::string& simulationText) {
    const std::size_t start = simulationText.find("\n" + tr("summary") + "\n");
    if (start == std::string::npos) {
        return {};
    }
    const std::size_t end = simulationText.find("\n" + tr("model") + "\n", start + 1);
    return simulationText.substr(
        start + 1, end == std::string::npos ? std::string::npos : end + 1 - (start + 1));
}

std::string commandText(const std::vector<std::string>& arguments) {
    std::string out;
    for (const auto& argument : arguments) {
        const bool plain =
            !argument.empty() && argument.find_first_not_of(
                                     "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                     "0123456789-_.,/:=+@%") == std::string::npos;
        std::string quoted = argument;
        if (!plain) {
            quoted = "'";
            for (const char c : argument) {
                quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
            }
            quoted += "'";
        }
        out += (out.empty() ? "" : " ") + quoted;
    }
    return out;
}

std::string sheetDate() {
    return utcText(sourceDateEpoch().value_or(std::time(nullptr)), false);
}

std::string sheetPdf(const SheetContent& content) {
    const ReleaseFontCaches release;
    return drawnPdf(content);
}

std::string sheetSvg(const SheetContent& content) {
    const ReleaseFontCaches release;
    return drawnSvg(content);
}

}  // namespace lpda::cli

namespace lpda::cli {

void writeSheetFile(const std::filesystem::path& file, const std::string& bytes) {
    // As every file lpda writes: a new file renamed into place, never through a link.
    const std::string problem = replaceFile(file, ".lpda-", [&bytes](std::FILE* out) {
        return std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size()
                   ? std::string()
                   : std::string(std::strerror(errno));
    });
    if (!problem.empty()) {
        throw SheetError(problem);
    }
}

}  // namespace lpda::cli
