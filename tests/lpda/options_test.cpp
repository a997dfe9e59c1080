// lpda's options: what each accepts and how a refusal reads, the files it writes (never
// through a link, an old one kept whole when the new one cannot be), and what it says about
// a data set's spacing factor and dual-band answer.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "lpda/antenna/design_input.h"
#include "lpda/output/plot.h"
#include "tests/faults/small_disk.h"
#include "tests/lpda/lpda_program.h"
#include "tests/support/temp_dir.h"

namespace lpda::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

// The caller's words go in front, because the subcommand has to come first; the sample band and
// factor follow it.
std::vector<std::string> sample(std::vector<std::string> more) {
    std::vector<std::string> arguments{"--lower", "144", "--upper", "146", "--factor", ".95"};
    arguments.insert(arguments.begin(), more.begin(), more.end());
    return arguments;
}

// The option under test goes last. For --lower, --upper and --factor the command line then holds a
// sound value first and the tested one after it, and the tested one must still be noticed.
std::vector<std::string> sampleWith(const std::string& command, const std::string& option,
                                    const std::string& value) {
    std::vector<std::string> arguments = sample({command});
    arguments.push_back(option);
    arguments.push_back(value);
    return arguments;
}

/// Every file name in the folder, hidden ones included.
std::set<std::string> namesIn(const fs::path& folder) {
    // A set makes the comparison independent of the order in which the directory is read.
    // Subfolders count by their name only, and the entries . and .. are not listed by the
    // iterator.
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// Each value must be refused with its own message, before any output and before any file is made.
TEST(Options, RefuseWhatIsNoFiniteDecimalNumberOrNoSoundValue) {
    struct Case {
        const char* command;
        const char* option;
        const char* value;
        const char* message;
    };
    // The values fail in different ways: no decimal form at all (0x90, nan, a trailing blank), too
    // large for a double (1e309), or a proper number outside the option's range (1e300 for --z0).
    // An escape character in a value is expected back as the text \x1B, so that the message cannot
    // steer the terminal.
    const Case cases[] = {
        {"table", "--lower", "", "--lower: needs a number, not an empty text"},
        {"table", "--lower", "0x90", "--lower: \"0x90\" is no decimal number"},
        {"table", "--upper", "nan", "--upper: \"nan\" is no decimal number"},
        {"table", "--factor", "inf", "--factor: \"inf\" is no decimal number"},
        {"table", "--spacing", "1e309", "--spacing: \"1e309\" is out of range"},
        {"table", "--spacing", ".1 ", "--spacing: \".1 \" is no decimal number"},
        {"nec", "--points", "0x10", "--points: \"0x10\" is no whole decimal number"},
        {"nec", "--points", "", "--points: needs a whole number"},
        {"nec", "--feeder-ohm", "inf", "--feeder-ohm: \"inf\" is no decimal number"},
        {"nec", "--diameter", "0.0009",
         "--diameter: the element diameter must be at least 0.01 mm"},
        {"nec", "--diameter", "1e-300",
         "--diameter: the element diameter must be at least 0.01 mm"},
        {"nec", "--diameter", "0", "--diameter: the element diameter must be at least 0.01 mm"},
        {"simulate", "--z0", "inf", "--z0: \"inf\" is no decimal number"},
        {"simulate", "--z0", "1e309", "--z0: \"1e309\" is out of range"},
        {"simulate", "--z0", "1e300",
         "--z0: the SWR's reference impedance lies between 1 and 10000 ohm"},
        {"simulate", "--z0", "0",
         "--z0: the SWR's reference impedance lies between 1 and 10000 ohm"},
        {"simulate", "--jobs", "0x2", "--jobs: \"0x2\" is no whole decimal number"},
        {"simulate", "--plot", "", "--plot: needs a file name"},
        {"simulate", "--plot", "-", "--plot: - is refused: standard output carries the table"},
        {"nec", "-o", "", "--output: needs a file name (or - for standard output)"},
        {"simulate", "--s1p", "", "--s1p: needs a file name"},
        {"nec", "--height", "0x10", "--height: \"0x10\" is no decimal number"},
        {"table", "--lower", "1\x1b[2J", "--lower: \"1\\x1B[2J\" is no decimal number"},
        {"table", "--diameter", "nan", "--diameter: \"nan\" is no decimal number"},
        // The feed point's impedance is the SWR's reference by default: the same range.
        {"nec", "--feed-ohm", "1e-6",
         "--feed-ohm: the impedance at the feed point lies between 1 and 10000 ohm, not "
         "\"1e-6\""},
        {"simulate", "--feed-ohm", "0.5", "--feed-ohm: the impedance at the feed point lies"},
        {"sheet", "--feed-ohm", "1e9", "--feed-ohm: the impedance at the feed point lies"},
        {"nec", "--feed-ohm", "nan", "--feed-ohm: \"nan\" is no decimal number"},
        {"sheet", "--z0", "nan", "--z0: \"nan\" is no decimal number"},
        {"nec", "--stub-cm", "0", "--stub-cm: must be above 0, not \"0\""},
        {"simulate", "--time-limit", "0.0001",
         "--time-limit: must be at least 0.001 seconds (the step of the limit), not 0.0001"},
    };
    for (const Case& c : cases) {
        // A new folder for each case, so that a file found at the end was left by this very run.
        TempDir folder;
        // No nec2c: a refusal must come before it is looked for.
        const std::string path = (folder.path() / "nothing-here").string();
        const ProgramRun run = runLpda(sampleWith(c.command, c.option, c.value), &path);
        EXPECT_EQ(run.status, 2) << c.option << " " << c.value << ": " << run.err;
        EXPECT_EQ(run.out, "") << c.option << " " << c.value;
        EXPECT_THAT(run.err, HasSubstr("lpda: " + std::string(c.message)))
            << c.option << " " << c.value;
        // Hidden names count too, so a half-written temporary file would also be caught here.
        EXPECT_TRUE(namesIn(folder.path()).empty()) << c.option << " " << c.value;
    }
}

TEST(Options, TakeEveryDecimalFormOfANumber) {
    // The plain spelling gives the table that every other spelling of 144 is held against.
    const ProgramRun plain = runLpda(sample({"table", "--csv"}));
    ASSERT_EQ(plain.status, 0) << plain.err;
    // All six are the number 144: 1440E-1 is 1440 / 10 and 14400e-2 is 14400 / 100. Since the
    // whole output is compared, a value that was off in the last printed digit would show.
    for (const char* lower : {"+144", "144.", "144.000", "1.44e2", "1440E-1", "14400e-2"}) {
        // The list is written out because sample() already holds a --lower of its own.
        const ProgramRun run =
            runLpda({"table", "--csv", "--lower", lower, "--upper", "146", "--factor", ".95"});
        EXPECT_EQ(run.status, 0) << lower << ": " << run.err;
        EXPECT_EQ(run.out, plain.out) << lower;
    }
    // The smallest diameter allowed, the bound itself included. 0.01 mm is a radius of 0.005 mm,
    // which is 0.000005 m, so this also shows that the deck has decimals enough for the thinnest
    // wire.
    const ProgramRun thin = runLpda(sampleWith("nec", "--diameter", "0.01"));
    EXPECT_EQ(thin.status, 0) << thin.err;
    EXPECT_THAT(thin.out, HasSubstr(" 0.000005\n"));  // the wire radius in metres
}

// With one point there is no step to divide the band by, so the centre is the frequency to expect:
// (144 + 146) / 2 = 145, with a step of 0 on the FR card.
TEST(Options, OnePointPerBandIsTheBandsCentre) {
    const ProgramRun single = runLpda(sampleWith("nec", "--points", "1"));
    ASSERT_EQ(single.status, 0) << single.err;
    EXPECT_THAT(single.out, HasSubstr("\nFR 0 1 0 0 145 0\n"));
    std::vector<std::string> dual = sampleWith("nec", "--points", "1");
    // The answer j adds the upper band, which gets an FR card of its own. Its centre is 435 MHz,
    // three times 145, and the lower band's card stays as it was.
    dual.insert(dual.end(), {"--dual", "j"});
    const ProgramRun both = runLpda(dual);
    ASSERT_EQ(both.status, 0) << both.err;
    EXPECT_THAT(both.out, HasSubstr("\nFR 0 1 0 0 145 0\n"));
    EXPECT_THAT(both.out, HasSubstr("\nFR 0 1 0 0 435 0\n"));
}

// The same eight names go through five subcommands, 40 runs in all, so a subcommand that checked
// names in its own way would stand out.
TEST(Options, DataSetNamesAreCheckedAlikeByEverySubcommand) {
    struct Case {
        const char* name;
        const char* message;
    };
    // A blank before a comma counts as an empty name even though text follows the comma. Names
    // that end in a folder are refused whether or not that folder exists; there is no sets here.
    const Case cases[] = {
        {"", "the data set name \"\" is empty (ini names INI.DAT)"},
        {" ,x", "the data set name \" ,x\" is empty"},
        {"sets/", "the data set name \"sets/\" names a folder, no file in it"},
        {"/", "the data set name \"/\" names a folder, no file in it"},
        {".", "the data set name \".\" names a folder, no file"},
        {"sets/..", "the data set name \"sets/..\" names a folder, no file"},
        {"a?",
         "the data set name \"a?\" is refused: a data set name holds no \"*\" or \"?\" and no "
         "control codes"},
        {"a\x1b[2J", "the data set name \"a\\x1B[2J\" is refused"},
    };
    TempDir folder;
    writeSampleDataSet(folder.path() / "INI.DAT");
    const std::string nowhere = (folder.path() / "nothing-here").string();
    for (const Case& c : cases) {
        // Simulate and optimise are among them although nec2c cannot be found, so the name has to
        // be checked before the program is looked for.
        for (const char* command : {"table", "nec", "simulate", "sheet", "optimise"}) {
            const ProgramRun run = runLpda({command, c.name}, &nowhere);
            EXPECT_EQ(run.status, 2) << command << " \"" << c.name << "\": " << run.err;
            EXPECT_THAT(run.err, HasSubstr("lpda: NAME: " + std::string(c.message)))
                << command << " \"" << c.name << "\"";
            EXPECT_EQ(run.out, "") << command;
        }
    }
    // The data set that was there is the only file left: no refused name was turned into a file.
    EXPECT_EQ(namesIn(folder.path()), std::set<std::string>{"INI.DAT"});
}

TEST(Options, NoOutputReplacesAnInputOrAnotherOutput) {
    TempDir folder;
    writeSampleDataSet(folder.path() / "INI.DAT");
    const std::string original = fileText(folder.path() / "INI.DAT");
    // The folder has to exist for sub/../INI.DAT to lead anywhere, as the system looks up sub
    // before it goes back.
    fs::create_directory(folder.path() / "sub");
    // A link with another ending, to show that neither the name nor its extension decides whether
    // two paths are the same file.
    fs::create_symlink("INI.DAT", folder.path() / "link.s1p");
    writeText(folder.path() / "m.s1p", "# MHZ S RI R 50\n145 0 0\n");
    struct Case {
        std::vector<std::string> arguments;
        const char* message;
    };
    // The pairs cover an output over an input and an output over another output, each spelled in
    // two ways. Since new.png and x.pdf do not exist yet, there is no file to compare for them and
    // the paths themselves have to be matched.
    const Case cases[] = {
        {{"simulate", "ini", "--s1p", "INI.DAT"}, "--s1p INI.DAT is the file NAME INI.DAT reads"},
        {{"simulate", "ini", "--s1p", "sub/../INI.DAT"}, "--s1p sub/../INI.DAT is the file NAME"},
        {{"simulate", "ini", "--plot", "link.s1p"}, "--plot link.s1p is the file NAME INI.DAT"},
        {{"simulate", "ini", "--measured", "m.s1p", "--plot", "./m.s1p"},
         "--plot ./m.s1p is the file --measured m.s1p reads"},
        {{"simulate", "ini", "--plot", "new.png", "--s1p", "sub/../new.png"},
         "--s1p sub/../new.png is the file of --plot new.png"},
        {{"nec", "ini", "-o", "./INI.DAT"}, "-o ./INI.DAT is the file NAME INI.DAT reads"},
        {{"sheet", "ini", "-o", "x.pdf", "--svg", "./x.pdf"}, "--svg ./x.pdf is the file of -o"},
        {{"sheet", "ini", "-o", "INI.DAT"}, "-o INI.DAT is the file NAME INI.DAT reads"},
        {{"nec", "ini", "-o", "x.lpda", "--save-design", "./x.lpda"},
         "--save-design ./x.lpda is the file of -o x.lpda"},
        {{"table", "d.lpda", "--save-design", "sub/../d.lpda"},
         "--save-design sub/../d.lpda is the file NAME d.lpda reads"},
    };
    // The design file is made by the program itself and before the loop, because the last case
    // reads it as its input. Its text is kept to be compared at the end.
    ASSERT_EQ(runLpda({"table", "ini", "--save-design", "d.lpda"}).status, 0);
    const std::string designFile = fileText(folder.path() / "d.lpda");
    // No nec2c: the refusal comes before any work.
    const std::string nowhere = (folder.path() / "nothing-here").string();
    for (const Case& c : cases) {
        const ProgramRun run = runLpda(c.arguments, &nowhere);
        EXPECT_EQ(run.status, 2) << c.message << ": " << run.err;
        EXPECT_THAT(run.err, HasSubstr("lpda: " + std::string(c.message)));
        EXPECT_EQ(run.out, "") << c.message;
    }
    // The messages alone would not show a file that was emptied before the refusal, so the inputs
    // are compared byte for byte and the folder by its names.
    EXPECT_EQ(fileText(folder.path() / "INI.DAT"), original);
    EXPECT_EQ(fileText(folder.path() / "d.lpda"), designFile);
    EXPECT_EQ(namesIn(folder.path()),
              (std::set<std::string>{"INI.DAT", "d.lpda", "link.s1p", "m.s1p", "sub"}));
}

// Each test gets an object of its own, so a fresh folder with the sample data set in it. The tests
// name files relative to that folder, which therefore has to be the working directory.
class OutputFile : public ::testing::Test {
  protected:
    void SetUp() override { writeSampleDataSet(folder_.path() / "INI.DAT"); }
    TempDir folder_;
};

// The new file takes the place of the link itself. The list of names at the end also shows that no
// temporary file stays behind after a success.
TEST_F(OutputFile, ALinkIsReplacedAndWhatItNamesStaysAsItWas) {
    writeText("precious.txt", "the user's own file\n");
    fs::create_symlink("precious.txt", "link.nec");
    const ProgramRun run = runLpda({"nec", "ini", "-o", "link.nec"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(fileText("precious.txt"), "the user's own file\n");
    EXPECT_FALSE(fs::is_symlink("link.nec"));
    EXPECT_THAT(fileText("link.nec"), HasSubstr("\nEN\n"));
    EXPECT_EQ(namesIn(folder_.path()),
              (std::set<std::string>{"INI.DAT", "precious.txt", "link.nec"}));
}

TEST_F(OutputFile, APlaceThatCannotTakeTheFileIsSaidBeforeTheSimulation) {
    // A nec2c that leaves a mark: the simulation must not start at all.
    fs::create_directories("fakebin");
    // The mark is given by its full path, so it lands in this folder whatever directory the script
    // is started in. The script then fails on purpose, as no result is needed.
    writeText("fakebin/nec2c",
              "#!/bin/sh\ntouch \"" + (folder_.path() / "ran").string() + "\"\nexit 1\n");
    ::chmod("fakebin/nec2c", 0755);
    fs::create_directory("folder.png");
    // A link to a folder has a message of its own, so it is tried besides the folder itself.
    fs::create_symlink("folder.png", "to-folder.png");
    // The script's folder comes first, so it is found before an installed nec2c. The system
    // folders have to stay on the path because the script calls touch.
    const std::string path = (folder_.path() / "fakebin").string() + ":/usr/bin:/bin";
    struct Case {
        const char* plot;
        const char* message;
    };
    const Case cases[] = {
        {"missing/p.png", "cannot write missing/p.png: No such file or directory"},
        {"folder.png", "cannot write folder.png: it is a folder"},
        {"to-folder.png", "cannot write to-folder.png: it is a link to a folder"},
        {"/dev/null", "cannot write /dev/null: it is no file"},
    };
    for (const Case& c : cases) {
        const ProgramRun run = runLpda({"simulate", "ini", "--plot", c.plot}, &path);
        // The touchstone file is held to the same checks as the plot, with the same messages and
        // the same status.
        const ProgramRun s1p = runLpda({"simulate", "ini", "--s1p", c.plot}, &path);
        EXPECT_EQ(s1p.status, 1) << c.plot;
        EXPECT_THAT(s1p.err, HasSubstr("lpda: " + std::string(c.message))) << c.plot;
        EXPECT_EQ(run.status, 1) << c.plot;
        EXPECT_EQ(run.out, "") << c.plot;
        EXPECT_THAT(run.err, HasSubstr("lpda: " + std::string(c.message))) << c.plot;
        // The mark is not removed between the cases, so once nec2c has been started every later
        // case fails here too; the first failure is the one to look at.
        EXPECT_FALSE(fs::exists("ran")) << c.plot << ": nec2c was started";
    }
    // Given a place it can write, the same command does start nec2c.
    EXPECT_EQ(runLpda({"simulate", "ini", "--plot", "p.png"}, &path).status, 1);
    // The proof that the mark works: without a run that leaves it, its absence above would mean
    // nothing.
    EXPECT_TRUE(fs::exists("ran"));
    // The simulation failed, so no plot may be left, not even an empty one.
    EXPECT_FALSE(fs::exists("p.png"));
}

TEST_F(OutputFile, AFullDiskKeepsTheOldFileWholeAndLeavesNothingBehind) {
    fs::create_directory("disk");
    // Declared inside the test, the disk is destroyed before the fixture's folder, which holds its
    // mount point.
    SmallDisk disk;
    // Mounting may not be possible where the tests run. The test is then skipped with the reason,
    // not failed.
    if (!disk.mount(folder_.path() / "disk")) {
        GTEST_SKIP() << "the small disk " << disk.whyNot();
    }
    // The old files go in before the disk is filled, since there would be no room for them
    // afterwards.
    writeText("disk/ini.nec", "the old deck\n");
    writeText("disk/p.png", "the old plot\n");
    ASSERT_TRUE(disk.fillBlocks());

    // INI.DAT lies outside the small disk, so reading works and only the writing of the deck can
    // fail.
    const ProgramRun run = runLpda({"nec", "ini", "-o", "disk/ini.nec"});
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.err, HasSubstr("lpda: cannot write disk/ini.nec: No space left on device"));
    EXPECT_EQ(fileText("disk/ini.nec"), "the old deck\n");

    // The plot is written by a direct call, with made-up figures, so that this part needs no nec2c
    // and no simulation.
    cli::PlotData data;
    data.title = "full disk";
    data.performances.resize(3);
    // Every point belongs to a sweep, so this list has to be as long as the performances: three
    // points, all in sweep 0.
    data.sweepOfPoint.assign(3, 0);
    for (int point = 0; point < 3; ++point) {
        data.performances[point].frequencyMHz = 144 + point;
        data.performances[point].swr = 1.5;
    }
    EXPECT_THROW(cli::writePlot("disk/p.png", data), cli::PlotError);
    EXPECT_EQ(fileText("disk/p.png"), "the old plot\n");
    // Only the two old files and the filler remain. A new version that was begun beside the old
    // one and could not be finished has been removed again.
    EXPECT_EQ(namesIn("disk"), (std::set<std::string>{"ini.nec", "p.png", "filler"}));
}

// The guide value is .19 times the factor, here .19 * .95 = .1805. A notice is due when the data
// set holds another spacing, and its wording says which of the two values was used and why.
TEST(SpacingNotice, SaysWhichFactorADataSetGivesWhenItIsNotTheGuide) {
    struct Case {
        const char* spacing;  // line 5 of the data set
        bool guide;           // --guide
        const char* notice;   // on standard error, empty for none
    };
    // .1 is usable and is kept unless --guide is given. .25 lies above .19, so the guide value
    // takes its place without being asked for. .1805 is the guide value itself, so there is
    // nothing to tell.
    const Case cases[] = {
        {" .1 ", false,
         "lpda: INI.DAT: spacing factor .1, as the data set holds it; lpdacalc computes with "
         "the guide value .1805 when its spacing factor is answered with Enter alone (--guide "
         "gives that design)\n"},
        {" .1 ", true,
         "lpda: INI.DAT: spacing factor .1805, the guide value (--guide), not the "
         "data set's .1\n"},
        {" .25 ", false,
         "lpda: INI.DAT: spacing factor .1805, the guide value (the data set's "
         ".25 lies outside 0 to .19), not the data set's .25\n"},
        {" .1805 ", false, ""},
        {" .1805 ", true, ""},
    };
    for (const Case& c : cases) {
        TempDir folder;
        // The lines are the dual-band answer, the lower and upper frequency, the factor and the
        // spacing factor, ended as DOS text is.
        writeText("INI.DAT", std::string("n\r\n 144 \r\n 146 \r\n .95 \r\n") + c.spacing + "\r\n");
        std::vector<std::string> arguments{"table", "ini", "--json"};
        if (c.guide) {
            // Added at the end, which leaves --json at index 2, where it is taken out further
            // down.
            arguments.push_back("--guide");
        }
        const ProgramRun run = runLpda(arguments);
        ASSERT_EQ(run.status, 0) << run.err;
        // The whole of standard error is compared, so a second message or a missing line end fails
        // as well.
        EXPECT_EQ(run.err, c.notice) << c.spacing << " " << c.guide;
        const auto spacing = nlohmann::json::parse(run.out)["spacing_factor"];
        if (*c.notice != '\0') {
            EXPECT_DOUBLE_EQ(spacing["guide"].get<double>(), 0.1805) << c.spacing;
            // stod skips the blank in front and stops at the one behind, so the text of the data
            // set can be used as it stands.
            EXPECT_DOUBLE_EQ(spacing["data_set"].get<double>(), std::stod(c.spacing)) << c.spacing;
            // The JSON carries the same sentence without the program's name and the line end, so
            // the two cannot drift apart.
            EXPECT_EQ(run.err, "lpda: " + spacing["notice"].get<std::string>() + "\n");
        } else {
            EXPECT_FALSE(spacing.contains("notice")) << c.spacing;
        }
        // The same note whatever the subcommand.
        arguments[0] = "nec";
        // Takes out --json, which leaves the subcommand, the set's name and, where asked for,
        // --guide.
        arguments.erase(arguments.begin() + 2);
        EXPECT_EQ(runLpda(arguments).err, c.notice) << c.spacing << " " << c.guide;
    }
    // A design given by options has no data set to differ from.
    EXPECT_EQ(runLpda(sample({"table", "--spacing", ".1"})).err, "");
}

TEST(DataSetAnswers, EveryDualBandAnswerButJIsASingleBandDesign) {
    struct Case {
        const char* answer;
        const char* title;
    };
    // Only the small j asks for two bands; a capital J counts as any other answer. The title shows
    // the file name in small letters although the file is S.DAT.
    const Case cases[] = {
        {"n", "Single-band LPDA (s.dat) 144 - 146 MHz\n"},
        {"x", "Single-band LPDA (s.dat) 144 - 146 MHz\n"},
        {"J", "Single-band LPDA (s.dat) 144 - 146 MHz\n"},
        {"j", "Dual-band LPDA (s.dat) 144 - 146 MHz\n"},
    };
    for (const Case& c : cases) {
        TempDir folder;
        // The 0 on the last line leaves the spacing to the guide value, .1805 for this factor,
        // which lies within the limit.
        writeText("S.DAT", std::string(c.answer) + "\r\n 144 \r\n 146 \r\n .95 \r\n 0 \r\n");
        const ProgramRun run = runLpda({"table", "s"});
        ASSERT_EQ(run.status, 0) << c.answer << ": " << run.err;
        // Cuts out the first line with its line end. If there were no line end, npos + 1 would
        // wrap to 0 and the empty text would fail the comparison.
        EXPECT_EQ(run.out.substr(0, run.out.find('\n') + 1), c.title) << c.answer;
    }
}

TEST(DataSetAnswers, AGuideValueTooWideForTheFormsMaskIsSaidInFull) {
    struct Case {
        const char* factor;
        const char* message;
    };
    // The spacing is 0 in these sets, so the guide value is used: .19 * -.5 = -.095 and .19 * 10 =
    // 1.9. Both lie outside the limit, one on each side.
    const Case cases[] = {
        {"-.5", "lpda: S.DAT: the spacing guide value -.095 lies outside 0 to .19"},
        {"10", "lpda: S.DAT: the spacing guide value 1.9 lies outside 0 to .19"},
    };
    for (const Case& c : cases) {
        TempDir folder;
        writeText("S.DAT", std::string("n\r\n 144 \r\n 146 \r\n ") + c.factor + " \r\n 0 \r\n");
        const ProgramRun run = runLpda({"table", "s"});
        // Status 1, not the 2 of a bad option: the command line is sound and the trouble lies in
        // the data set.
        EXPECT_EQ(run.status, 1) << c.factor;
        EXPECT_THAT(run.err, HasSubstr(c.message)) << c.factor;
        // A % would be the mark of a number that did not fit its mask; the message has to give the
        // value without it.
        EXPECT_THAT(run.err, Not(HasSubstr("%"))) << c.factor;
    }
}

TEST(DataSetAnswers, ANumberTooWideForItsMaskIsShownWhole) {
    // Element 1 of a band at 1 kHz is 75 km long: wider than every column of the table.
    const ProgramRun run = runLpda(
        {"table", "--lower", ".001", "--upper", ".002", "--factor", ".5", "--spacing", ".1"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.out, Not(HasSubstr("%")));
    // The four figures are one length in different measures: 7527999.5 times 10, times 2 and times
    // 20. Each is printed with all its digits and pushes the columns apart instead of being cut.
    EXPECT_THAT(run.out, HasSubstr("      1 7527999.5 75279995 15055999.0 150559990"));
    // The same factor of -.5 is refused in the test above, where the guide value had to be used.
    // Here --spacing gives a usable value, so the guide value of -0.0950 is only printed and the
    // run succeeds.
    const ProgramRun negative = runLpda(
        {"table", "--lower", "144", "--upper", "146", "--factor", "-.5", "--spacing", ".1"});
    ASSERT_EQ(negative.status, 0) << negative.err;
    EXPECT_THAT(negative.out, HasSubstr("spacing guide value     -0.0950\n"));
}

}  // namespace
}  // namespace lpda::testing
