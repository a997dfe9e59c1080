// lpda in German: the words from the catalogue under a German locale, English where no
// catalogue fits, and everything read by programs (CSV, JSON, decks) the same in every language.
#include "console/translation.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <locale.h>

#include <algorithm>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>

#include "nec/nec_runner.h"
#include "tests/lpda/lpda_program.h"
#include "tests/support/temp_dir.h"

namespace lpda::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

// Runs lpda under chosen locale variables and checks which words change and which text must not. A
// Locale object swaps the variables of the test process, runUnder starts the program while they
// are in force, and the old values return when it ends. Most tests run a German environment alone
// or beside LANG=C, in a fresh folder holding the sample data set. Tests that need the German
// locale, nec2c or pdftotext are skipped where it is missing. The environment belongs to the whole
// process, so two such runs must not overlap on threads.
constexpr const char* german = "de_DE.UTF-8";

/// The locale variables as given while it lives; every other one of them unset.
class Locale {
  public:
    // Saves and clears every listed name before any setting is applied; in one loop a later unset
    // could wipe out a value just set. Only listed names are restored, so a setting for another
    // variable would outlive the object.
    explicit Locale(std::vector<std::pair<const char*, const char*>> settings) {
        for (const char* name : names) {
            const char* value = std::getenv(name);
            // The value is copied because the pointer from getenv may not survive the unsetenv
            // that follows. An empty optional means the variable was absent, which differs from
            // being set to an empty text.
            saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
            unsetenv(name);
        }
        for (const auto& [name, value] : settings) {
            setenv(name, value, 1);
        }
    }
    // A variable that was absent before is removed again, otherwise a German LANG set for one run
    // would leak into the next test.
    ~Locale() {
        for (const auto& [name, value] : saved_) {
            if (value) {
                setenv(name, value->c_str(), 1);
            } else {
                unsetenv(name);
            }
        }
    }

  private:
    // Clearing LANG alone is not enough: LC_ALL overrides the other locale variables, and
    // LANGUAGE, GNU gettext's own list of languages, can choose another catalogue. A developer's
    // own settings would otherwise decide the results.
    static constexpr const char* names[] = {"LANG", "LC_ALL", "LC_MESSAGES", "LC_CTYPE",
                                            "LANGUAGE"};
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

// newlocale returns null for a locale that is not installed. Unlike setlocale, it leaves the
// locale of the test process as it was; the handle it gives has to be freed.
bool germanLocaleExists() {
    const locale_t locale = newlocale(LC_MESSAGES_MASK, german, nullptr);
    if (locale == nullptr) {
        return false;
    }
    freelocale(locale);
    return true;
}

// A macro because GTEST_SKIP returns from the function it stands in: inside a helper function it
// would leave only the helper, and the test would go on.
#define REQUIRE_GERMAN_LOCALE()                                                                  \
    if (!germanLocaleExists()) {                                                                 \
        GTEST_SKIP() << "the locale de_DE.UTF-8 is not generated (tools/install-deps makes it)"; \
    }

// The variables hold for exactly one run: runLpda returns after the program has ended, and only
// then does the Locale object restore them.
ProgramRun runUnder(std::vector<std::pair<const char*, const char*>> settings,
                    const std::vector<std::string>& arguments, const std::string* path = nullptr) {
    const Locale locale(std::move(settings));
    return runLpda(arguments, path);
}

// Blank lines are kept as empty strings, and a line break at the very end adds no further line.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        lines.push_back(line);
    }
    return lines;
}

// Each test gets its own folder, with the data set in place before the body runs, so the commands
// can name it "ini" and leave files behind without disturbing other tests.
class GermanProgram : public ::testing::Test {
  protected:
    void SetUp() override { writeSampleDataSet(folder_.path() / "INI.DAT"); }
    TempDir folder_;
};

TEST_F(GermanProgram, TableHasGermanWordsAndTheSameNumbers) {
    REQUIRE_GERMAN_LOCALE();
    // Boom, mount, diameter and taper are given so that the table has more than its basic lines to
    // translate.
    const std::vector<std::string> arguments{"table",      "ini",     "--boom",
                                             "round:20",   "--mount", "through-boom",
                                             "--diameter", "8",       "--taper"};
    const ProgramRun english = runUnder({{"LANG", "C"}}, arguments);
    const ProgramRun deutsch = runUnder({{"LANG", german}}, arguments);
    ASSERT_EQ(english.status, 0) << english.err;
    ASSERT_EQ(deutsch.status, 0) << deutsch.err;
    EXPECT_THAT(deutsch.out, HasSubstr("Einband-LPDA (ini.dat) 144 - 146 MHz\n"));
    EXPECT_THAT(deutsch.out, HasSubstr("  Verkürzungsfaktor       .95\n"));
    EXPECT_THAT(deutsch.out, HasSubstr("  Boomlänge               207.2 cm\n"));
    EXPECT_THAT(deutsch.out, HasSubstr("  Gewinn (Schätzung)      9.52 dBd (Tabellenschätzung von "
                                       "lpdacalc, keine Simulation)\n"));
    EXPECT_THAT(deutsch.out, HasSubstr("Element      halbe Länge       Gesamtlänge"));
    EXPECT_THAT(deutsch.out, Not(HasSubstr("shortening factor")));
    // The rows of numbers, and the units over them, are the same text in both languages.
    const auto numberRows = [](const std::string& text) {
        std::vector<std::string> rows;
        for (const auto& line : linesOf(text)) {
            // Keeps the lines made only of digits, points, blanks and the letters of "cm" and
            // "mm", long enough not to be blank. A decimal comma in the German table would drop
            // its row here and make the two lists differ.
            if (line.size() > 7 && line.find_first_not_of(" 0123456789.cm") == std::string::npos) {
                rows.push_back(line);
            }
        }
        return rows;
    };
    EXPECT_EQ(numberRows(deutsch.out), numberRows(english.out));
    // Two empty lists would be equal as well; the count shows that the filter really found the
    // rows.
    EXPECT_EQ(numberRows(deutsch.out).size(), 8u);  // the units and seven elements
    // Every header value starts in the 27th column, counted in characters: an umlaut is one.
    for (const auto& line : linesOf(deutsch.out)) {
        // A header line is indented by exactly two blanks, which leaves out the cut list and the
        // blank lines.
        if (line.rfind("  ", 0) == 0 && line.size() > 2 && line[2] != ' ') {
            std::size_t label = 2;
            // The label ends at the first pair of blanks, as a label such as "Gewinn (Schätzung)"
            // has single ones inside it.
            while (label < line.size() && line.compare(label, 2, "  ") != 0) {
                ++label;
            }
            const std::size_t value = line.find_first_not_of(' ', label);
            // "  Verkürzungsfaktor" is 19 characters and 7 blanks follow, which makes 26. In bytes
            // it would be 27, because ü takes two in UTF-8, so size() would not do here.
            EXPECT_EQ(columnsOf(line.substr(0, value)), 26u) << line;
        }
    }
    // Each heading of the cut list ends over the end of its column of numbers.
    const std::vector<std::string> lines = linesOf(deutsch.out);
    const auto heading = std::find_if(lines.begin(), lines.end(), [](const auto& line) {
        return line.rfind("Element ", 0) == 0;
    });
    // Must stop the test on failure, because the heading and the line after it are dereferenced
    // next.
    ASSERT_NE(heading, lines.end());
    const std::string& units = *(heading + 1);
    for (const char* words : {"halbe Länge", "Gesamtlänge", "Abstand", "Position am Boom"}) {
        // The column just past the heading's last character, counted in characters. The units line
        // is plain ASCII, so the same number can index its bytes.
        const std::size_t end =
            columnsOf(heading->substr(0, heading->find(words))) + columnsOf(words);
        EXPECT_TRUE(end + 1 == units.size() || units[end] == ' ') << words;
        EXPECT_EQ(units.substr(end - 2, 2), "mm") << words;  // over its pair's last column
    }
}

TEST_F(GermanProgram, FilesForProgramsAreTheSameInEveryLanguage) {
    REQUIRE_GERMAN_LOCALE();
    // The options' design has a note on its spacing, which JSON holds as text.
    const std::vector<std::vector<std::string>> commands{
        {"table", "ini", "--csv"},
        {"table", "ini", "--json"},
        {"table", "--json", "--lower", "144", "--upper", "146", "--factor", ".95"},
        {"table", "ini", "--json", "--boom", "square:20", "--mount", "feeder-boom", "--clamp-mm",
         "4"},
        {"table", "ini", "--csv", "--boom", "round:20", "--mount", "through-boom"},
        {"nec", "ini"},
        // Decks whose model lines are translated on the screen: every kind of line of them.
        {"nec", "ini", "--boom", "square:15", "--ground", "average", "--height", "10", "--taper"},
        {"nec", "ini", "--termination", "resistor", "--ground", "perfect", "--height", "5",
         "--feed-ohm", "200", "--points", "5"},
        {"nec", "ini", "--termination", "open", "--diameter", "6"},
    };
    // The output under LANG=C is the standard the German one is held to. Only the standard output
    // is compared, since messages on the error stream may be in the user's language.
    for (const auto& arguments : commands) {
        const ProgramRun english = runUnder({{"LANG", "C"}}, arguments);
        const ProgramRun deutsch = runUnder({{"LANG", german}}, arguments);
        ASSERT_EQ(english.status, 0) << arguments[1] << ' ' << english.err;
        EXPECT_EQ(deutsch.status, 0) << deutsch.err;
        EXPECT_EQ(deutsch.out, english.out) << arguments[1] << ' ' << arguments[2];
    }
}

TEST_F(GermanProgram, OptimiseJsonIsTheSameInEveryLanguage) {
    REQUIRE_GERMAN_LOCALE();
    if (!nec::findOnPath("nec2c")) {
        GTEST_SKIP() << "nec2c is not installed";
    }
    // A small search of which some designs cannot be built: their reasons are JSON texts too,
    // written on the search's threads.
    const std::vector<std::string> arguments{
        "optimise", "--lower", "144",    "--upper",         "146", "--grid", "2",
        "--starts", "0",       "--json", "--search-points", "5",   "--tau",  ".5:.989",
        "--sigma",  ".02:.19"};
    // Parses the output, so anything but valid JSON on the standard output throws and fails the
    // test. Both accepted statuses must come with a complete document.
    const auto document = [&arguments](const char* language) {
        const ProgramRun run = runUnder({{"LANG", language}}, arguments);
        EXPECT_TRUE(run.status == 0 || run.status == 3) << run.err;
        auto parsed = nlohmann::json::parse(run.out);
        parsed["search"].erase("seconds");  // the run's own time
        return parsed;
    };
    // Keys are sorted by the library, so their order in the output is not judged, but the order in
    // arrays is. An indented dump puts each value on its own line, which makes a difference easy
    // to find.
    EXPECT_EQ(document(german).dump(1), document("C").dump(1));
}

TEST_F(GermanProgram, EnglishWhereNoGermanCatalogueFits) {
    const std::vector<std::pair<std::string, std::vector<std::pair<const char*, const char*>>>>
        cases{
            {"C", {{"LANG", "C"}}},
            {"nothing set", {}},
            {"French, no catalogue", {{"LANG", "fr_FR.UTF-8"}}},
            {"a locale that does not exist", {{"LANG", "xx_YY.UTF-8"}}},
            {"LC_ALL above LANG", {{"LANG", german}, {"LC_ALL", "C"}}},
        };
    // This test needs no German locale, because each case must give English with or without it. In
    // the last case LC_ALL=C outranks a German LANG. A locale that does not exist must not stop
    // the program either, hence the status 0.
    for (const auto& [what, settings] : cases) {
        const ProgramRun run = runUnder(settings, {"table", "ini"});
        EXPECT_EQ(run.status, 0) << what;
        EXPECT_THAT(run.out, HasSubstr("  shortening factor       .95\n")) << what;
        EXPECT_THAT(run.out, HasSubstr("element      half length")) << what;
    }
}

TEST_F(GermanProgram, MessagesAndHelpFollowTheMessagesLocale) {
    REQUIRE_GERMAN_LOCALE();
    // LC_MESSAGES alone chooses the language of the words.
    const ProgramRun table = runUnder({{"LANG", "C"}, {"LC_MESSAGES", german}}, {"table", "ini"});
    EXPECT_THAT(table.out, HasSubstr("  Verkürzungsfaktor       .95\n"));

    // A data set that is not there is a failure of the run, status 1 with the file name the
    // program looked for; a bad option below is status 2 with a pointer to the help.
    const ProgramRun missing = runUnder({{"LANG", german}}, {"table", "nosuch"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "lpda: NOSUCH.DAT: kein solcher Datensatz\n");
    EXPECT_EQ(missing.out, "");

    // The decimal comma is refused even in German: input keeps the point in every language, so a
    // command line means the same everywhere.
    const ProgramRun refused = runUnder({{"LANG", german}}, {"table", "--lower", "1,5"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_THAT(refused.err, HasSubstr("\"1,5\" ist keine Dezimalzahl"));
    EXPECT_THAT(refused.err, HasSubstr("Siehe 'lpda --help'.\n"));

    const ProgramRun help = runUnder({{"LANG", german}}, {"sheet", "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_THAT(help.out, HasSubstr("das Baublatt als PDF"));
    EXPECT_THAT(help.out, HasSubstr("untere Grenzfrequenz"));
}

TEST_F(GermanProgram, ModelLinesAndRefusalsOfTheModelAreGerman) {
    REQUIRE_GERMAN_LOCALE();
    struct Refusal {
        std::vector<std::string> arguments;
        const char* message;
    };
    // The values sit beyond the rules they break: a height of 0.01 m is 10 mm, less than twice the
    // 8 mm diameter, and 5 ohm lies below the 8.7 ohm where the range of the square tubes begins.
    const Refusal refusals[] = {
        {{"nec", "ini", "--height", "10"},
         "lpda: --height braucht einen anderen --ground als free\n"},
        {{"nec", "ini", "--ground", "sea"},
         "lpda: --ground sea braucht die Höhe des Booms (--height)\n"},
        {{"nec", "ini", "--diameter", "8", "--ground", "good", "--height", "0.01"},
         "lpda: die Höhe muss mehr als der doppelte Elementdurchmesser sein, nicht 0.01 m\n"},
        {{"nec", "ini", "--boom", "square:20", "--feeder-ohm", "5"},
         "lpda: Vierkantbooms von 20 mm ergeben keine Speiseleitung von 5.0 Ohm: die Feldlösung "
         "der quadratischen Rohre reicht über 8.7-505.6 Ohm\n"},
    };
    for (const auto& refusal : refusals) {
        const ProgramRun run = runUnder({{"LANG", german}}, refusal.arguments);
        EXPECT_EQ(run.status, 1) << refusal.message;
        // The whole error stream is compared, so an additional English line would fail as well.
        EXPECT_EQ(run.err, refusal.message);
    }

    // Placed after the refusals, which come before any simulation, so they are checked on machines
    // without nec2c too.
    if (!nec::findOnPath("nec2c")) {
        GTEST_SKIP() << "nec2c is not installed";
    }
    const ProgramRun run =
        runUnder({{"LANG", german}}, {"simulate", "ini", "--boom", "square:15", "--ground",
                                      "average", "--height", "10", "--taper", "--points", "3"});
    ASSERT_EQ(run.status, 0) << run.err;
    // Several of these lines carry derived numbers inside translated sentences: the taper goes
    // from 7.2 to 6.84 mm, a factor of 0.95, and tubes of 15 mm with a gap of 3.5 mm have their
    // centres 18.5 mm apart. A translation that swapped its values would show here.
    for (const char* expected :
         {"\nModell\n", "  Durchmesser von Element 1 7.2 mm (Vorgabe): 5 mm x sqrt(",
          "  abgestuft mit den Längen (tau je Element), mm: 7.2 6.84",
          "  Speiseleitung 55.4 Ohm (Vorgabe): 50 Ohm am Speisepunkt aus der mittleren",
          "  Vierkantbooms von 15 mm für diese Leitung: Mittenabstand 18.5 mm (Spalt 3.5 mm)",
          "  Abschluss Kurzschluss: kurzgeschlossene Stichleitung von 26.0 cm",
          "  Frequenzen 3 je Band (angegeben)\n",
          "  Boom 10 m über mittlerem Boden: relative Permittivität 13, Leitfähigkeit 0.005 S/m "
          "(Weideland, schwerer Lehmboden)\n",
          "Quelle 1 V in der Mitte des kürzesten Elements\n"}) {
        EXPECT_THAT(run.out, HasSubstr(expected));
    }
    EXPECT_THAT(run.out, HasSubstr(" Grad über mittlerem Boden, Boom 10 m hoch\n"));
    // These English words have no place in the German text, so finding one means that some line
    // missed the catalogue.
    EXPECT_THAT(run.out, Not(HasSubstr("feeder")));
    EXPECT_THAT(run.out, Not(HasSubstr("ground")));
    EXPECT_THAT(run.out, Not(HasSubstr("average")));
}

TEST_F(GermanProgram, MessagesOfTheSearchTheFilesAndTheModelAreGerman) {
    REQUIRE_GERMAN_LOCALE();
    // A folder cannot be opened as an output file, which provokes the write error below. The
    // expected text stops at the colon, leaving the reason that follows it open.
    fs::create_directory(folder_.path() / "folder");
    struct Case {
        std::vector<std::string> arguments;
        const char* message;
    };
    const Case cases[] = {
        {{"optimise", "ini", "--tau", ".95:.85"},
         "lpda: optimise: tau 0.95:0.85 ist vertauscht: die untere Grenze kommt zuerst\n"},
        {{"nec", "ini", "-o", "folder"}, "lpda: kann nicht schreiben: folder: "},
        {{"table", "ini", "--boom", "round:900", "--mount", "feeder-boom"},
         "lpda: --boom: der Boom round:900 mm ist breiter, als die Elemente erlauben"},
    };
    for (const Case& c : cases) {
        const ProgramRun run = runUnder({{"LANG", german}}, c.arguments);
        // Any failing status will do here, since this loop is about the wording.
        EXPECT_NE(run.status, 0) << c.message;
        EXPECT_THAT(run.err, HasSubstr(c.message));
    }
    if (!nec::findOnPath("nec2c")) {
        GTEST_SKIP() << "nec2c is not installed";
    }
    // The search's own failures, found on its worker threads, in the user's language too.
    const Case searches[] = {
        {{"optimise", "ini", "--grid", "2", "--starts", "0", "--diameter", "300"},
         "lpda: kein Entwurf der Suche ließ sich bauen: Element 1: seine 11 Segmente sind nicht "
         "länger als der Radius des Drahts"},
        {{"optimise", "ini", "--grid", "2", "--starts", "0", "--time-limit", "0.001"},
         "lpda: nec2c wurde nicht fertig innerhalb von 0.001 s"},
    };
    // Both searches fail by design. A diameter of 300 mm means a radius of 150 mm, while an
    // element of about 1 m at 144 MHz cut into 11 segments has pieces of only some 90 mm. A limit
    // of 0.001 s is too short for nec2c to finish.
    for (const Case& c : searches) {
        const ProgramRun run = runUnder({{"LANG", german}}, c.arguments);
        EXPECT_EQ(run.status, 1) << c.message;
        EXPECT_THAT(run.err, HasSubstr(c.message));
    }
    const ProgramRun csv =
        runUnder({{"LANG", german}}, {"simulate", "ini", "--points", "1", "--csv"});
    ASSERT_EQ(csv.status, 0) << csv.err;
    // With --csv the model goes to the error stream, translated, and the standard output stays
    // free for the program that reads it.
    EXPECT_THAT(csv.err, HasSubstr("lpda: Modell: Elementdurchmesser"));
}

TEST_F(GermanProgram, SheetIsGerman) {
    REQUIRE_GERMAN_LOCALE();
    if (!nec::findOnPath("pdftotext")) {
        GTEST_SKIP() << "pdftotext is not installed (poppler-utils)";
    }
    // Used as the search path of lpda alone; pdftotext is still found through the test's own PATH.
    const std::string noNec2c = (folder_.path() / "no-such-folder").string();
    const ProgramRun run =
        runUnder({{"LANG", german}}, {"sheet", "ini", "-o", "ini.pdf"}, &noNec2c);
    ASSERT_EQ(run.status, 0) << run.err;
    // Without nec2c the sheet is still made and the run succeeds, with this note and a single
    // page. Comparing the whole stream shows that nothing else was complained about.
    EXPECT_EQ(run.err, "lpda: nec2c nicht im PATH gefunden: das Blatt hat nur Seite 1\n");
    const std::string text = folder_.path() / "ini.txt";
    // The -layout option keeps words that share a line on the page together, so the phrases below
    // can be found as they were printed.
    ASSERT_EQ(std::system(("pdftotext -layout ini.pdf " + text).c_str()), 0);
    const std::string words = fileText(text);
    // The total of 233.2 cm is the 207.2 cm boom plus the 26.0 cm stub.
    for (const char* expected : {"Baublatt: Einband-LPDA (ini.dat) 144 - 146 MHz, 7 Elemente",
                                 "Draufsicht", "Material", "Stichleitung", "Gesamtlänge 233.2 cm",
                                 "Maßstab 1:", "Keine Seite 2", "Seite 1 von 1", "Boomlänge"}) {
        EXPECT_THAT(words, HasSubstr(expected));
    }
    // The builder's words for the tubes and their mounts.
    const ProgramRun mounted = runUnder(
        {{"LANG", german}},
        {"sheet", "ini", "-o", "mounted.pdf", "--boom", "round:20", "--mount", "feeder-boom"},
        &noNec2c);
    ASSERT_EQ(mounted.status, 0) << mounted.err;
    // Overwrites the text of the first sheet, which has been read into a string by now.
    ASSERT_EQ(std::system(("pdftotext -layout mounted.pdf " + text).c_str()), 0);
    const std::string built = fileText(text);
    // The numbers follow from the options and the design: half of the 20 mm boom is 10.0 mm, and 2
    // clamps on each of 7 elements make 14.
    for (const char* expected :
         {"ab Boom: von der Seite des Booms, 10.0 mm (die halbe Boombreite)",
          "Elementrohre, zwei Stück je Element, jedes Stück: Rohr je Hälfte plus 5 mm",
          "Schellen: 2 je Element, 1 je Hälfte, 14 insgesamt", "Stichleitung 26.0 cm"}) {
        EXPECT_THAT(built, HasSubstr(expected));
    }
    EXPECT_THAT(built, Not(HasSubstr("Fläche")));
}

}  // namespace
}  // namespace lpda::testing
