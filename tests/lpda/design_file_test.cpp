// The design file NAME.lpda: read with every fault named by its place, written as the schema
// in docs/ describes it by every subcommand, and the same antenna whichever way it is given.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <sstream>

#include "lpda/antenna/design_document.h"
#include "nec/nec_runner.h"
#include "tests/lpda/lpda_program.h"
#include "tests/support/temp_dir.h"

namespace lpda::testing {
namespace {

using cli::DesignDocument;
using ::testing::HasSubstr;
using ::testing::Not;

// LPDA_TEST_DATA is a string literal that the build has to define. The schema is looked for in
// docs, two folders above that path.
const std::filesystem::path schema =
    std::filesystem::path(LPDA_TEST_DATA) / ".." / ".." / "docs" / "lpda-design.schema.json";

/// Whether python3 with jsonschema (Debian python3-jsonschema) is there to check files.
bool validatorPresent() {
    // The shell's status is also non-zero when python3 itself is absent, so one call covers both
    // the interpreter and the module.
    return std::system("python3 -c 'import jsonschema' >/dev/null 2>&1") == 0;
}

/// The validator's complaint about the file, empty when the schema holds.
std::string schemaProblem(const std::filesystem::path& file) {
    // The Python program and both paths stand in single quotes for the shell, so none of them may
    // contain a single quote. check_schema runs first and raises on a faulty schema; after that
    // all errors of the file are collected, each with its path, and joined into one line.
    const std::string command =
        "python3 -c 'import json, sys, jsonschema\n"
        "schema = json.load(open(sys.argv[1]))\n"
        "jsonschema.Draft202012Validator.check_schema(schema)\n"
        "errors = list(jsonschema.Draft202012Validator(schema).iter_errors(json.load(open(sys.argv["
        "2]))))\n"
        "print(\"; \".join(\"/\".join(map(str, e.path)) + \": \" + e.message for e in errors))' '" +
        schema.string() + "' '" + file.string() + "' > schema-check.txt 2>&1";
    // Standard output and error both go to schema-check.txt in the working folder, which each call
    // overwrites. A Python traceback therefore ends up in the returned text as well.
    const int status = std::system(command.c_str());
    std::string text = fileText("schema-check.txt");
    // print ends with a newline even when there are no errors. Without this loop a valid file
    // would give "\n" and not the empty string that callers compare with.
    while (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    // A failed run returns a text that is never empty, so a crash of the validator cannot pass for
    // a file that holds to the schema.
    return status == 0 ? text : "the validator failed: " + text;
}

TEST(DesignDocument, RefusesWhatItCannotHoldAndNamesWhere) {
    struct Case {
        const char* name;
        const char* text;
        const char* message;
    };
    // A message starts with the path of the faulty key, with array places counted from 0:
    // /bands/0/x is key x of the first band. The misspelt keys are deliberate. Each text has a
    // single fault, so the message expected does not depend on the order in which the reader
    // checks.
    const Case cases[] = {
        {"not JSON", "{\"lpda\": 1,", "not JSON"},
        {"no version", "{\"bands\": []}", "no \"lpda\" version key"},
        {"a later version", "{\"lpda\": 2}", "written by a later lpda (version 2)"},
        {"a version that is no number", "{\"lpda\": \"1\"}", "/lpda: must be a whole number"},
        {"an unknown key at the top", "{\"lpda\": 1, \"taus\": 0.9}", "/taus: unknown key"},
        {"an unknown key inside",
         "{\"lpda\": 1, \"ground\": {\"kind\": \"average\", \"hieght_m\": 9}}",
         "/ground/hieght_m: unknown key"},
        {"an unknown key in a band",
         "{\"lpda\": 1, \"bands\": [{\"lower_mhz\": 1, \"upper_mhz\": 2, \"x\": 0}]}",
         "/bands/0/x: unknown key"},
        {"a text for a number", "{\"lpda\": 1, \"tau\": \"0.9\"}", "/tau: must be a number"},
        {"an unknown ground", "{\"lpda\": 1, \"ground\": {\"kind\": \"mud\"}}",
         "/ground/kind: must be one of free"},
        {"a band without its upper limit", "{\"lpda\": 1, \"bands\": [{\"lower_mhz\": 1}]}",
         "/bands/0: needs lower_mhz and upper_mhz"},
        {"a search bound without max", "{\"lpda\": 1, \"optimise\": {\"tau\": {\"min\": 0.8}}}",
         "/optimise/tau: needs min and max"},
        {"points that are no whole number", "{\"lpda\": 1, \"frequencies\": {\"points\": 2.5}}",
         "/frequencies/points: must be a whole number"},
    };
    for (const Case& c : cases) {
        try {
            // Reaching the line after this call means the text was accepted, which is reported as
            // a failure without stopping the other cases. An exception of another type is not
            // caught here, and GoogleTest then fails the whole test.
            cli::readDesignDocument(c.text);
            ADD_FAILURE() << c.name << ": read";
        } catch (const cli::DesignError& error) {
            EXPECT_THAT(error.what(), HasSubstr(c.message)) << c.name;
        }
    }
}

TEST(DesignDocument, WritesTheShortestNumbersAndReadsBackWhatItWrote) {
    DesignDocument document;
    document.bands = {{14, 14.35}, {21, 21.45}, {28, 29.7}};
    document.tau = 0.1 + 0.2;  // 0.30000000000000004: every digit kept
    document.sigma = 0.06;
    document.diameterMm = 20;
    document.taper = true;
    document.feederOhm = 123.4;
    document.boom = nec::Boom{nec::BoomShape::square, 25};
    document.mount = cli::Mount::throughBoom;
    document.clampMm = 10;
    document.termination = nec::Termination::resistor;
    document.lineCm = 267.6;
    document.ground = "average";
    document.heightM = 15;
    document.points = 21;
    document.referenceOhm = 50;
    cli::SearchPlan plan;
    plan.maxBoomCm = 800;
    plan.maxTakeoffDeg = 30;
    plan.tau = cli::ValueRange{0.8, 0.97};
    document.search = plan;
    // The quotes and the newline have to be escaped in JSON, so the round trip below covers the
    // escaping too.
    document.notes = "on the roof, \"the old mast\"\n";
    const std::string text = cli::designDocumentText(document);
    // 0.1 + 0.2 is not the double nearest to 0.3, so it takes 17 digits to read back the same
    // value, while 14.35 and 123.4 come out as short as they were typed.
    EXPECT_THAT(text, HasSubstr("\"tau\": 0.30000000000000004,"));
    EXPECT_THAT(text, HasSubstr("\"upper_mhz\": 14.35\n"));
    EXPECT_THAT(text, HasSubstr("\"feeder_ohm\": 123.4,"));
    // Comparing the two texts covers all that was written without an equality operator on the
    // document: a value lost or altered in reading would make the second text differ.
    EXPECT_EQ(cli::designDocumentText(cli::readDesignDocument(text)), text);
    // As a double, 0.95f is about 0.949999988. The shortest decimal that still names the same
    // float is 0.95, which keeps the float's tail out of the design file.
    EXPECT_EQ(cli::shortestOfFloat(0.95f), 0.95);
}

/// Writes the design of the options with --save-design and returns the file's text.
std::string savedBy(std::vector<std::string> arguments, const std::string& file) {
    // The arguments are taken by value, so the two added here do not reach the caller's list,
    // which several tests use again afterwards.
    arguments.push_back("--save-design");
    arguments.push_back(file);
    const ProgramRun run = runLpda(arguments);
    // EXPECT and not ASSERT: a fatal GoogleTest assertion needs a function that returns void, and
    // this one returns the file's text.
    EXPECT_EQ(run.status, 0) << arguments[0] << ": " << run.err;
    return fileText(file);
}

const std::vector<std::string> band = {"--lower", "144", "--upper", "146", "--factor", ".95"};

// Puts the command first, then the shared band, then the caller's options. The band always goes
// in, so a case that needs another band or a data set name builds its own list.
std::vector<std::string> with(const std::string& command, std::vector<std::string> more) {
    std::vector<std::string> arguments = {command};
    arguments.insert(arguments.end(), band.begin(), band.end());
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
}

TEST(DesignFile, EverySubcommandWritesWhatTheSchemaDescribes) {
    // The validator is an extra on the machine, so its absence skips the test and does not fail
    // it.
    if (!validatorPresent()) {
        GTEST_SKIP() << "python3-jsonschema is not installed (tools/install-deps installs it)";
    }
    TempDir folder;
    writeSampleDataSet(folder.path() / "INI.DAT");
    // Together the five files cover a typed design with a mount, one read from a data set, the
    // model options of nec, a sheet, and bands of use inside a wider design range. In the last, 14
    // to 30 MHz is the design range and the two --band values are the bands, hence the separate
    // design_band key.
    savedBy(with("table", {"--boom", "round:20", "--mount", "feeder-boom", "--taper"}),
            "table.lpda");
    savedBy({"table", "ini"}, "dataset.lpda");
    savedBy(with("nec", {"--ground", "average", "--height", "10", "--feeder-ohm", "150",
                         "--termination", "resistor", "--stub-cm", "30", "--points", "5"}),
            "nec.lpda");
    savedBy(with("sheet", {"--svg", "page.svg", "--z0", "75"}), "sheet.lpda");
    EXPECT_THAT(savedBy({"sheet", "--lower", "14", "--upper", "30", "--factor", ".9", "--band",
                         "28:29.7", "--band", "14:14.35", "--svg", "hf.svg"},
                        "bands.lpda"),
                HasSubstr("\"design_band\""));
    for (const char* file :
         {"table.lpda", "dataset.lpda", "nec.lpda", "sheet.lpda", "bands.lpda"}) {
        EXPECT_EQ(schemaProblem(file), "") << file << ":\n" << fileText(file);
    }
    // And the schema refuses what lpda refuses.
    writeText("typo.lpda", "{\"lpda\": 1, \"ground\": {\"knd\": \"average\"}}\n");
    EXPECT_THAT(schemaProblem("typo.lpda"), HasSubstr("knd"));
}

/// The output of a design file as the same options typed print it: the values of the file
/// say where they came from, the typed ones say "option".
std::string asTyped(std::string text, const std::string& file) {
    // Two marks are replaced in turn. For spaced.lpda, "(spaced.lpda) 144 - 146 MHz" becomes
    // "(options) 144 - 146 MHz", and then "(design file)" behind a value becomes "(option)". The
    // parentheses keep a file name elsewhere in the text from being touched.
    for (const auto& [from, to] :
         {std::pair{"(" + file + ")", std::string("(options)")},
          std::pair{std::string("(design file)"), std::string("(option)")}}) {
        for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
            text.replace(at, from.size(), to);
            // The search goes on behind the inserted text, so the loop ends even if a replacement
            // were to contain the text it replaces.
            at += to.size();
        }
    }
    return text;
}

/// A deck's cards without its comments (which name where the design came from).
std::string cardsOf(const std::string& deck) {
    std::istringstream lines(deck);
    std::string cards;
    std::string line;
    while (std::getline(lines, line)) {
        // Only lines starting with CM are dropped; the CE card that closes the comments stays.
        // getline removes the newline and it is added back, so a deck with or without a last
        // newline gives the same text.
        if (!line.starts_with("CM")) {
            cards += line + "\n";
        }
    }
    return cards;
}

TEST(DesignFile, ItsValuesSayTheyComeFromIt) {
    TempDir folder;
    savedBy(with("table", {"--spacing", ".1"}), "spaced.lpda");
    const std::string table = runLpda({"table", "spaced.lpda"}).out;
    EXPECT_THAT(table, HasSubstr("(spaced.lpda) 144 - 146 MHz"));
    EXPECT_THAT(table, HasSubstr("0.1000 (design file)"));
    // The parenthesis is left open so that one search covers both "(option)" and "(options)".
    EXPECT_THAT(table, Not(HasSubstr("(option")));
    // A value typed beside the file is an option's.
    const std::string typed = runLpda({"table", "spaced.lpda", "--spacing", ".12"}).out;
    EXPECT_THAT(typed, HasSubstr("(spaced.lpda) 144 - 146 MHz"));
    EXPECT_THAT(typed, HasSubstr("0.1200 (option)"));
    // The whole output is compared, so a single value that the file does not carry over, or
    // carries with another rounding, fails here.
    EXPECT_EQ(asTyped(table, "spaced.lpda"), runLpda(with("table", {"--spacing", ".1"})).out);
}

TEST(DesignFile, IsTheAntennaOfTheOptionsAndOptionsOverTheFileOverrideIt) {
    TempDir folder;
    // The list holds model options whose values are chosen apart from the defaults where possible,
    // and it is used both to save the file and to type the same design. If an option were not
    // written to the file, the two decks would differ.
    const std::vector<std::string> model = {
        "--diameter",    "8",        "--taper",   "--feeder-ohm", "180",      "--boom", "round:20",
        "--termination", "resistor", "--stub-cm", "40",           "--points", "7"};
    savedBy(with("nec", model), "typed.lpda");
    const ProgramRun typedDeck = runLpda(with("nec", model));
    const ProgramRun fileDeck = runLpda({"nec", "typed.lpda"});
    ASSERT_EQ(fileDeck.status, 0) << fileDeck.err;
    EXPECT_EQ(asTyped(fileDeck.out, "typed.lpda"), typedDeck.out);

    savedBy(with("table", {"--boom", "round:20", "--mount", "feeder-boom", "--clamp-mm", "10"}),
            "table.lpda");
    EXPECT_EQ(
        asTyped(runLpda({"table", "table.lpda"}).out, "table.lpda"),
        runLpda(with("table", {"--boom", "round:20", "--mount", "feeder-boom", "--clamp-mm", "10"}))
            .out);

    // The sheet's first page (no nec2c on the path: page 1 alone), the same but for the
    // command that made it.
    if (nec::findOnPath("pdftotext")) {
        // Gives the text of a PDF as sorted lines without the footer, so that two sheets made by
        // different commands can be compared. page.txt is overwritten on each call.
        const auto pageOne = [](const std::string& pdf) {
            // Its lines in order: pdftotext places a drawing's labels by the page's other lines.
            EXPECT_EQ(std::system(("pdftotext " + pdf + " page.txt").c_str()), 0);
            std::istringstream lines(fileText("page.txt"));
            std::vector<std::string> kept;
            std::string line;
            bool footer = false;  // the command, which may go on over the next line
            while (std::getline(lines, line)) {
                // The footer begins at the line with "made by" and lasts until an empty line. If
                // the command wraps, its second line is not empty and footer is already true, so
                // it is dropped too; the empty line sets footer back to false.
                footer = !line.empty() && (footer || line.find("made by") != std::string::npos);
                if (!line.empty() && !footer) {
                    kept.push_back(line);
                }
            }
            std::sort(kept.begin(), kept.end());
            std::string text;
            for (const auto& item : kept) {
                text += item + "\n";
            }
            return text;
        };
        const std::string nowhere = (folder.path() / "nowhere").string();
        savedBy(with("table", {"--taper", "--boom", "square:20", "--mount", "through-boom"}),
                "taper.lpda");
        // The two runs differ in their command line and in the output name. Both have to succeed
        // before the pages are read, or the comparison would work on missing files.
        ASSERT_EQ(runLpda(with("sheet", {"-o", "typed.pdf", "--taper", "--boom", "square:20",
                                         "--mount", "through-boom"}),
                          &nowhere)
                      .status,
                  0);
        ASSERT_EQ(runLpda({"sheet", "taper.lpda", "-o", "file.pdf"}, &nowhere).status, 0);
        EXPECT_EQ(asTyped(pageOne("file.pdf"), "taper.lpda"), pageOne("typed.pdf"));
        // Two pages without any text would also be equal. This word from the mounting description
        // shows that the comparison had the sheet's contents to work on.
        EXPECT_THAT(pageOne("file.pdf"), HasSubstr("insulated"));
    }

    // An option over the file wins; the rest of the file stays.
    EXPECT_EQ(asTyped(runLpda({"nec", "typed.lpda", "--points", "3", "--feeder-ohm", "200"}).out,
                      "typed.lpda"),
              runLpda(with("nec", {"--diameter", "8", "--taper", "--feeder-ohm", "200", "--boom",
                                   "round:20", "--termination", "resistor", "--stub-cm", "40",
                                   "--points", "3"}))
                  .out);
    // Here tau itself is replaced, 0.95 by 0.9, which changes the lengths and the spacing of the
    // design. The band, the boom, the mount and the clamp still come from the file.
    EXPECT_EQ(asTyped(runLpda({"table", "table.lpda", "--factor", ".9"}).out, "table.lpda"),
              runLpda({"table", "--lower", "144", "--upper", "146", "--factor", ".9", "--boom",
                       "round:20", "--mount", "feeder-boom", "--clamp-mm", "10"})
                  .out);
}

TEST(DesignFile, GivesEveryElementItsOwnDiameter) {
    TempDir folder;
    std::string text = savedBy(with("table", {}), "tubes.lpda");
    const auto taper = text.find("\"taper\": false");
    ASSERT_NE(taper, std::string::npos);
    // The sample design has 7 elements: the tubes a builder has, thickest first.
    text.replace(taper, 14, "\"taper\": false, \"diameters_mm\": [12, 12, 10, 10, 8, 8, 6.5]");
    writeText("tubes.lpda", text);
    const ProgramRun deck = runLpda({"nec", "tubes.lpda", "--points", "1"});
    ASSERT_EQ(deck.status, 0) << deck.err;
    EXPECT_THAT(deck.out,
                HasSubstr("every element its own diameter (given), mm: 12 12 10 10 8 8 6.5"));
    const ProgramRun table = runLpda({"table", "tubes.lpda", "--csv"});
    ASSERT_EQ(table.status, 0) << table.err;
    EXPECT_THAT(runLpda({"table", "tubes.lpda"}).out, HasSubstr("every element its own (given)"));
    // Saving from the file must pass the diameters on. The match includes the line break and the
    // indentation, so it also fixes the layout of the array, one number to a line.
    EXPECT_THAT(savedBy({"table", "tubes.lpda"}, "again.lpda"),
                HasSubstr("\"diameters_mm\": [\n      12,"));

    if (validatorPresent()) {
        EXPECT_EQ(schemaProblem("again.lpda"), "");
    }

    // Removes the six characters of the last entry with its comma and bracket, then puts the
    // bracket back. That leaves six diameters for seven elements, and the design is refused rather
    // than the missing one being filled in.
    text.replace(text.find(", 6.5]"), 6, "]");
    writeText("short.lpda", text);
    const ProgramRun refused = runLpda({"nec", "short.lpda"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_THAT(refused.err, HasSubstr("the design has 7 elements, the diameters given are for 6"));
}

TEST(DesignFile, NotesStayAndFaultsAreRefused) {
    TempDir folder;
    std::string text = savedBy(with("table", {}), "first.lpda");
    const auto notes = text.find("\"notes\": \"\"");
    ASSERT_NE(notes, std::string::npos);
    // 11 is the length of the empty notes entry, "notes": "" with its quotes. The ASSERT above
    // matters because replace throws when find has returned npos.
    text.replace(notes, 11, "\"notes\": \"mast on the garage\"");
    writeText("first.lpda", text);
    // The second file is written from the first with another tau. The notes are not an input of
    // the design, yet they have to come through the rewrite unchanged.
    EXPECT_THAT(savedBy({"table", "first.lpda", "--factor", ".9"}, "second.lpda"),
                HasSubstr("\"notes\": \"mast on the garage\""));

    writeText("later.lpda", "{\"lpda\": 7}\n");
    writeText("typo.lpda",
              "{\"lpda\": 1, \"bands\": [{\"lower_mhz\": 144, \"upper_mhz\": 146}], "
              "\"tau\": 0.95, \"sigmaa\": 0.06}\n");
    writeText("empty.lpda", "{\"lpda\": 1}\n");
    // The data set has to exist for the case that names ini, so that its refusal comes from
    // combining NAME with --factor and not from a missing file.
    writeSampleDataSet(folder.path() / "INI.DAT");
    struct Case {
        std::vector<std::string> arguments;
        int status;
        const char* message;
    };
    // Status 1 is for a design file that cannot be read or holds something refused, status 2 for
    // input that does not define one antenna. empty.lpda belongs to the second kind: it is a valid
    // document, but neither it nor the options give a band and tau.
    const Case cases[] = {
        {{"table", "later.lpda"},
         1,
         "later.lpda: design file: written by a later lpda (version 7)"},
        {{"table", "typo.lpda"}, 1, "/sigmaa: unknown key"},
        {{"table", "empty.lpda"}, 2, "gives no band or no tau"},
        {{"table", "missing.lpda"}, 1, "missing.lpda: the design file cannot be read"},
        {{"table", "ini", "--factor", ".9"}, 2, "NAME excludes --factor"},
        {{"table", "--factor", ".9"}, 2, "give a data set NAME or --lower, --upper and --factor"},
    };
    for (const Case& c : cases) {
        // The second argument labels a failure, so each case needs at least two. Standard output
        // must stay empty, or a refused run would leave part of a table behind.
        const ProgramRun run = runLpda(c.arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments[1] << ": " << run.err;
        EXPECT_THAT(run.err, HasSubstr(c.message)) << c.arguments[1];
        EXPECT_EQ(run.out, "") << c.arguments[1];
    }
    // Nothing half-written: a design file that cannot be written is said before any work, and a
    // link is replaced, its target never written through.
    writeText("target.txt", "kept\n");
    // After saving to the link's name, the name must hold a regular file and target.txt its old
    // text. Opening the link for writing would instead have overwritten the target and left the
    // link in place.
    std::filesystem::create_symlink("target.txt", "link.lpda");
    ASSERT_EQ(runLpda(with("table", {"--save-design", "link.lpda"})).status, 0);
    EXPECT_EQ(fileText("target.txt"), "kept\n");
    EXPECT_FALSE(std::filesystem::is_symlink("link.lpda"));
    // "." is a folder and cannot be replaced by a file. The empty output shows that this is found
    // before the table is printed and not after it.
    const ProgramRun folderRun = runLpda(with("table", {"--save-design", "."}));
    EXPECT_NE(folderRun.status, 0);
    EXPECT_EQ(folderRun.out, "");
}

TEST(BoomLength, CountsTheStubTheBoomsCarryAndNoLineBehindAMatchedResistor) {
    TempDir folder;
    const std::vector<std::string> hf = {"table", "--lower",  "14", "--upper",
                                         "30",    "--factor", ".9"};
    const ProgramRun shorted = runLpda(hf);
    ASSERT_EQ(shorted.status, 0) << shorted.err;
    // lpdacalc's boom stays; the line under it adds the stub of an eighth of 21.4 m.
    EXPECT_THAT(shorted.out, HasSubstr("boom length             3095.4 cm\n"));
    // The stub is an eighth of the wavelength at 14 MHz, 299.79 / 14 / 8 = 2.677 m, and 3095.4 +
    // 267.7 = 3363.1 cm.
    EXPECT_THAT(shorted.out, HasSubstr("with its stub           3363.1 cm: the booms carry the "
                                       "shorted stub of 267.7 cm on behind the longest element"));
    // The options are copied because hf is used again below to save the design file, where --json
    // is not wanted.
    std::vector<std::string> json = hf;
    json.push_back("--json");
    const auto header = nlohmann::json::parse(runLpda(json).out)["header"];
    EXPECT_NEAR(header["boom_with_stub_cm"].get<double>() - header["boom_length_cm"].get<double>(),
                267.7, 1e-3);
    // A design file with a resistor behind the longest element: no line under the booms.
    std::string text = savedBy(hf, "hf.lpda");
    const auto kind = text.find("\"kind\": \"short\"");
    ASSERT_NE(kind, std::string::npos);
    // 15 is the length of "kind": "short" with its quotes. Only the kind changes; the rest of the
    // saved termination stays, so what removes the line from the table is the resistor.
    text.replace(kind, 15, "\"kind\": \"resistor\"");
    writeText("hf.lpda", text);
    const ProgramRun resistor = runLpda({"table", "hf.lpda"});
    ASSERT_EQ(resistor.status, 0) << resistor.err;
    EXPECT_THAT(resistor.out, Not(HasSubstr("with its stub")));
}

// A macro because GTEST_SKIP returns from the function it stands in. Inside a helper function it
// would leave just the helper, and the test would run on without the simulator.
#define REQUIRE_NEC2C()                                                  \
    if (!nec::findOnPath("nec2c")) {                                     \
        GTEST_SKIP() << "nec2c is not installed (Debian package nec2c)"; \
    }

TEST(DesignFile, TheSearchsWinnerSimulatesAsItsFineCheck) {
    REQUIRE_NEC2C();
    TempDir folder;
    const ProgramRun search = runLpda({"optimise",
                                       "--lower",
                                       "144",
                                       "--upper",
                                       "146",
                                       "--series",
                                       "classic",
                                       "--grid",
                                       "3",
                                       "--starts",
                                       "1",
                                       "--evaluations",
                                       "12",
                                       "--termination",
                                       "short",
                                       "--json",
                                       "--save-design",
                                       "winner.lpda",
                                       "--deck",
                                       "winner.nec",
                                       "--save",
                                       "saved"});
    ASSERT_EQ(search.status, 0) << search.err;
    EXPECT_THAT(search.err, HasSubstr("the data set holds the band, tau and sigma alone"));
    EXPECT_THAT(search.err, HasSubstr("winner.lpda holds all of it"));
    if (validatorPresent()) {
        EXPECT_EQ(schemaProblem("winner.lpda"), "") << fileText("winner.lpda");
    }
    const auto result = nlohmann::json::parse(search.out);
    // The number of frequencies in the fine check is read from the result and not assumed. The nec
    // and simulate runs below need the same grid, since another number of points gives other
    // frequency cards and other rows.
    const std::string points = std::to_string(result["search"]["fine_points"].get<int>());

    // The boom the search held to its limits is the one the table prints with its stub.
    const auto header =
        nlohmann::json::parse(runLpda({"table", "winner.lpda", "--json"}).out)["header"];
    // The search and the table compute this length in separate runs, one from its winner and one
    // from the saved file. The next check makes sure that a stub was really counted, as the
    // termination is short here.
    EXPECT_NEAR(result["winner"]["fine_figures"]["boom_cm"].get<double>(),
                header["boom_with_stub_cm"].get<double>(), 1e-3);
    EXPECT_GT(header["boom_with_stub_cm"].get<double>(), header["boom_length_cm"].get<double>());

    // The same model: the deck of the file on the fine check's points is the winner's deck.
    const ProgramRun deck = runLpda({"nec", "winner.lpda", "--points", points});
    ASSERT_EQ(deck.status, 0) << deck.err;
    // The comments are left out because they name the source of the design, which differs by
    // intent. The cards hold the geometry, the feeder and the frequencies, and they must agree
    // character for character.
    EXPECT_EQ(cardsOf(deck.out), cardsOf(fileText("winner.nec")));
    EXPECT_THAT(deck.out, HasSubstr("(winner.lpda)"));

    // The file holds the search too: run again from it, the same search finds the same winner.
    const ProgramRun again = runLpda({"optimise", "winner.lpda", "--series", "classic", "--grid",
                                      "3", "--starts", "1", "--evaluations", "12", "--json"});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(nlohmann::json::parse(again.out)["winner"]["variables"],
              result["winner"]["variables"]);

    // Behind the search's default matched resistor the line stays the default one, and the
    // file still gives the winner's deck; the booms carry no line there.
    const ProgramRun resistor = runLpda({"optimise", "--lower", "144", "--upper", "146", "--series",
                                         "classic", "--grid", "3", "--starts", "1", "--evaluations",
                                         "12", "--save-design", "r.lpda", "--deck", "r.nec"});
    ASSERT_EQ(resistor.status, 0) << resistor.err;
    // The line length is kept as the word "default", not as the number it came to, so a later run
    // works it out again in the same way. The match spans two lines and so also fixes their order.
    EXPECT_THAT(fileText("r.lpda"),
                HasSubstr("\"kind\": \"resistor\",\n    \"line_cm\": \"default\""));
    // points still comes from the first search. It fits this one if both fine checks use the same
    // number of frequencies for the band, which the output is checked for just below.
    EXPECT_EQ(cardsOf(runLpda({"nec", "r.lpda", "--points", points}).out),
              cardsOf(fileText("r.nec")));
    // The winner's model is the fine check's grid, no grid of --points.
    EXPECT_THAT(resistor.out, HasSubstr("frequencies " + points +
                                        " per band: the fine check's grid, at most 0.2 %"));
    EXPECT_THAT(resistor.out, HasSubstr("no fine sweep: the plain grid above"));
    EXPECT_THAT(resistor.out, Not(HasSubstr("--points")));
    EXPECT_THAT(runLpda({"table", "r.lpda"}).out, Not(HasSubstr("with its stub")));

    // The same figures, row by row, as the search's fine check reported them.
    const ProgramRun simulated = runLpda({"simulate", "winner.lpda", "--points", points, "--json"});
    ASSERT_EQ(simulated.status, 0) << simulated.err;
    const auto rows = nlohmann::json::parse(simulated.out)["frequencies"];
    // fine refers into result, so result must stay alive and unchanged until the loop ends. The
    // sizes are compared with ASSERT first, because the loop indexes both arrays.
    const auto& fine = result["fine_sweep"];
    ASSERT_EQ(rows.size(), fine.size());
    for (std::size_t index = 0; index < fine.size(); ++index) {
        for (const char* key :
             {"frequency_mhz", "r_ohm", "x_ohm", "swr", "gain_dbi", "front_to_back_db"}) {
            // dump gives the JSON text of a value, so the figures are compared digit for digit,
            // without a tolerance. It also lets a value that is no number, such as null, be
            // compared in the same way.
            EXPECT_EQ(rows[index][key].dump(), fine[index][key].dump()) << index << " " << key;
        }
    }
}

}  // namespace
}  // namespace lpda::testing
