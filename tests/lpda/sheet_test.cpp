// lpda sheet read back as a builder would: its text by pdftotext, its drawing by pdftoppm, its
// pages by pdfinfo (Debian's poppler-utils).
#include "lpda/output/sheet.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>

#include "lpda/antenna/design_input.h"
#include "nec/nec_runner.h"
#include "tests/lpda/lpda_program.h"
#include "tests/support/temp_dir.h"

namespace lpda::testing {
namespace {

using ::testing::ContainsRegex;
using ::testing::HasSubstr;
using ::testing::Not;

// A macro and not a function, because GTEST_SKIP returns from the function it stands in: inside a
// helper it would leave only the helper and the test would run on.
#define REQUIRE_POPPLER()                                                                    \
    if (!nec::findOnPath("pdftotext") || !nec::findOnPath("pdftoppm") ||                     \
        !nec::findOnPath("pdfinfo")) {                                                       \
        GTEST_SKIP() << "pdftotext, pdftoppm and pdfinfo are not installed (poppler-utils)"; \
    }

/// Runs a poppler tool on the files of the current folder; its standard output.
std::string poppler(const std::string& command) {
    // A relative name, so the output lands in the current folder beside the files the tool reads.
    // It is removed again below, which keeps it out of later looks at that folder.
    const std::string out = "poppler-output.txt";
    // Error output is sent to the same file, so a tool's complaint appears in the returned text. A
    // failing tool is recorded without ending the test, and the caller still gets whatever was
    // written.
    EXPECT_EQ(std::system((command + " > " + out + " 2>&1").c_str()), 0) << command;
    const std::string text = fileText(out);
    std::filesystem::remove(out);
    return text;
}

// First and last page are the same number, which limits the text to one page. The -layout option
// keeps the cells of a table row on one line, as linesStartingWith needs, and the final dash sends
// the text to standard output for poppler to catch.
std::string pageText(const std::string& pdf, int page) {
    return poppler("pdftotext -layout -f " + std::to_string(page) + " -l " + std::to_string(page) +
                   " " + pdf + " -");
}

// Splits at any run of white space, so the padding that -layout puts between columns does not
// matter to the comparisons.
std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    std::string word;
    while (in >> word) {
        out.push_back(word);
    }
    return out;
}

/// The words of the text's line that starts with `first`, or none.
std::vector<std::vector<std::string>> linesStartingWith(const std::string& text,
                                                        const std::string& first) {
    std::vector<std::vector<std::string>> found;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        const auto lineWords = words(line);
        // Compares the whole first word, so a search for element 1 does not pick up the rows of 10
        // or 15. The empty check comes first because front() on a blank line's list would be
        // undefined.
        if (!lineWords.empty() && lineWords.front() == first) {
            found.push_back(lineWords);
        }
    }
    return found;
}

// True when the wanted words occur in the line in this order, with other words allowed between
// them. That lets the sheet have columns the test does not ask for, while swapped columns still
// fail.
bool holdsInOrder(const std::vector<std::string>& line, const std::vector<std::string>& wanted) {
    auto at = line.begin();
    for (const auto& word : wanted) {
        at = std::find(at, line.end(), word);
        if (at == line.end()) {
            return false;
        }
        // Steps past the match, so two equal wanted values need two cells: 10.0 and 10.0 are not
        // both satisfied by a single 10.0.
        ++at;
    }
    return true;
}

// Writes a length to one decimal with the program's own mask, after narrowing it to float. The
// result is compared with whole words of the sheet, so its rounding has to agree with the printed
// text to the last digit.
std::string cmText(double cm) {
    return cli::maskedText("######.#", static_cast<float>(cm));
}

// Appends options to a copy of the command, so calls can be nested to build subcommand, design and
// options in that order.
std::vector<std::string> withDesign(std::vector<std::string> command,
                                    const std::vector<std::string>& options) {
    command.insert(command.end(), options.begin(), options.end());
    return command;
}

struct BuilderCase {
    const char* name;
    // Given unchanged to both lpda table and lpda sheet, so the two describe the same antenna.
    std::vector<std::string> options;  // those lpda table takes too
};

// The table's JSON is the reference, and the sheet's page is read back from the PDF. For each
// element one row must hold the half length, full length, spacing, position and tube in that
// order, as far as the JSON gives them.
TEST(Sheet, PageOneHoldsEveryCutLengthOfTheTable) {
    REQUIRE_POPPLER();
    const BuilderCase cases[] = {
        {"electrical lengths alone", {}},
        {"square booms, insulated, clamped",
         {"--boom", "square:15", "--mount", "through-boom", "--clamp-mm", "10"}},
        {"tapered, round booms bonded",
         {"--taper", "--diameter", "8", "--boom", "round:20", "--mount", "feeder-boom"}},
        {"dual band", {"--lower", "144", "--upper", "146", "--factor", ".95", "--dual", "j"}},
        {"carrel series", {"--series", "carrel", "--boom", "round:20", "--mount", "feeder-boom"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir folder;
        writeSampleDataSet(folder.path() / "INI.DAT");
        // A case that brings its own band must begin with --lower; it is then run without the
        // sample data set. The others, including the empty list, start from ini and only add to
        // it.
        const bool fromOptions = !c.options.empty() && c.options.front() == "--lower";
        const std::vector<std::string> design =
            fromOptions ? std::vector<std::string>{} : std::vector<std::string>{"ini"};
        const ProgramRun table =
            runLpda(withDesign(withDesign({"table"}, design), withDesign(c.options, {"--json"})));
        ASSERT_EQ(table.status, 0) << table.err;
        // This folder with no programs in it is handed to runLpda as the search path, so nec2c is
        // not found and the sheet is made without a simulation.
        const std::string empty = (folder.path() / "no-programs").string();
        std::filesystem::create_directories(empty);
        const ProgramRun sheet = runLpda(
            withDesign(withDesign({"sheet"}, design), withDesign(c.options, {"-o", "s.pdf"})),
            &empty);
        ASSERT_EQ(sheet.status, 0) << sheet.err;
        const std::string text = pageText("s.pdf", 1);
        const auto json = nlohmann::json::parse(table.out);
        // Without this an empty list would skip the loop below and the test would pass having
        // compared nothing.
        ASSERT_FALSE(json["elements"].empty());
        for (const auto& element : json["elements"]) {
            const std::string number = std::to_string(element["element"].get<int>());
            std::vector<std::string> wanted{cmText(element["half_length_cm"].get<double>()),
                                            cmText(element["full_length_cm"].get<double>())};
            // Spacing is null where no further element follows, so that row is searched without
            // it.
            if (!element["spacing_cm"].is_null()) {
                wanted.push_back(cmText(element["spacing_cm"].get<double>()));
            }
            wanted.push_back(cmText(element["position_cm"].get<double>()));
            if (element.contains("tube_mm")) {
                // The JSON gives the tube in millimetres and the sheet is compared in centimetres:
                // 125 mm is looked for as 12.5.
                wanted.push_back(cmText(element["tube_mm"].get<double>() / 10));
            }
            // More than one line of the page can begin with the same number, so it is enough that
            // one of them holds the values. The failure message prints the whole page to show what
            // was there instead.
            const auto rows = linesStartingWith(text, number);
            EXPECT_TRUE(std::any_of(rows.begin(), rows.end(),
                                    [&](const auto& row) { return holdsInOrder(row, wanted); }))
                << "element " << number << " lacks " << ::testing::PrintToString(wanted) << "\n"
                << text;
        }
        EXPECT_THAT(text, ::testing::ContainsRegex(
                              "boom length +" +
                              cmText(json["header"]["boom_length_cm"].get<double>()) + " cm"));
        EXPECT_THAT(text, HasSubstr("made by: lpda sheet"));
    }
}

/// A picture in binary PPM (P6), as pdftoppm writes it.
struct Raster {
    int width = 0;
    int height = 0;
    std::string pixels;  // RGB rows

    // Rows are stored one after another with three bytes to a pixel, so pixel (2, 1) of a picture
    // 10 wide starts at byte 36. The bytes are read as unsigned because a plain char may be
    // signed, and a bright 200 would then compare as -56. The caller keeps x and y within the
    // picture.
    const unsigned char* at(int x, int y) const {
        return reinterpret_cast<const unsigned char*>(pixels.data()) + 3 * (y * width + x);
    }
};

Raster readPpm(const std::filesystem::path& file) {
    const std::string bytes = fileText(file);
    std::istringstream in(bytes);
    std::string magic;
    int maximum = 0;
    Raster raster;
    in >> magic >> raster.width >> raster.height >> maximum;
    // Exactly one white space byte separates the header from the pixels. Skipping white space in
    // general would also swallow first pixels whose bytes happen to have such a value.
    in.get();
    EXPECT_EQ(magic, "P6");
    EXPECT_EQ(maximum, 255);
    // The stream now stands on the first pixel, so its position is the offset at which the header
    // ends in the file's bytes.
    raster.pixels = bytes.substr(static_cast<std::size_t>(in.tellg()));
    EXPECT_EQ(raster.pixels.size(), 3u * raster.width * raster.height);
    return raster;
}

// Measures the drawing as a builder with a ruler would: take the scale printed on the page, find
// the element columns in the picture, turn pixels back into centimetres and compare with the
// positions in the table's JSON.
TEST(Sheet, ElementPositionsOnTheRasterMatchTheDesignAtTheStatedScale) {
    REQUIRE_POPPLER();
    TempDir folder;
    writeSampleDataSet(folder.path() / "INI.DAT");
    const std::vector<std::string> options{"--boom", "square:15", "--mount", "through-boom"};
    const ProgramRun sheet = runLpda(withDesign({"sheet", "ini", "-o", "s.pdf"}, options));
    ASSERT_EQ(sheet.status, 0) << sheet.err;
    const ProgramRun table = runLpda(withDesign({"table", "ini", "--json"}, options));
    const auto elements = nlohmann::json::parse(table.out)["elements"];

    std::smatch scale;
    const std::string text = pageText("s.pdf", 1);
    ASSERT_TRUE(std::regex_search(text, scale, std::regex("scale 1:([0-9.]+)"))) << text;
    // The first group of the match is the number after the colon. It converts all the pixel
    // distances below, so a drawing made at a scale other than the stated one fails.
    const double denominator = std::stod(scale[1]);
    constexpr int dpi = 200;
    // With -singlefile the picture is named page.ppm, with no page number added, which is the name
    // read next.
    poppler("pdftoppm -r " + std::to_string(dpi) + " -f 1 -l 1 -singlefile s.pdf page");
    const Raster raster = readPpm("page.ppm");
    ASSERT_GT(raster.width, 0);

    // The halves are the only red or blue on the page beside the booms' thin outlines: a
    // column with a long run of them is an element.
    std::vector<int> count(raster.width, 0);
    for (int y = 0; y < raster.height; ++y) {
        for (int x = 0; x < raster.width; ++x) {
            const unsigned char* p = raster.at(x, y);
            // The thresholds leave room for softened edges yet exclude white, black and grey,
            // whose three channels are equal: red needs two of them low beside a high one.
            const bool red = p[0] > 140 && p[1] < 100 && p[2] < 100;
            const bool blue = p[2] > 140 && p[0] < 100 && p[1] < 130;
            count[x] += red || blue;
        }
    }
    // The least number of coloured pixels that makes a column an element. At 1:15 it is 19 / 15 /
    // 2.54 x 200 = 99.7, cut to 99, which the thin outline of a boom running across the columns
    // does not reach.
    const int tall = static_cast<int>(0.5 * 38.0 / denominator / 2.54 * dpi);  // half of 38 cm
    std::vector<double> centres;
    // The loop has no step of its own: a short column moves x by one, and a tall one lets the
    // inner loop run to the end of its group. Neighbouring tall columns thus count as one element.
    for (int x = 0; x < raster.width;) {
        if (count[x] < tall) {
            ++x;
            continue;
        }
        const int start = x;
        while (x < raster.width && count[x] >= tall) {
            ++x;
        }
        // Here x is one past the group, so the centre lies between start and x - 1: columns 100 to
        // 103 give 101.5.
        centres.push_back((start + x - 1) / 2.0);
    }
    // Fatal, since the loop below indexes both lists by the same number. Two elements merged into
    // one group, or a stray coloured column, would show here.
    ASSERT_EQ(centres.size(), elements.size()) << "element columns on the raster";
    // At 1:15 and 200 dots per inch a pixel stands for 0.19 cm of antenna, so the tolerance below
    // is about 0.38 cm. A coarser scale loosens the check in proportion.
    const double cmPerPixel = 2.54 / dpi * denominator;
    for (std::size_t index = 0; index < elements.size(); ++index) {
        // Measured from the first element's column, so the place of the drawing on the page drops
        // out. This relies on the elements running from left to right in the table's order, with
        // the first at position zero.
        const double drawnCm = (centres[index] - centres[0]) * cmPerPixel;
        // A pixel at each end, each worth denominator x 0.0127 cm.
        EXPECT_NEAR(drawnCm, elements[index]["position_cm"].get<double>(), 2 * cmPerPixel)
            << "element " << index + 1;
    }
}

struct PagesCase {
    const char* name;
    // Chooses the search path of the run: the test's own when true, a folder without programs when
    // false.
    bool withNec2c;
    std::vector<std::string> options;
    const char* pages;
    const char* size;
};

// The page sizes are in points of 1/72 inch: A4 is 210 x 297 mm, or 595.28 x 841.89, and letter is
// 8.5 x 11 inches, or 612 x 792.
TEST(Sheet, PagesWithAndWithoutNec2cAndOnEitherPaper) {
    REQUIRE_POPPLER();
    const PagesCase cases[] = {
        {"no nec2c", false, {}, "Pages:           1", "595.28 x 841.89 pts"},
        {"no nec2c, letter", false, {"--paper", "letter"}, "Pages:           1", "612 x 792 pts"},
        {"with nec2c", true, {}, "Pages:           2", "595.28 x 841.89 pts"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Skipping leaves the whole test and not just this turn of the loop, so the case that
        // needs nec2c has to stay last, after the others have been checked.
        if (c.withNec2c && !nec::findOnPath("nec2c")) {
            GTEST_SKIP() << "nec2c is not installed (Debian package nec2c)";
        }
        TempDir folder;
        writeSampleDataSet(folder.path() / "INI.DAT");
        const std::string empty = (folder.path() / "no-programs").string();
        std::filesystem::create_directories(empty);
        const ProgramRun run = runLpda(withDesign({"sheet", "ini", "-o", "s.pdf"}, c.options),
                                       c.withNec2c ? nullptr : &empty);
        ASSERT_EQ(run.status, 0) << run.err;
        const std::string info = poppler("pdfinfo s.pdf");
        EXPECT_THAT(info, HasSubstr(c.pages));
        EXPECT_THAT(info, ::testing::ContainsRegex("Page size: +" + std::string(c.size)));
        const std::string first = pageText("s.pdf", 1);
        if (c.withNec2c) {
            EXPECT_THAT(first, Not(HasSubstr("No page 2")));
            const std::string second = pageText("s.pdf", 2);
            EXPECT_THAT(second, HasSubstr("summary"));
            // This figure belongs to the sample data set written above and has to change with it.
            EXPECT_THAT(second, HasSubstr("lpdacalc's table estimate 9.52 dBd"));
            EXPECT_THAT(second, HasSubstr("Smith chart"));
            EXPECT_THAT(second, HasSubstr("page 2 of 2"));
        } else {
            // The missing page is explained in two places, on the sheet itself and on the error
            // output, and the run still succeeds: a sheet without a simulation is a valid result.
            EXPECT_THAT(first, HasSubstr("No page 2 (what the antenna will do): nec2c is not on"));
            EXPECT_THAT(run.err, HasSubstr("nec2c not found on PATH"));
            EXPECT_THAT(first, HasSubstr("page 1 of 1"));
        }
    }
}

// Needs no poppler tools, since an SVG is text and can be searched as it is.
TEST(Sheet, SvgOfPageOneAndTheFilesWrittenAsNewFiles) {
    TempDir folder;
    writeSampleDataSet(folder.path() / "INI.DAT");
    // A link in the way is replaced; the file it names stays as it was.
    writeText("kept.txt", "the user's own\n");
    // Writing through this link would overwrite the user's file. The checks after the run want
    // that file unchanged and s.svg to be a regular file of its own.
    std::filesystem::create_symlink("kept.txt", "s.svg");
    const std::string empty = (folder.path() / "no-programs").string();
    std::filesystem::create_directories(empty);
    const ProgramRun run = runLpda({"sheet", "ini", "--svg", "s.svg"}, &empty);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(fileText("kept.txt"), "the user's own\n");
    EXPECT_FALSE(std::filesystem::is_symlink("s.svg"));
    const std::string svg = fileText("s.svg");
    EXPECT_THAT(svg, HasSubstr("<svg"));
    EXPECT_THAT(svg, HasSubstr("width=\"595.28pt\""));
    // Only --svg was given, so no PDF may appear beside it.
    EXPECT_FALSE(std::filesystem::exists("s.pdf"));
    // After a successful run no file with .part in its name may remain in the folder.
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        EXPECT_THAT(entry.path().filename().string(), Not(HasSubstr(".part")));
    }

    // A folder that does not exist: said before nec2c is started, and nothing made.
    const auto marking = folder.path() / "marking-bin";
    std::filesystem::create_directories(marking);
    writeText(marking / "nec2c",
              "#!/bin/sh\n: > '" + (folder.path() / "nec2c-ran").string() + "'\nexit 1\n");
    // The shell script has to be executable, or it could not be started and the missing marker
    // would prove nothing.
    std::filesystem::permissions(marking / "nec2c", std::filesystem::perms::owner_all);
    const std::string markingPath = marking.string();
    const ProgramRun missing =
        runLpda({"sheet", "ini", "-o", "no/such/folder/s.pdf"}, &markingPath);
    EXPECT_EQ(missing.status, 1);
    EXPECT_THAT(missing.err, HasSubstr("cannot write no/such/folder/s.pdf"));
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "nec2c-ran"));

    // Asking for no output at all is a mistake in the command and ends with status 2, unlike the
    // status 1 of the unwritable path above.
    const ProgramRun none = runLpda({"sheet", "ini"}, &empty);
    EXPECT_EQ(none.status, 2);
    EXPECT_THAT(none.err, HasSubstr("give -o FILE.pdf, --svg FILE.svg or both"));
}

/// SOURCE_DATE_EPOCH as given while it lives, unset when none is given.
class SourceDateEpoch {
  public:
    explicit SourceDateEpoch(const char* value) {
        // The old value is copied into a string before anything is set, because the pointer from
        // getenv may no longer be valid after setenv.
        if (const char* old = std::getenv(name)) {
            saved_ = old;
        }
        // A null value removes the variable, which is not the same as setting it to an empty
        // string.
        value ? setenv(name, value, 1) : unsetenv(name);
    }
    // Puts back the value found at construction, or removes the variable if there was none, so
    // later tests see the environment as it was.
    ~SourceDateEpoch() { saved_ ? setenv(name, saved_->c_str(), 1) : unsetenv(name); }
    // Not copyable: a copy would restore the old value a second time, at the moment it happened to
    // be destroyed.
    SourceDateEpoch(const SourceDateEpoch&) = delete;
    SourceDateEpoch& operator=(const SourceDateEpoch&) = delete;

  private:
    static constexpr const char* name = "SOURCE_DATE_EPOCH";
    // Empty when the variable was not set, which keeps that state apart from one set to an empty
    // text.
    std::optional<std::string> saved_;
};

TEST(Sheet, SourceDateEpochDatesTheSheetAndMakesItReproducible) {
    REQUIRE_POPPLER();
    TempDir folder;
    writeSampleDataSet(folder.path() / "INI.DAT");
    const std::string empty = (folder.path() / "no-programs").string();
    std::filesystem::create_directories(empty);
    // The same command each time, as the footer quotes it.
    const auto sheet = [&empty](const char* epoch) {
        // Lives until runLpda has returned, so the program runs with this date and the old value
        // is back before the caller checks anything.
        const SourceDateEpoch date(epoch);
        return runLpda({"sheet", "ini", "-o", "s.pdf"}, &empty);
    };
    // 2030-01-02 03:04:05 UTC: far from the clock's date, which would otherwise show.
    const ProgramRun first = sheet("1893553445");
    ASSERT_EQ(first.status, 0) << first.err;
    // Kept in memory because the second run writes to the same name. That name cannot differ
    // between the runs, as the footer quotes the command and the bytes would then differ too.
    const std::string firstBytes = fileText("s.pdf");
    EXPECT_THAT(poppler("pdfinfo -isodates s.pdf"),
                ContainsRegex("CreationDate: +2030-01-02T03:04:05"));
    EXPECT_THAT(pageText("s.pdf", 1), HasSubstr(", 2030-01-02, "));
    const ProgramRun second = sheet("1893553445");
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_TRUE(fileText("s.pdf") == firstBytes);  // no dump of two PDFs

    // Without it the sheet has today's date; a malformed one is refused, nothing written.
    const ProgramRun unset = sheet(nullptr);
    ASSERT_EQ(unset.status, 0) << unset.err;
    EXPECT_THAT(poppler("pdfinfo -isodates s.pdf"), Not(HasSubstr("2030-01-02")));
    // Removes the sheet of the run before, so that the check in the loop speaks only of the
    // refused runs.
    std::filesystem::remove("s.pdf");
    // In turn a word, a sign, an exponent, a leading blank, a number beyond 64 bits, and the first
    // second of the year 10000, which is a plain number but no longer a date with a four-digit
    // year.
    for (const char* malformed :
         {"soon", "-1", "1e9", " 1893553445", "99999999999999999999", "253402300800"}) {
        SCOPED_TRACE(malformed);
        const ProgramRun refused = sheet(malformed);
        EXPECT_EQ(refused.status, 1);
        // Compared in full, so the refused value must be quoted exactly as given, leading blank
        // included, with nothing else on the error output.
        EXPECT_EQ(refused.err,
                  "lpda: SOURCE_DATE_EPOCH must be a count of seconds since 1970, not " +
                      std::string(malformed) + "\n");
        EXPECT_FALSE(std::filesystem::exists("s.pdf"));
    }
}

/// Page 1 of a design given by its band and factor, as `lpda sheet` lays it out.
std::vector<cli::SheetTextBox> pageOneOf(double lowerMHz, double upperMHz, double factor,
                                         std::optional<double> spacing) {
    // Goes through the layout code directly, with no program run and no PDF, so the test gets the
    // box of each text instead of having to find it in a picture. A spacing of nullopt leaves that
    // choice to designFor.
    cli::DesignInput input;
    input.spacingFactor = spacing;
    input.lowerMHz = lowerMHz;
    input.upperMHz = upperMHz;
    input.shorteningFactor = factor;
    const cli::Design design = cli::designFor(input);
    const nec::Model model = nec::buildModel(design.parameters, design.result, {});
    cli::SheetContent content;
    content.design = design;
    content.cutList = cli::sheetCutList({}, model);
    content.model = model;
    // No simulation is supplied, so the content carries the reason that page 1 gives for having no
    // second page.
    content.withoutSimulation = "no page 2";
    content.footer = "lpda, a test";
    return cli::pageOneTexts(content);
}

// The bands stretch from a few metres of antenna to kilometres, because labels crowd differently
// at each scale. For each one the scale is as expected, texts stay on the page, no two overlap and
// no element loses its number.
TEST(Sheet, NoTextOfPageOneCoversAnotherAtAnyScale) {
    struct Case {
        double lowerMHz;
        double upperMHz;
        double factor;
        std::optional<double> spacing;
        // Ends in a blank so that 1:30 is not taken for the start of 1:300.
        const char* scale;
    };
    const Case cases[] = {
        {100, 120, 0.95, std::nullopt, "scale 1:30 "},
        {10, 30, 0.9, std::nullopt, "scale 1:400 "},
        {3.5, 3.57, 0.95, std::nullopt, "scale 1:800 "},  // far wider than long
        {0.1, 0.12, 0.95, std::nullopt, "scale 1:30000 "},
        // Elements close together, many of them.
        {14, 18, 0.97, 0.04, "scale 1:300 "},
        {1.8, 3.6, 0.95, 0.04, "scale 1:2500 "},
    };
    for (const Case& c : cases) {
        const auto texts = pageOneOf(c.lowerMHz, c.upperMHz, c.factor, c.spacing);
        std::string scales;
        int elements = 0;
        for (const auto& text : texts) {
            if (text.text.rfind("scale 1:", 0) == 0) {
                // Fourteen characters are just enough for the longest expected text, "scale
                // 1:30000 " with its blank. Several scale texts are strung together, and the check
                // below compares the start of the result.
                scales += text.text.substr(0, 14);
            }
            if (text.text.rfind("Build sheet: ", 0) == 0) {
                // The title's last comma is followed by the element count: the 2 skips comma and
                // blank, and atoi stops at the first character that is not a digit. If no title is
                // found the count stays 0 and the assertion further down fails.
                elements = std::atoi(text.text.substr(text.text.rfind(", ") + 2).c_str());
            }
        }
        EXPECT_EQ(scales.rfind(c.scale, 0), 0u) << c.lowerMHz << " MHz: " << scales;
        // pageOneOf names no paper, so the boxes are held against A4. They are in points with top
        // smaller than bottom, measured from the page's upper left corner.
        const cli::PageSize page = cli::pageSize(cli::Paper::a4);
        for (const auto& text : texts) {
            EXPECT_TRUE(text.left >= 0 && text.right <= page.widthPt && text.top >= 0 &&
                        text.bottom <= page.heightPt)
                << c.scale << ": \"" << text.text << "\" leaves the page: " << text.left << " "
                << text.right;
        }
        // Takes each pair once by starting j after i, which is enough because overlapping does not
        // depend on the order of the two boxes.
        for (std::size_t i = 0; i < texts.size(); ++i) {
            for (std::size_t j = i + 1; j < texts.size(); ++j) {
                EXPECT_FALSE(cli::overlap(texts[i], texts[j]))
                    << c.scale << ": \"" << texts[i].text << "\" and \"" << texts[j].text << "\"";
            }
        }
        // Where two numbers would meet, one stands further out or on the other tip alone:
        // every element keeps its number.
        ASSERT_GT(elements, 2) << c.scale;
        // The text must equal the number as a whole, so element 1 is not found in a 12 or in a
        // length.
        for (int element = 1; element <= elements; ++element) {
            EXPECT_TRUE(std::any_of(
                texts.begin(), texts.end(),
                [element](const auto& text) { return text.text == std::to_string(element); }))
                << c.scale << ": element " << element;
        }
    }
}

// The scale needed is the larger of the two ratios of drawn size to area, and it is then raised to
// the next round figure. For the sample, the length needs 233.2 x 28.35 / 450 = 14.7 and the width
// 104.6 x 28.35 / 230 = 12.9, so 15 results.
TEST(Sheet, ScaleIsTheSmallestRoundOneThatFits) {
    struct Case {
        double lengthCm, widthCm, areaWidthPt, areaHeightPt, denominator;
    };
    // 1 cm at 1:1 is 28.35 pt.
    const Case cases[] = {
        {233.2, 104.6, 450, 230, 15},  // the sample: its length decides (1:14.7 needed)
        {100, 100, 500, 100, 30},      // the width decides (1:28.3)
        {10, 1, 283.47, 100, 1},       // 1:1 just fits
        {2000, 500, 500, 250, 150},    // 1:113.4 needed
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(
            cli::scaleDenominator(c.lengthCm, c.widthCm, c.areaWidthPt, c.areaHeightPt),
            c.denominator)
            << c.lengthCm << " x " << c.widthCm;
    }
    // At 1:10 a centimetre of antenna is a tenth as long on paper, about 2.83 pt, so ten of them
    // make one real centimetre of 72 / 2.54 pt.
    EXPECT_NEAR(cli::pointsPerCm(10) * 10, 72 / 2.54, 1e-12);
}

TEST(Sheet, CommandQuotedAsAShellTakesIt) {
    // Colons, dots and dashes mean nothing special to the shell here, so these words stay unquoted
    // and the command reads as it was typed.
    EXPECT_EQ(cli::commandText({"lpda", "sheet", "ini", "-o", "ini.pdf", "--boom", "square:15"}),
              "lpda sheet ini -o ini.pdf --boom square:15");
    // A blank calls for single quotes. An apostrophe cannot stand inside them, so the quote is
    // closed, the apostrophe written with a backslash and the quote opened again. An empty
    // argument becomes a pair of quotes, or it would vanish when the line is pasted back.
    EXPECT_EQ(cli::commandText({"lpda", "sheet", "my sets/ini", "-o", "it's.pdf", ""}),
              "lpda sheet 'my sets/ini' -o 'it'\\''s.pdf' ''");
}

}  // namespace
}  // namespace lpda::testing
