// Touchstone 1.1 one-port files: what lpda writes reads back, a VNA's file reads in every
// unit and format, a broken one is refused at its line, and the measured points stand beside
// the simulated ones.
#include "lpda/evaluation/touchstone.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <complex>
#include <cstring>
#include <string_view>
#include <thread>

#include "nec/nec_runner.h"
#include "tests/lpda/lpda_program.h"
#include "tests/support/temp_dir.h"

namespace lpda::testing {
namespace {

using ::testing::HasSubstr;

// Checks the Touchstone code on two levels. The first tests hand text straight to the reader, the
// writer and the impedance conversion, so a failure there points at one function. The
// TouchstoneProgram tests then run lpda itself on a data set and a measured file in a temporary
// folder, and judge its exit status, output and messages. Most of those runs get a search path
// without nec2c, which shows that the measured file is opened and judged before the simulator is
// needed. Only the last test simulates, and it feeds the model's own points back as a slightly
// shifted measurement.
TEST(Touchstone, WrittenFileReadsBackExactly) {
    cli::Reflections written;
    // Not 50, the value a reader assumes without an option, so a reference lost in writing or
    // reading shows up.
    written.referenceOhm = 73.2;
    // These values need all their digits or have awkward forms: 1/3 has no finite decimal, -1e-300
    // needs an exponent, and 432.6000000000001 differs from 432.6 only in its last digits.
    written.points = {{144, {0.1088002721604838, -0.1455013307431111}},
                      {144.2, {-1e-300, 0.3}},
                      {432.6000000000001, {0, 0}},
                      {438, {-0.9, 1.0 / 3}}};
    // The second comment holds a line break. Written raw, it would leave "lines" on a line of its
    // own, outside the comment; the writer has to turn the break into a space.
    const std::string text = cli::touchstoneText(written, {"lpda simulate: a test", "two\nlines"});
    EXPECT_THAT(text, HasSubstr("! two lines\n# MHZ S RI R 73.2\n144 0.1088002721604838 "));
    const cli::Reflections read = cli::readTouchstone(text);
    EXPECT_EQ(read.referenceOhm, written.referenceOhm);
    ASSERT_EQ(read.points.size(), written.points.size());
    for (std::size_t index = 0; index < read.points.size(); ++index) {
        // Compared for equality, not nearness: the writer must print enough digits for each double
        // to come back bit for bit.
        EXPECT_EQ(read.points[index].frequencyMHz, written.points[index].frequencyMHz) << index;
        EXPECT_EQ(read.points[index].reflection, written.points[index].reflection) << index;
    }
}

TEST(Touchstone, ReadsEveryUnitFormatAndReference) {
    // One point, S11 = 0.3 - j0.4 (magnitude 0.5, -53.130102 degrees, -6.0206 dB), at 145 MHz.
    struct Case {
        const char* name;
        const char* text;
        double referenceOhm;
    };
    // Each text encodes the point above, so only the reference varies. For DB, 10^(-6.0206/20) =
    // 0.5, and 0.5 at -53.13 degrees is 0.3 - j0.4. Some cases would show a misreading through the
    // frequency: if "!# KHZ" counted as the option line, 145 would become 0.145 MHz, and if the
    // second option line counted, 145 would be GHz.
    const Case cases[] = {
        {"RI in MHz", "# MHZ S RI R 50\n145 0.3 -0.4\n", 50},
        {"MA in GHz", "# GHz S MA R 50\n0.145 0.5 -53.13010235415598\n", 50},
        {"DB in Hz", "# Hz S DB R 50\n145000000 -6.020599913279624 -53.13010235415598\n", 50},
        {"DB in kHz, lower case, any order",
         "# db khz r 75 s\n145000 -6.020599913279624 "
         "-53.13010235415598\n",
         75},
        {"no option line: GHz, MA, 50 ohm", "0.145 0.5 -53.13010235415598\n", 50},
        {"option line without R", "# MHZ RI\n145 0.3 -0.4\n", 50},
        {"comments, blank lines, tabs, CR LF, signs",
         "! from a VNA\r\n\r\n!# KHZ\r\n#\tMHZ S RI R 50.0 ! the options\r\n"
         "  +145\t+3e-1  -4E-1 ! one point\r\n",
         50},
        {"a second option line counts for nothing",
         "# MHZ S RI R 50\n# GHZ S MA R 75\n145 0.3 -0.4\n", 50},
        {"no line end at the end", "# MHZ S RI R 50\n145 0.3 -0.4", 50},
    };
    for (const Case& c : cases) {
        const cli::Reflections read = cli::readTouchstone(c.text);
        ASSERT_EQ(read.points.size(), 1u) << c.name;
        // Units are scaled and polar formats go through powers, sines and cosines, so the point is
        // only near its value. The reference is taken over unscaled and is compared exactly below.
        EXPECT_NEAR(read.points[0].frequencyMHz, 145, 1e-9) << c.name;
        EXPECT_NEAR(read.points[0].reflection.real(), 0.3, 1e-12) << c.name;
        EXPECT_NEAR(read.points[0].reflection.imag(), -0.4, 1e-12) << c.name;
        EXPECT_EQ(read.referenceOhm, c.referenceOhm) << c.name;
    }
}

TEST(Touchstone, BrokenFilesAreRefusedAtTheirLine) {
    struct Case {
        const char* text;
        int line;
        const char* message;
    };
    // The line is the one that shows the fault, and for a text without data it is the last one: 1
    // for the empty text, 3 for three lines of comment, options and blank. Two cases are about
    // overflow: 1e306 GHz is 1e309 MHz, beyond a double, and 7000 dB is a magnitude of 10^350.
    // Nine numbers on a line are a frequency and four pairs, hence the two-port message. For 0.8 +
    // j0.8 the magnitude is sqrt(1.28) = 1.131.
    const Case cases[] = {
        {"", 1, "no data"},
        {"! only a comment\n# MHZ S RI R 50\n\n", 3, "no data"},
        {"# MHZ S RI R 50\n144 0.1 0.2\n145 0.1\n", 3, "2 numbers"},
        {"# MHZ S RI R 50\n144 0.1 0.2 0.3 0.4 0.5 0.6 0.7 0.8\n", 2, "two-port"},
        {"# MHZ S RI R 50\n144 0.1 x\n", 2, "not a number: x"},
        {"# MHZ S RI R 50\n144 0.1 nan\n", 2, "not a number: nan"},
        {"# MHZ S RI R 50\n144 0.1 0.2\n144 0.1 0.2\n", 3, "must rise"},
        {"# MHZ S RI R 50\n145 0.1 0.2\n144 0.1 0.2\n", 3, "must rise"},
        {"# MHZ S RI R 50\n-1 0.1 0.2\n", 2, "no frequency"},
        {"# GHZ S RI R 50\n1e306 0.1 0.2\n", 2, "no frequency"},
        {"# MHZ S DB R 50\n144 7000 0\n", 2, "out of range"},
        {"\n# MHZ Z RI R 50\n144 0.1 0.2\n", 2, "only S parameters"},
        {"# MHZ S RI R 0\n144 0.1 0.2\n", 1, "reference resistance must be a positive"},
        {"# MHZ S RI R\n144 0.1 0.2\n", 1, "R without"},
        {"# MHZ S XY R 50\n144 0.1 0.2\n", 1, "unknown option XY"},
        {"144 0.1 0.2\n# MHZ S RI R 50\n", 2, "after the data"},
        {"[Version] 2.0\n# MHZ S RI R 50\n", 1, "Touchstone 2"},
        // Bytes that are no text are said as such, the file's control bytes escaped.
        {"# MHZ S RI R 50\n144 0.2\0 0\n", 2, "a NUL byte: this is no text file"},
        {"# MHZ S RI R 50\n144 0.2\x1b[2J 0\n", 2, "not a number: 0.2\\x1b[2J"},
        {"\xEF\xBB\xBF[Version] 2.0\n", 1, "keyword [Version]"},
        // No antenna gives back more than it gets.
        {"# MHZ S MA R 50\n144 -0.5 0\n", 2, "the magnitude -0.5 is negative"},
        {"# MHZ S RI R 50\n144 0.8 0.8\n", 2, "a reflection above 1 (|S11| 1.131"},
        {"# MHZ S DB R 50\n144 0.5 0\n", 2, "a reflection above 1"},
    };
    for (const Case& c : cases) {
        try {
            cli::readTouchstone(std::string_view(
                c.text, std::strlen(c.text) + (std::strstr(c.text, "0.2\0") ? 4 : 0)));
            // Reached only if the reader accepted the text; without it a missing refusal would
            // pass unnoticed.
            ADD_FAILURE() << "read: " << c.text;
        } catch (const cli::TouchstoneError& error) {
            // The line is checked twice, as the error's field for callers and in the message for
            // the user, so the two cannot drift apart.
            EXPECT_EQ(error.line, c.line) << c.text;
            EXPECT_THAT(error.what(), HasSubstr("line " + std::to_string(c.line) + ": ")) << c.text;
            EXPECT_THAT(error.what(), HasSubstr(c.message)) << c.text;
        }
    }
}

TEST(Touchstone, AByteOrderMarkAndTheLimitsOfAFile) {
    // The mark stands before the "!". Unless it is dropped first, the line no longer begins as a
    // comment and would be taken for data.
    const cli::Reflections marked =
        cli::readTouchstone("\xEF\xBB\xBF! exported\n# MHZ S RI R 50\n145 0.1 0\n");
    ASSERT_EQ(marked.points.size(), 1u);
    EXPECT_EQ(marked.points[0].reflection, std::complex<double>(0.1, 0));
    // A line at the limit is read; one byte more is refused at its line.
    const std::string comment = "!" + std::string(cli::maxTouchstoneLineBytes - 1, 'x') + "\n";
    // The line break does not count towards the limit: "!" and the x's fill it exactly. The data
    // line has no options before it and is read with the defaults, so only the number of points
    // matters here.
    EXPECT_EQ(cli::readTouchstone(comment + "145 0.1 0\n").points.size(), 1u);
    try {
        // One byte over the limit and without a line end, so the limit also holds for an
        // unfinished last line.
        cli::readTouchstone("# MHZ S RI R 50\n!" + std::string(cli::maxTouchstoneLineBytes, 'x'));
        ADD_FAILURE() << "a line beyond the limit was read";
    } catch (const cli::TouchstoneError& error) {
        EXPECT_EQ(error.line, 2);
        // Spells the limit out as a number: a change of maxTouchstoneLineBytes has to be repeated
        // here.
        EXPECT_THAT(error.what(), HasSubstr("longer than 4096 bytes"));
    }
}

TEST(Touchstone, MeasuredPointsAreShownAgainstTheSimulationsReference) {
    cli::Reflections file;
    file.referenceOhm = 75;
    file.points = {{144, {0, 0}}, {145, {0.2, 0}}, {146, {1, 0}}};
    // Two references are at work: the file's 75 ohm turns each reflection into an impedance, and
    // the 50 ohm given here is what the SWR is then computed against. A reflection of 0 is thus 75
    // ohm, a perfect match in the file but SWR 1.5 here.
    const auto points = cli::measuredPoints(file, 50);
    ASSERT_EQ(points.size(), 3u);
    EXPECT_NEAR(points[0].rOhm, 75, 1e-12);
    EXPECT_NEAR(points[0].swr, 1.5, 1e-12) << "75 ohm against 50";
    EXPECT_NEAR(points[1].rOhm, 112.5, 1e-12);  // 75 x 1.2 / 0.8
    EXPECT_NEAR(points[1].swr, 2.25, 1e-12);
    EXPECT_TRUE(std::isinf(points[2].rOhm)) << "an open circuit";
    // An infinite impedance put into (z - 50) / (z + 50) would give infinity over infinity, which
    // is NaN; the open circuit must come out as infinity.
    EXPECT_TRUE(std::isinf(points[2].swr));
}

TEST(TouchstoneProgram, BadMeasuredFileEndsWithItsLineBeforeAnySimulation) {
    TempDir folder;
    writeSampleDataSet(folder.path() / "INI.DAT");
    writeText(folder.path() / "vna.s1p", "! VNA\n# MHZ S RI R 50\n144 0.1 0.2\n145 0.1 zero\n");
    // A search path naming a folder that does not exist, so nec2c cannot be found. That the
    // message is still about the measured file shows which is checked first.
    const std::string noNec2c = (folder.path() / "nothing-here").string();
    const ProgramRun run = runLpda({"simulate", "ini", "--measured", "vna.s1p"}, &noNec2c);
    EXPECT_EQ(run.status, 1);
    // Nothing may reach the output before the refusal, or a program reading it would take a
    // partial result.
    EXPECT_EQ(run.out, "");
    EXPECT_THAT(run.err, HasSubstr("lpda: vna.s1p: line 4: not a number: zero"));
    const ProgramRun missing = runLpda({"simulate", "ini", "--measured", "none.s1p"}, &noNec2c);
    EXPECT_EQ(missing.status, 1);
    EXPECT_THAT(missing.err, HasSubstr("none.s1p: cannot be read"));
}

TEST(TouchstoneProgram, WhatIsNeitherAFileNorAPipeIsRefused) {
    TempDir folder;
    writeSampleDataSet(folder.path() / "INI.DAT");
    // A folder under the measured file's name. The other case, /dev/zero, never ends, so lpda must
    // refuse it by its kind instead of reading to its end.
    std::filesystem::create_directory(folder.path() / "vna.s1p");
    const std::string noNec2c = (folder.path() / "nothing-here").string();
    const struct {
        const char* file;
        const char* message;
    } cases[] = {
        {"vna.s1p", "lpda: vna.s1p: is a folder, not a Touchstone file"},
        {"/dev/zero", "lpda: /dev/zero: is neither a plain file nor a pipe"},
    };
    for (const auto& c : cases) {
        const ProgramRun run = runLpda({"simulate", "ini", "--measured", c.file}, &noNec2c);
        EXPECT_EQ(run.status, 1) << c.file;
        EXPECT_THAT(run.err, HasSubstr(c.message));
    }
}

TEST(TouchstoneProgram, APipeWithoutAWriterIsLeftAtAnInterrupt) {
    TempDir folder;
    writeSampleDataSet(folder.path() / "INI.DAT");
    // Opening a pipe for reading blocks until some process opens it for writing, and here none
    // ever does.
    ASSERT_EQ(mkfifo((folder.path() / "vna.s1p").c_str(), 0600), 0);
    const std::string noNec2c = (folder.path() / "nothing-here").string();
    for (const int signal : {SIGINT, SIGTERM}) {
        const ProgramRun run =
            runLpda({"simulate", "ini", "--measured", "vna.s1p"}, &noNec2c, [signal](pid_t pid) {
                // lpda waits for a writer; the signal must end that wait.
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                kill(pid, signal);
            });
        // The shell's convention for a program ended by a signal: 130 for SIGINT (2), 143 for
        // SIGTERM (15).
        EXPECT_EQ(run.status, 128 + signal) << run.err;
        EXPECT_THAT(run.err, HasSubstr("lpda: interrupted"));
    }
}

TEST(TouchstoneProgram, APipeIsReadToItsWritersEnd) {
    TempDir folder;
    writeSampleDataSet(folder.path() / "INI.DAT");
    ASSERT_EQ(mkfifo((folder.path() / "vna.s1p").c_str(), 0600), 0);
    const std::string noNec2c = (folder.path() / "nothing-here").string();
    // The writer needs its own thread, because runLpda returns only when the program has ended,
    // and opening a pipe for writing blocks until lpda opens the other end.
    std::thread writer([&folder] {
        // The delay makes lpda meet a pipe that has no writer yet, so it has to wait for one.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        // The stream closes as the lambda returns, and that close is the end of file lpda reads up
        // to.
        std::ofstream pipe(folder.path() / "vna.s1p");
        pipe << "# MHZ S RI R 50\n145 0.1 zero\n";
    });
    const ProgramRun run = runLpda({"simulate", "ini", "--measured", "vna.s1p"}, &noNec2c);
    // The thread uses the folder by reference and must end before it goes out of scope; destroying
    // an unjoined thread would also terminate the test program.
    writer.join();
    // Read whole (its error is at its last line), before nec2c is looked for.
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.err, HasSubstr("lpda: vna.s1p: line 2: not a number: zero"));
}

TEST(TouchstoneProgram, MeasuredFileStandsBesideTheModel) {
    if (!nec::findOnPath("nec2c")) {
        GTEST_SKIP() << "nec2c is not installed (Debian package nec2c)";
    }
    TempDir folder;
    writeSampleDataSet(folder.path() / "INI.DAT");
    const ProgramRun simulated =
        runLpda({"simulate", "ini", "--points", "11", "--s1p", "model.s1p", "--csv"});
    ASSERT_EQ(simulated.status, 0) << simulated.err;
    const cli::Reflections model = cli::readTouchstone(fileText(folder.path() / "model.s1p"));
    ASSERT_EQ(model.points.size(), 11u);
    EXPECT_EQ(model.referenceOhm, 50);
    const auto rows = csvRows(simulated.out);
    for (std::size_t index = 0; index < model.points.size(); ++index) {
        // Row 0 of the CSV is its header, so point n stands in row n + 1. The same run wrote both
        // outputs, which therefore have to agree closely.
        const std::complex<double> z = cli::impedanceFor(model.points[index].reflection, 50);
        EXPECT_NEAR(z.real(), numberIn(rows[index + 1][1]), 1e-9);
        EXPECT_NEAR(z.imag(), numberIn(rows[index + 1][2]), 1e-9);
    }

    // The VNA's file: the model's points a little off, in Hz and dB against 75 ohm, one point
    // between two of the model's and one on either side of the band.
    std::string vna = "! a VNA's export\n# HZ S DB R 75\n143000000 -3 10\n";
    for (std::size_t index = 0; index < model.points.size(); ++index) {
        const auto& point = model.points[index];
        // The shift alternates, -1 ohm at even points and +1 ohm at odd ones, with +0.5 ohm of
        // reactance throughout. A measured value put in a neighbouring row would therefore show.
        const std::complex<double> z =
            cli::impedanceFor(point.reflection, 50) + std::complex<double>(index % 2 ? 1 : -1, 0.5);
        const std::complex<double> s = cli::reflectionFor(z, 75);
        // Whole hertz bring the frequency back onto the model's grid, so both values share a row.
        // std::to_string keeps six decimals of the dB and the degrees, the rounding that the 2e-4
        // tolerances below allow for.
        const std::string line = std::to_string(std::llround(point.frequencyMHz * 1e6)) + " " +
                                 std::to_string(20 * std::log10(std::abs(s))) + " " +
                                 std::to_string(std::arg(s) * 180 / M_PI) + "\n";
        vna += line;
        // Inserted right after the first point because the reader demands rising frequencies:
        // 144.1 MHz lies between 144 and 144.2.
        if (index == 0) {
            vna += "144100000 -10 0\n";
        }
    }
    vna += "147000000 -3 10\n";
    writeText(folder.path() / "vna.s1p", vna);

    // A plain grid, so both runs simulate the same frequencies.
    const ProgramRun csv = runLpda({"simulate", "ini", "--points", "11", "--measured", "vna.s1p",
                                    "--csv", "--plot", "both.png"});
    ASSERT_EQ(csv.status, 0) << csv.err;
    const auto both = csvRows(csv.out);
    ASSERT_EQ(both.size(), 13u) << "11 points of both, one measured only, none outside the band";
    // The measured columns follow the simulated ones.
    const std::vector<std::string>& header = both[0];
    ASSERT_GE(header.size(), 11u);
    EXPECT_EQ(header[0], "frequency_mhz");
    EXPECT_EQ(header[1], "r_ohm");
    EXPECT_EQ(header[2], "x_ohm");
    EXPECT_EQ(header[3], "swr");
    // Counted from the end, since other simulated columns stand between the SWR and the measured
    // ones.
    const std::size_t measuredR = header.size() - 3;
    EXPECT_THAT(std::vector<std::string>(header.begin() + measuredR, header.end()),
                ::testing::ElementsAre("measured_r_ohm", "measured_x_ohm", "measured_swr"));
    for (std::size_t row = 1; row < both.size(); ++row) {
        ASSERT_EQ(both[row].size(), header.size()) << row;
        // Row 0 is the header and row 1 is 144 MHz, so the measured-only 144.1 MHz comes second.
        if (row == 2) {
            EXPECT_EQ(numberIn(both[row][0]), 144.1);
            for (std::size_t field = 1; field < measuredR; ++field) {
                EXPECT_EQ(both[row][field], "") << "no simulated point there: " << header[field];
            }
            // -10 dB at 0 degrees against 75 ohm is 144.3 ohm: SWR 2.89 against 50 ohm.
            EXPECT_NEAR(numberIn(both[row][measuredR + 2]), 2.8874, 1e-4);
            continue;
        }
        // Undoes the extra row: row 1 is point 0, row 3 is point 1 and row 12 is point 10.
        const std::size_t index = row == 1 ? 0 : row - 2;
        const double r = numberIn(both[row][1]);
        EXPECT_NEAR(numberIn(both[row][measuredR]), r + (index % 2 ? 1 : -1), 2e-4) << both[row][0];
        EXPECT_NEAR(numberIn(both[row][measuredR + 1]), numberIn(both[row][2]) + 0.5, 2e-4)
            << both[row][0];
        // Looser than the resistance, because the file was shifted on purpose: near 50 ohm, 1 ohm
        // moves the SWR by about 0.02.
        EXPECT_NEAR(numberIn(both[row][measuredR + 2]), numberIn(both[row][3]), 0.05)
            << both[row][0];
    }
    EXPECT_TRUE(std::filesystem::file_size(folder.path() / "both.png") > 0);

    const ProgramRun text = runLpda({"simulate", "ini", "--points", "11", "--measured", "vna.s1p"});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_THAT(text.out, HasSubstr("meas.R/ohm  meas.X/ohm  meas.SWR  note\n"));
    // The run of at least 90 blanks is the empty simulated columns; the measured values must still
    // stand under their headings, and the line must end right after the SWR.
    EXPECT_THAT(text.out,
                ::testing::ContainsRegex("\n  144\\.100 {90,}  +[0-9.]+  +-?[0-9.]+  +2\\.89\n"));
    EXPECT_THAT(text.out, HasSubstr("measured SWR   "));
    // The eleven shifted points and the one at 144.1 MHz; those at 143 and 147 MHz lie outside the
    // band and are not counted.
    EXPECT_THAT(text.out, HasSubstr(" at 12 points in the band"));
}

}  // namespace
}  // namespace lpda::testing
