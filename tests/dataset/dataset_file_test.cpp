// The data set file: its bytes, the lenient reading rules, names on disk, and writing that
// never loses the old file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "console/failure.h"
#include "console/number_text.h"
#include "dataset/data_set_file.h"
#include "dataset/data_set_file_io.h"
#include "tests/support/backup_cases.h"
#include "tests/support/temp_dir.h"

namespace lpda::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Checks how five-item data set files are read, named on disk and replaced, mostly against real
// files. Tests work in a TempDir and use relative names, which land in that folder. Writes start
// from exampleParameters and are compared byte for byte with exampleBytes; reads mostly start from
// untouchedParameters, so a field the reader never reached shows. Write errors are injected
// through FileOutput subclasses handed to replaceFile, while permissions, links and a full disk
// are set up for real. Reading and writing are tied together: content that this run has read whole
// is replaced without a backup, other content is kept first.
constexpr std::string_view exampleBytes = "j\r\n 144 \r\n 146 \r\n .95 \r\n .1 \r\n";
// LPDA_TEST_DATA must be defined at compile time as the fixture folder; users of testData add the
// "/" themselves.
const std::string testData = LPDA_TEST_DATA;

using backups::filesIn;
using backups::readBytes;
using backups::writeBytes;

// The values behind exampleBytes: a change here needs the same change there, since many tests
// compare a written file with those bytes.
DesignParameters exampleParameters() {
    DesignParameters parameters;
    parameters.dualBand = "j";
    parameters.lowerMHz = 144;
    parameters.upperMHz = 146;
    parameters.shorteningFactor = 0.95f;
    parameters.spacingFactor = 0.1f;
    return parameters;
}

/// Values that no file of the tests holds, to see which fields a read leaves alone.
DesignParameters untouchedParameters() {
    // The five values differ from each other, so a number stored in the wrong field shows as well
    // as a field left alone.
    DesignParameters parameters;
    parameters.dualBand = "untouched";
    parameters.lowerMHz = 11;
    parameters.upperMHz = 22;
    parameters.shorteningFactor = 33;
    parameters.spacingFactor = 44;
    return parameters;
}

std::string dataSetBytes(const DesignParameters& parameters) {
    return data_set_io::dataSetBytes(parameters);
}

/// The failure code a call throws; 0 when it returns.
template <typename Action>
int failureCodeOf(Action&& action) {
    // Catches Failure alone; another exception type passes through and fails the test. Callers can
    // list 0 in their tables for "must succeed".
    try {
        action();
    } catch (const Failure& failure) {
        return failure.code;
    }
    return 0;
}

// Format --------------------------------------------------------------------------------------

TEST(DataSetFormat, ExampleIsThirtyBytesOfFiveCrLfLines) {
    // Has to exist before the first write, because the relative names below are resolved inside
    // it.
    TempDir folder;
    writeDataSet("INI.dat", exampleParameters());
    const std::string bytes = readBytes("INI.DAT");
    // 3 bytes for the answer line, 7 each for 144, 146 and .95 with their blanks and CR LF, and 6
    // for .1 make 30.
    EXPECT_EQ(bytes.size(), 30u);
    EXPECT_EQ(bytes, exampleBytes);
    // The name arrives in capitals, and no temporary file stays behind.
    EXPECT_EQ(filesIn(folder.path()), std::set<std::string>{"INI.DAT"});
}

TEST(DataSetFormat, NumbersOfUpToSevenDigitsReadBackUnchanged) {
    TempDir folder;
    const std::vector<std::string> typed = {
        "144",          "144.3",    ".95",          "0.1",      "1234567",   "123.4567",
        "9999999",      ".1234567", ".0001234567",  "-5",       "-0.000123", "0",
        "7.654321E+12", "1E-30",    "3.402823E+38", "12345.67", "146.0001"};
    for (const std::string& text : typed) {
        SCOPED_TRACE("typed " + text);
        DesignParameters written = exampleParameters();
        // Goes through the same conversion as typed input, so the test compares the float made
        // from the text with the float read back from the file.
        written.lowerMHz = numberFromLine(text);
        // Sends the same digits through with the opposite sign. For "0" this is -0.0, which is
        // written without a sign and still compares equal to the 0 read back.
        written.upperMHz = -written.lowerMHz;
        written.spacingFactor = written.lowerMHz;
        writeDataSet("round.dat", written);
        DesignParameters read = untouchedParameters();
        readDataSet("round.dat", read);
        // Compares exactly, without a tolerance: with up to seven significant digits the written
        // text must lead back to the same float. The file's bytes are printed if it does not.
        EXPECT_EQ(read.lowerMHz, written.lowerMHz) << readBytes("ROUND.DAT");
        EXPECT_EQ(read.upperMHz, written.upperMHz) << readBytes("ROUND.DAT");
        EXPECT_EQ(read.spacingFactor, written.spacingFactor) << readBytes("ROUND.DAT");
        EXPECT_EQ(read.dualBand, "j");
    }
}

TEST(DataSetFormat, AnswerWithASeparatorIsQuotedSoTheNumbersKeepTheirPlaces) {
    TempDir folder;
    struct Case {
        std::string dualBand;
        // The expected bytes before the first CR LF, quotes included.
        std::string firstLine;
        std::string readBack;
    };
    const std::vector<Case> cases = {
        {"j", "j", "j"},
        {"x y ", "x y ", "x y "},
        {"", "", ""},
        {"a,b", "\"a,b\"", "a,b"},
        {"a\tb", "\"a\tb\"", "a\tb"},
        // Ctrl+Z typed as the answer: between quotes it is a character, not the end.
        {"j\x1A", "\"j\x1A\"", "j\x1A"},
        {" j", "\" j\"", " j"},
        // A quote cannot be quoted: what the plain form cannot hold is left out instead, so
        // the numbers still follow.
        {"a\"b\x1A\tc", "a\"bc", "a\"bc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("dualBand '" + c.dualBand + "'");
        DesignParameters written = exampleParameters();
        written.dualBand = c.dualBand;
        writeDataSet("q.dat", written);
        // exampleBytes without its "j" starts at the first CR LF, so this checks the answer's form
        // and that the four number lines follow unchanged.
        EXPECT_EQ(readBytes("Q.DAT"), c.firstLine + std::string(exampleBytes.substr(1)));
        DesignParameters read;
        readDataSet("q.dat", read);
        EXPECT_EQ(read.dualBand, c.readBack);
        // Unquoted, "a,b" would be two items: the answer would become "a" and "b" would be read as
        // lowerMHz, moving the later numbers one field on.
        EXPECT_EQ(read.lowerMHz, 144);
        EXPECT_EQ(read.spacingFactor, 0.1f);
    }
}

// Reading rules -------------------------------------------------------------------------------

struct ReadCase {
    const char* file;  // in the test data folder
    // The expected fields after the read. "untouched", 11, 22, 33 and 44 stand for fields the
    // reader did not get to.
    std::string dualBand;
    float lowerMHz;
    float upperMHz;
    float shorteningFactor;
    float spacingFactor;
    int failure;  // 0: read completely
};

// Holds no state of its own; it exists so that each ReadCase runs and is reported as a separate
// test.
class ReadingRules : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadingRules, SetEachFieldAsSoonAsItIsRead) {
    const ReadCase& c = GetParam();
    DesignParameters parameters = untouchedParameters();
    const std::string name = testData + "/" + c.file;
    // The failure is collected instead of ending the test, because the fields are checked after a
    // failed read too. For twolines.dat the answer and 144 are set, then the read fails and 22, 33
    // and 44 remain.
    EXPECT_EQ(failureCodeOf([&] { readDataSet(name, parameters); }), c.failure);
    EXPECT_EQ(parameters.dualBand, c.dualBand);
    EXPECT_EQ(parameters.lowerMHz, c.lowerMHz);
    EXPECT_EQ(parameters.upperMHz, c.upperMHz);
    EXPECT_EQ(parameters.shorteningFactor, c.shorteningFactor);
    EXPECT_EQ(parameters.spacingFactor, c.spacingFactor);
}

constexpr int pastEnd = failure_code::inputPastEnd;

// Items are assigned by position, not by line. In commanum.dat 1 and 5 count as two items, so 146
// ends up in shorteningFactor and .95 in spacingFactor, and the read still succeeds. A text where
// a number is due, as in abc.dat, gives 0 and no failure.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, ReadingRules,
    ::testing::Values(ReadCase{"twolines.dat", "j", 144, 22, 33, 44, pastEnd},
                      ReadCase{"upperj.dat", "J", 144, 146, 0.95f, 0.1f, 0},
                      ReadCase{"commanum.dat", "n", 1, 5, 146, 0.95f, 0},
                      ReadCase{"abc.dat", "n", 0, 146, 0.95f, 0.1f, 0},
                      ReadCase{"quoted.dat", "a,b", 144, 146, 0.95f, 0.1f, 0},
                      ReadCase{"oneline.dat", "j", 144, 146, 0.95f, 0.1f, 0},
                      ReadCase{"eofmark.dat", "n", 144, 22, 33, 44, pastEnd},
                      ReadCase{"traileof.dat", "n", 144, 146, 0.95f, 0.1f, 0},
                      // A text item runs to a comma or CR; LFs inside it are dropped, so it takes
                      // the whole file of LF-only lines.
                      ReadCase{"lfonly.dat", "j 144  146  .95  .1 ", 11, 22, 33, 44, pastEnd},
                      ReadCase{"lfnums.dat", "n", 144, 146, 0.95f, 0.1f, 0},
                      ReadCase{"cronly.dat", "n", 144, 146, 0.95f, 0.1f, 0},
                      ReadCase{"tabs.dat", "jx  ", 144, 146, 0.95f, 0.1f, 0},
                      // The LF is dropped; the blank after it still stands before the text.
                      ReadCase{"lfblank.dat", "j", 144, 146, 0.95f, 0.1f, 0},
                      ReadCase{"openquot.dat", "j\r\n 144 \r\n", 11, 22, 33, 44, pastEnd},
                      // A 0x1A between quotes is part of the text; without the closing quote
                      // it ends the data as anywhere else.
                      ReadCase{"quotedeof.dat", "j\x1A", 144, 146, 0.95f, 0.1f, 0},
                      ReadCase{"openeof.dat", "j", 11, 22, 33, 44, pastEnd},
                      ReadCase{"empty.dat", "untouched", 11, 22, 33, 44, pastEnd}),
    [](const ::testing::TestParamInfo<ReadCase>& info) {
        std::string name = info.param.file;
        // GoogleTest allows no dot in a test name, so "twolines.dat" becomes "twolines".
        return name.substr(0, name.find('.'));
    });

TEST(DataSetReading, HugeItemWithoutSeparatorIsCutAndTheRestSkipped) {
    TempDir folder;
    // 104857600 bytes, far more than an item may keep, so a reader that stored the whole item
    // would fail the size check below.
    constexpr off_t hugeBytes = 100 * 1024 * 1024;
    {
        // Sparse: the 100 MB of zero bytes cost no disk.
        const int file = ::open("HUGE.DAT", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(file, 0);
        const std::string tail = "\r\n 144 \r\n";
        // Writing at offset 0 and then at offset hugeBytes leaves a hole between them, which reads
        // as zero bytes.
        ASSERT_EQ(::pwrite(file, "x", 1, 0), 1);
        // The CR LF at the far end closes the huge item. 144 is then the second item, which the
        // reader finds only if it skips the excess instead of splitting it into more items.
        ASSERT_EQ(::pwrite(file, tail.data(), tail.size(), hugeBytes),
                  static_cast<ssize_t>(tail.size()));
        ::close(file);
    }
    DesignParameters parameters = untouchedParameters();
    // The file holds two items, so the read must end in a failure even though the cut itself is
    // not one.
    EXPECT_EQ(failureCodeOf([&] { readDataSet("huge.dat", parameters); }), pastEnd);
    // Fatal on a mismatch, because front() on an empty string is undefined.
    ASSERT_EQ(parameters.dualBand.size(), data_set_io::maxItemBytes);
    EXPECT_EQ(parameters.dualBand.front(), 'x');
    EXPECT_EQ(parameters.lowerMHz, 144);
    EXPECT_EQ(parameters.upperMHz, 22);
}

TEST(DataSetReading, IsWholeOnlyWhenStoringTheValuesLosesNothing) {
    const std::string five(exampleBytes);
    // Exactly as long as an item may be; one more character makes it a cut item, which is the
    // boundary the later rows probe.
    const std::string longest(data_set_io::maxItemBytes, '1');
    struct Case {
        const char* what;
        std::string bytes;
        // Five items were found.
        bool complete;
        // Writing the five values back would lose nothing of the bytes. A read can be complete and
        // not whole, as with notes below the last line; in this table no read is whole without
        // being complete.
        bool whole;
    };
    // The rows cut pieces out of the 30 example bytes: substr(1) drops the "j", substr(8) starts
    // at the CR after " 144 " (3 bytes of the first line and 5 of the number), and size() - 2
    // takes off the final CR LF.
    const std::vector<Case> cases = {
        {"as the writer writes it", five, true, true},
        {"empty lines after it", five + "\r\n\r\n\n", true, true},
        {"a last line of blanks and TABs", five + " \t ", true, true},
        {"end-of-file marks", five + "\x1A\x1A", true, true},
        {"the last line without its line end", five.substr(0, five.size() - 2), true, true},
        {"on one line, a comma after the last value", "j,144,146,.95,.1,\r\n", true, true},
        {"notes below the five lines", five + "My notes: built 2019\r\n", true, false},
        {"a sixth value on the fifth line", "j\r\n 144 \r\n 146 \r\n .95 \r\n .1 .2\r\n", true,
         false},
        {"text after an end-of-file mark", five + "\x1A" + "notes", true, false},
        {"a zero byte after it", five + "\r\n" + '\0', true, false},
        {"an empty quoted text after it", five + "\"\"", true, false},
        {"an answer as long as the reader keeps", std::string(longest) + five.substr(1), true,
         true},
        {"an answer cut to what the reader keeps", longest + "j" + five.substr(1), true, false},
        {"a number cut to what the reader keeps", "j\r\n" + longest + "1" + five.substr(8), true,
         false},
        {"too few items", "j\r\n 144 \r\n", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DesignParameters parameters;
        // Works on bytes in memory, so this test needs no folder and no file.
        const data_set_io::DataSetRead read = data_set_io::readDataSetBytes(c.bytes, parameters);
        EXPECT_EQ(read.complete, c.complete);
        EXPECT_EQ(read.whole, c.whole);
    }
}

TEST(DataSetReading, FailuresOfOpening) {
    TempDir folder;
    // Created in capitals because the reader looks for "sub.dat" under the name SUB.DAT.
    fs::create_directory("SUB.DAT");
    ::mkfifo("PIPE.DAT", 0644);
    struct Case {
        std::string name;
        int failure;
    };
    // The s suffix keeps the zero byte inside the name; as a plain C string the name would end
    // after "a". The name of 300 letters is longer than the 255 bytes a Linux file name may have.
    const std::vector<Case> cases = {
        {"missing.dat", failure_code::fileNotFound},
        {"nofolder/ini.dat", failure_code::pathNotFound},
        {"sub.dat", failure_code::pathFileAccessError},
        {"pipe.dat", failure_code::pathFileAccessError},  // and does not wait for a writer
        {"", failure_code::badFileName},
        {"*.dat", failure_code::badFileName},
        {"te?t.dat", failure_code::badFileName},
        {"a\0b.dat"s, failure_code::badFileName},
        {std::string(300, 'a') + ".dat", failure_code::badFileName},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("name '" + c.name + "'");
        DesignParameters parameters = untouchedParameters();
        EXPECT_EQ(failureCodeOf([&] { readDataSet(c.name, parameters); }), c.failure);
        // Opening fails before the first item, so not even the answer may change.
        EXPECT_EQ(parameters.dualBand, "untouched");
    }
}

// Names ---------------------------------------------------------------------------------------

TEST(DataSetNames, FileNameAndDiskName) {
    struct Case {
        std::string entered;
        // What the entered name becomes: ".dat" is added even after another ending, and an empty
        // entry gives the default name.
        std::string dataSetName;
        // What the data set name becomes on disk: the last part in capitals, the folders before it
        // unchanged. The single byte 0x81 turns into C3 BC, the UTF-8 form of ü.
        std::string diskName;
    };
    const std::vector<Case> cases = {
        {"", "INI.dat", "INI.DAT"},
        {"test", "test.dat", "TEST.DAT"},
        {"test.txt", "test.txt.dat", "TEST.TXT.DAT"},
        {"Mixed_9-x", "Mixed_9-x.dat", "MIXED_9-X.DAT"},
        {"data/ini", "data/ini.dat", "data/INI.DAT"},
        {"../up/down/ab", "../up/down/ab.dat", "../up/down/AB.DAT"},
        {"m\x81ll", "m\x81ll.dat", "M\xC3\xBCLL.DAT"},  // only a-z: ü stays small
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("entered '" + c.entered + "'");
        EXPECT_EQ(data_set_io::dataSetNameFor(c.entered), c.dataSetName);
        // Starts from the expected name, not from the result of the line before, so a mistake in
        // the first step does not hide or cause one in the second.
        EXPECT_EQ(data_set_io::diskNameFor(c.dataSetName), c.diskName);
    }
}

TEST(DataSetNames, PathKeepsItsFoldersAsTyped) {
    TempDir folder;
    fs::create_directory("data");
    writeDataSet("data/ini.dat", exampleParameters());
    EXPECT_EQ(readBytes("data/INI.DAT"), exampleBytes);
    // Capitalising the whole path instead of its last part would have looked for this folder.
    EXPECT_FALSE(fs::exists("DATA"));
    DesignParameters read;
    readDataSet("data/ini.dat", read);
    EXPECT_EQ(read.upperMHz, 146);
}

TEST(DataSetNames, StoreRebuildsTheNameFromTheEnteredOne) {
    TempDir folder;
    struct Case {
        std::string entered;
        std::string dataSetName;
        std::string diskName;
    };
    for (const Case& c :
         std::vector<Case>{{"", "INI.dat", "INI.DAT"}, {"test", "test.dat", "TEST.DAT"}}) {
        SCOPED_TRACE("entered '" + c.entered + "'");
        DesignParameters parameters = exampleParameters();
        parameters.enteredName = c.entered;
        // A stale name that must not be used: the store derives the name from enteredName again
        // and puts it into the parameters.
        parameters.dataSetName = "other.dat";
        storeCurrentDataSet(parameters);
        EXPECT_EQ(parameters.dataSetName, c.dataSetName);
        EXPECT_EQ(readBytes(c.diskName), exampleBytes);
    }
    // The stale name must not have reached the disk under either entry.
    EXPECT_FALSE(fs::exists("OTHER.DAT"));
}

// Writing -------------------------------------------------------------------------------------

TEST(DataSetWriting, ReplacesAnExistingFileAndKeepsItsPermissions) {
    TempDir folder;
    // Longer than the 30 new bytes, so a remainder of the old text would show if the content were
    // overwritten without being cut.
    writeBytes("INI.DAT", "old contents that are longer than the new ones\r\n");
    ::chmod("INI.DAT", 0640);
    writeDataSet("ini.dat", exampleParameters());
    EXPECT_EQ(readBytes("INI.DAT"), exampleBytes);
    // The new content must take over the old file's mode, here 0640.
    EXPECT_EQ(fs::status("INI.DAT").permissions(), fs::perms(0640));
    // Never read, so its old content is kept beside it.
    EXPECT_EQ(filesIn(folder.path()), (std::set<std::string>{"INI.BAK", "INI.DAT"}));
}

TEST(DataSetWriting, ThroughALinkReplacesTheFileItNames) {
    TempDir folder;
    fs::create_directory("store");
    writeBytes("store/REAL.DAT", "old\r\n");
    fs::create_symlink("store/REAL.DAT", "INI.DAT");
    writeDataSet("INI.dat", exampleParameters());
    // Renaming a new file over the link itself would turn INI.DAT into a plain file and leave
    // REAL.DAT with its old content.
    EXPECT_TRUE(fs::is_symlink("INI.DAT"));
    EXPECT_EQ(readBytes("store/REAL.DAT"), exampleBytes);
}

TEST(DataSetWriting, WriteProtectedDataSetReadsButRefusesWriting) {
    TempDir folder;
    writeBytes("INI.DAT", exampleBytes);
    ::chmod("INI.DAT", 0444);
    DesignParameters read;
    readDataSet("INI.dat", read);
    EXPECT_EQ(read.lowerMHz, 144);

    DesignParameters changed = exampleParameters();
    // Makes the refused content differ from the file, so a write that slipped through would show
    // in the byte comparison.
    changed.lowerMHz = 50;
    // Replacing a file by renaming needs write permission for the folder, not for the file, so the
    // file's own protection has to be respected separately.
    EXPECT_EQ(failureCodeOf([&] { writeDataSet("INI.dat", changed); }),
              failure_code::permissionDenied);
    EXPECT_EQ(readBytes("INI.DAT"), exampleBytes);
    // A refused write leaves neither a backup nor a temporary file.
    EXPECT_EQ(filesIn(folder.path()), std::set<std::string>{"INI.DAT"});
}

TEST(DataSetWriting, FailuresOfThePlace) {
    TempDir folder;
    fs::create_directory("SUB.DAT");
    // Loses its write permission after INI.DAT is inside and gets it back at the end of the test,
    // so that its content can be removed with the folder.
    fs::create_directory("locked");
    writeBytes("locked/INI.DAT", exampleBytes);
    ::chmod("locked", 0555);
    writeBytes("plain", "a file, not a folder");
    struct Case {
        std::string name;
        int failure;
    };
    // "plain" exists but is a file, so a path through it counts as a missing folder. In the locked
    // folder both replacing an old file and creating a new one are refused.
    const std::vector<Case> cases = {
        {"nofolder/ini.dat", failure_code::pathNotFound},
        {"plain/ini.dat", failure_code::pathNotFound},
        {"sub.dat", failure_code::pathFileAccessError},
        {"locked/ini.dat", failure_code::permissionDenied},
        {"locked/new.dat", failure_code::permissionDenied},
        {"", failure_code::badFileName},
        {"*.dat", failure_code::badFileName},
        {"what?.dat", failure_code::badFileName},
        {std::string(300, 'a') + ".dat", failure_code::badFileName},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("name '" + c.name + "'");
        EXPECT_EQ(failureCodeOf([&] { writeDataSet(c.name, exampleParameters()); }), c.failure);
    }
    EXPECT_EQ(readBytes("locked/INI.DAT"), exampleBytes);
    EXPECT_EQ(filesIn("locked"), std::set<std::string>{"INI.DAT"});
    // Checked after the whole table: no row may have created anything, in this folder or in the
    // locked one.
    EXPECT_EQ(filesIn(folder.path()), (std::set<std::string>{"SUB.DAT", "locked", "plain"}));
    ::chmod("locked", 0755);
}

/// Lets the first `goodBytes` through, then fails the write or the flush with `error`.
class FailingOutput : public data_set_io::FileOutput {
  public:
    // A writeError of 0 means that writes succeed and goodBytes does not matter; a syncError of 0
    // means that the flush succeeds.
    FailingOutput(std::size_t goodBytes, int writeError, int syncError = 0)
        : goodBytes_(goodBytes), writeError_(writeError), syncError_(syncError) {}

    long write(int fileDescriptor, const char* bytes, std::size_t count) override {
        // Reports an error as the system call does, with -1 and errno, so the writer's own mapping
        // to failure codes is tested.
        if (goodBytes_ == 0 && writeError_ != 0) {
            errno = writeError_;
            return -1;
        }
        // Cuts the write at the limit and reports the short count. With 12 good bytes and 30 to
        // write, the first call writes 12 and the next one fails.
        const std::size_t part = writeError_ != 0 ? std::min(count, goodBytes_) : count;
        // Subtracts no more than is left. With writeError 0 and goodBytes 0 a write of 30 bytes
        // would otherwise wrap the unsigned count round.
        goodBytes_ -= std::min(goodBytes_, part);
        return FileOutput::write(fileDescriptor, bytes, part);
    }

    int sync(int fileDescriptor) override {
        // Fails after the bytes were written, the moment when a writer that ignored the flush
        // result would already put the new file in place.
        if (syncError_ != 0) {
            errno = syncError_;
            return -1;
        }
        return FileOutput::sync(fileDescriptor);
    }

  private:
    // What may still be written before writeError_ strikes; it falls with each successful call.
    std::size_t goodBytes_;
    int writeError_;
    int syncError_;
};

TEST(DataSetWriting, FaultPartWayLeavesTheOldFileAndNoTemporaryFile) {
    struct Case {
        const char* what;
        std::size_t goodBytes;
        int writeError;
        int syncError;
        int failure;
    };
    // The same errno values are tried at writing and at flushing where the result matters: a full
    // disk or quota gives diskFull in both places, an I/O error pathFileAccessError.
    const std::vector<Case> cases = {
        {"disk full at once", 0, ENOSPC, 0, failure_code::diskFull},
        {"disk full part-way", 12, ENOSPC, 0, failure_code::diskFull},
        {"quota part-way", 3, EDQUOT, 0, failure_code::diskFull},
        {"I/O error part-way", 20, EIO, 0, failure_code::pathFileAccessError},
        {"flush fails", 0, 0, EIO, failure_code::pathFileAccessError},
        {"flush finds the disk full", 0, 0, ENOSPC, failure_code::diskFull},
    };
    // A valid data set, but different from exampleBytes, so old and new content cannot be
    // confused.
    const std::string oldBytes = "n\r\n 50 \r\n 54 \r\n .9 \r\n .15 \r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Made anew in each round, so files left by one case cannot affect the next.
        TempDir folder;
        writeBytes("INI.DAT", oldBytes);
        FailingOutput output(c.goodBytes, c.writeError, c.syncError);
        // replaceFile takes the disk name and the finished bytes directly, which lets the test
        // pass in its own output.
        EXPECT_EQ(failureCodeOf([&] { data_set_io::replaceFile("INI.DAT", exampleBytes, output); }),
                  c.failure);
        EXPECT_EQ(readBytes("INI.DAT"), oldBytes);
        // The old content was never read, so a successful store would have kept a backup; a failed
        // one must leave no INI.BAK either.
        EXPECT_EQ(filesIn(folder.path()), std::set<std::string>{"INI.DAT"});
    }
}

TEST(DataSetWriting, ShortAndInterruptedWritesStillWriteEverything) {
    TempDir folder;
    // One byte a call, after an interruption: the writer keeps going.
    class Trickle : public data_set_io::FileOutput {
      public:
        long write(int fileDescriptor, const char* bytes, std::size_t count) override {
            // The first call writes nothing and fails with EINTR, which a writer has to answer by
            // trying again, not by giving up.
            if (!interrupted_) {
                interrupted_ = true;
                errno = EINTR;
                return -1;
            }
            // One byte a call: the 30 bytes need 30 successful calls after the interrupted one,
            // and the writer must move on by the returned count, not by the count it asked for.
            return FileOutput::write(fileDescriptor, bytes, std::min<std::size_t>(count, 1));
        }

      private:
        bool interrupted_ = false;
    } output;
    data_set_io::replaceFile("INI.DAT", exampleBytes, output);
    EXPECT_EQ(readBytes("INI.DAT"), exampleBytes);
}

/// A small file system of its own, where mounting is allowed (as root); skipped otherwise.
class SmallFileSystem : public ::testing::Test {
  protected:
    void SetUp() override {
        // folder_ is built before SetUp runs, so "mnt" is created inside the temporary folder.
        fs::create_directory("mnt");
        if (::mount("tmpfs", "mnt", "tmpfs", 0, "size=16k") != 0) {
            // Returns from SetUp and keeps the test body from running. TearDown still runs, with
            // mounted_ false.
            GTEST_SKIP() << "cannot mount a small tmpfs here: " << std::strerror(errno);
        }
        mounted_ = true;
    }
    void TearDown() override {
        // Without the check, a skipped test would try to unmount something it never mounted.
        if (mounted_) {
            ::umount("mnt");
        }
    }

    // Destroyed after TearDown, so the file system is unmounted before the folder is deleted.
    TempDir folder_;
    bool mounted_ = false;
};

TEST_F(SmallFileSystem, FullDiskLeavesTheOldFile) {
    const std::string oldBytes = "n\r\n 50 \r\n 54 \r\n .9 \r\n .15 \r\n";
    // Must be written before the filler takes the remaining space. With pages of 4096 bytes the
    // 16k hold four, and this file uses one.
    writeBytes("mnt/INI.DAT", oldBytes);
    {
        // Fill every free block.
        const int filler = ::open("mnt/filler", O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(filler, 0);
        const std::string block(4096, 'f');
        // Whole blocks first; the loop ends when a write fails because nothing is free.
        while (::write(filler, block.data(), block.size()) > 0) {
        }
        // Then single bytes, for any space too small for a whole block.
        while (::write(filler, "f", 1) > 0) {
        }
        ::close(filler);
    }
    // The new content needs space while the old file is still there, so the store fails before it
    // can touch INI.DAT.
    EXPECT_EQ(failureCodeOf([] { writeDataSet("mnt/ini.dat", exampleParameters()); }),
              failure_code::diskFull);
    EXPECT_EQ(readBytes("mnt/INI.DAT"), oldBytes);
    EXPECT_EQ(filesIn("mnt"), (std::set<std::string>{"INI.DAT", "filler"}));
}

TEST_F(SmallFileSystem, ReadOnlyMountRefusesWriting) {
    // Written while the mount still allows it; the remount changes the mount's flags and keeps its
    // files.
    writeBytes("mnt/INI.DAT", exampleBytes);
    ASSERT_EQ(::mount("tmpfs", "mnt", "tmpfs", MS_REMOUNT | MS_RDONLY, "size=16k"), 0)
        << std::strerror(errno);
    DesignParameters read;
    // Reading must not need write access anywhere, not even to the folder.
    readDataSet("mnt/INI.dat", read);
    EXPECT_EQ(read.shorteningFactor, 0.95f);
    EXPECT_EQ(failureCodeOf([] { writeDataSet("mnt/INI.dat", DesignParameters{}); }),
              failure_code::permissionDenied);
    EXPECT_EQ(readBytes("mnt/INI.DAT"), exampleBytes);
}

// Backups -------------------------------------------------------------------------------------

constexpr std::string_view otherBytes = "n\r\n 430 \r\n 440 \r\n .9 \r\n .15 \r\n";

// One value differs from the example, so the result of a second store can be told from that of the
// first.
DesignParameters changedParameters() {
    DesignParameters parameters = exampleParameters();
    parameters.lowerMHz = 50;
    return parameters;
}

TEST(DataSetBackup, ContentThisRunDidNotReadIsKeptBeforeTheFirstReplace) {
    struct Case {
        const char* what;
        std::string oldBytes;
        bool readFirst;
        std::set<std::string> files;  // after two writes
    };
    const std::vector<Case> cases = {
        {"read whole: rewritten without a backup", std::string(otherBytes), true, {"INI.DAT"}},
        {"never read", std::string(otherBytes), false, {"INI.BAK", "INI.DAT"}},
        {"read ran short (62)", "n\r\n 430 \r\n", true, {"INI.BAK", "INI.DAT"}},
        {"read found a text, not a data set", "just some notes\r\n", true, {"INI.BAK", "INI.DAT"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir folder;
        writeBytes("INI.DAT", c.oldBytes);
        ::chmod("INI.DAT", 0200);  // write-only: a backup needs no reading
        if (c.readFirst) {
            DesignParameters read;
            // The failure code is dropped because two rows are meant to run short; what counts is
            // that the run has tried to read the file.
            failureCodeOf([&] { readDataSet("INI.dat", read); });
        }
        writeDataSet("INI.dat", exampleParameters());
        // The second store replaces what this run wrote: the backup keeps the old content.
        writeDataSet("INI.dat", changedParameters());
        EXPECT_EQ(readBytes("INI.DAT"), dataSetBytes(changedParameters()));
        // The second write adds no file: it replaces content this run wrote itself, which needs no
        // backup.
        EXPECT_EQ(filesIn(folder.path()), c.files);
        if (c.files.count("INI.BAK") != 0) {
            // Holds the content from before the first store. A backup made again at the second
            // store would hold exampleBytes here.
            EXPECT_EQ(readBytes("INI.BAK"), c.oldBytes);
            EXPECT_EQ(fs::status("INI.BAK").permissions(), fs::perms(0200));
        }
    }
}

TEST(DataSetBackup, AFileWithMoreThanTheFiveValuesIsKeptBeforeTheFirstReplace) {
    // Each fixture as INI.DAT, read and then stored: a backup exactly where storing the values
    // read drops something of the file.
    struct Case {
        // In capitals, because readBytes opens the name as written and does not map it as
        // readDataSet does.
        const char* file;
        bool backup;
    };
    const std::vector<Case> cases = {
        {"NOTES.DAT", true},      // notes below the five lines
        {"TABS.DAT", true},       // a sixth line
        {"BLANKEND.DAT", false},  // an empty line, a line of blanks and a TAB, an end-of-file mark
        {"TRAILEOF.DAT", false},  // two end-of-file marks
        {"CRONLY.DAT", false},   {"LFNUMS.DAT", false},    {"ONELINE.DAT", false},
        {"QUOTED.DAT", false},   {"QUOTEDEOF.DAT", false}, {"UPPERJ.DAT", false},
        {"LFBLANK.DAT", false},  {"COMMANUM.DAT", false},  {"TWOLINES.DAT", true},  // runs short
        {"EOFMARK.DAT", true},  // the data ends after two items
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TempDir folder;
        const std::string oldBytes = readBytes(testData + "/" + c.file);
        // Works on a copy, so the fixture itself is never rewritten.
        writeBytes("INI.DAT", oldBytes);
        DesignParameters read;
        // TWOLINES.DAT and EOFMARK.DAT fail here by design, so the code is not checked; the store
        // that follows has to remember how the read went.
        failureCodeOf([&] { readDataSet("INI.dat", read); });
        writeDataSet("INI.dat", exampleParameters());
        EXPECT_EQ(readBytes("INI.DAT"), exampleBytes);
        if (c.backup) {
            EXPECT_EQ(readBytes("INI.BAK"), oldBytes);
            // Checks the whole folder, so a backup under another name or a leftover temporary file
            // shows too.
            EXPECT_EQ(filesIn(folder.path()), (std::set<std::string>{"INI.BAK", "INI.DAT"}));
        } else {
            EXPECT_EQ(filesIn(folder.path()), std::set<std::string>{"INI.DAT"});
        }
    }
}

TEST(DataSetBackup, LiesBesideTheNameTypedNotBesideTheFileALinkNames) {
    TempDir folder;
    fs::create_directory("sets");
    writeBytes("roof.txt", otherBytes);
    // Occupies the name a backup would take if it were placed beside the link's target.
    writeBytes("roof.BAK", "the user's own file\r\n");
    // A relative target is resolved from the folder of the link, so "../roof.txt" leads out of
    // "sets" to the file above.
    fs::create_symlink("../roof.txt", "sets/INI.DAT");
    // roof.txt was not read in this run, so this store has to keep its content first.
    writeDataSet("sets/ini.dat", exampleParameters());
    EXPECT_TRUE(fs::is_symlink("sets/INI.DAT"));
    EXPECT_EQ(readBytes("roof.txt"), exampleBytes);
    // The old content of roof.txt, under the name typed and in that name's folder.
    EXPECT_EQ(readBytes("sets/INI.BAK"), otherBytes);
    EXPECT_EQ(readBytes("roof.BAK"), "the user's own file\r\n");
    EXPECT_EQ(filesIn("sets"), (std::set<std::string>{"INI.BAK", "INI.DAT"}));
    EXPECT_EQ(filesIn(folder.path()), (std::set<std::string>{"roof.BAK", "roof.txt", "sets"}));
}

using backups::NoLinks;

TEST(DataSetBackup, ReplacesOnlyAnEarlierBackupOfTheSameDataSetMadeInThePlace) {
    std::vector<backups::Case> cases = backups::everySystemsCases(std::string(exampleBytes));
    // INI.BAK is taken by something that is not an earlier backup of this data set, so these rows
    // expect the next name, INI.BA1. In the last row INI.BA1 already holds an earlier backup,
    // which may be replaced.
    const std::vector<backups::Case> linuxCases = {
        {"a file of the user's, no second names",
         [](auto&) { writeBytes("INI.BAK", backups::userBytes); }, true, "INI.BA1"},
        {"a link to a file of the user's",
         [](auto&) {
             writeBytes("notes.txt", backups::userBytes);
             // Writing through this link would overwrite notes.txt, so a link in the backup's
             // place counts as the user's own.
             fs::create_symlink("notes.txt", "INI.BAK");
         },
         false, "INI.BA1"},
        {"a file of the user's and an earlier backup beside it",
         [](auto& output) {
             writeBytes("INI.BAK", backups::userBytes);
             // Makes the earlier backup with a real store, so it is marked the way the code under
             // test marks its own.
             backups::storeOverUnreadContent("INI.DAT", exampleBytes, output);  // as INI.BA1
         },
         false, "INI.BA1"},
    };
    cases.insert(cases.end(), linuxCases.begin(), linuxCases.end());
    for (const auto& c : cases) {
        backups::checkCase(c, exampleBytes, false);
    }
}

TEST(DataSetBackup, WithoutHardLinksTheOldBytesAreCopied) {
    TempDir folder;
    writeBytes("INI.DAT", otherBytes);
    ::chmod("INI.DAT", 0640);
    NoLinks output;
    data_set_io::replaceFile("INI.DAT", exampleBytes, output);
    EXPECT_EQ(readBytes("INI.DAT"), exampleBytes);
    EXPECT_EQ(readBytes("INI.BAK"), otherBytes);
    // A second name shares the mode of the old file by nature; a copy is a new file and has to be
    // given 0640 explicitly.
    EXPECT_EQ(fs::status("INI.BAK").permissions(), fs::perms(0640));
    EXPECT_EQ(filesIn(folder.path()), (std::set<std::string>{"INI.BAK", "INI.DAT"}));
}

TEST(DataSetBackup, ABackupThatCannotBeMadeLeavesTheFileAlone) {
    /// Second names fail with `linkError`; the new data set is written, and then the disk is
    /// full.
    class BrokenBackup : public FailingOutput {
      public:
        // The limit is the exact size of the new data set: its 30 bytes go through, and the next
        // byte, which belongs to the copied backup, meets the full disk.
        explicit BrokenBackup(int linkError)
            : FailingOutput(exampleBytes.size(), ENOSPC), linkError_(linkError) {}
        // Replaces the system call completely, so no second name is ever made.
        int link(const char*, const char*) override {
            errno = linkError_;
            return -1;
        }

      private:
        int linkError_;
    };
    struct Case {
        const char* what;
        int linkError;
        bool typedFolderLocked;
        int failure;
    };
    // EPERM is what Linux reports where hard links are not supported, so it leads to a copy, which
    // then runs out of space. EIO is a real error and ends the store at once. In the locked folder
    // permissionDenied is expected although link would report EIO.
    const std::vector<Case> cases = {
        {"the second name fails", EIO, false, failure_code::pathFileAccessError},
        {"the copy finds the disk full", EPERM, false, failure_code::diskFull},
        {"the folder of the name typed is write-protected", EIO, true,
         failure_code::permissionDenied},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir folder;
        fs::create_directory("typed");
        fs::create_directory("store");
        writeBytes("store/REAL.DAT", otherBytes);
        // Splits the two places: the backup belongs in "typed", the new content in "store", so
        // leftovers can be looked for in each.
        fs::create_symlink("../store/REAL.DAT", "typed/INI.DAT");
        if (c.typedFolderLocked) {
            ::chmod("typed", 0555);
        }
        BrokenBackup output(c.linkError);
        EXPECT_EQ(
            failureCodeOf([&] { data_set_io::replaceFile("typed/INI.DAT", exampleBytes, output); }),
            c.failure);
        // Without a backup the old content must not be replaced, although the new data set was
        // already written in full.
        EXPECT_EQ(readBytes("store/REAL.DAT"), otherBytes);
        EXPECT_EQ(filesIn("store"), std::set<std::string>{"REAL.DAT"});
        // No partly written copy may remain beside the link.
        EXPECT_EQ(filesIn("typed"), std::set<std::string>{"INI.DAT"});
        ::chmod("typed", 0755);
    }
}

// Names without regard to case ------------------------------------------------------------

TEST(DataSetCase, AFileOfAnotherCaseIsReadAndRewrittenInPlace) {
    TempDir folder;
    fs::create_directory("data");
    writeBytes("ini.dat", exampleBytes);
    writeBytes("data/Test.Dat", otherBytes);
    writeBytes("data/tEST.dat", "n\r\n");  // after "Test.Dat" in byte order

    DesignParameters read = untouchedParameters();
    // INI.DAT does not exist here, so the search without regard to case has to find ini.dat.
    readDataSet("INI.dat", read);
    EXPECT_EQ(read.lowerMHz, 144);
    writeDataSet("INI.dat", changedParameters());
    // Rewritten under the name it already had; creating INI.DAT beside it would leave two data
    // sets that differ only in case.
    EXPECT_EQ(readBytes("ini.dat"), dataSetBytes(changedParameters()));

    readDataSet("data/test.dat", read);
    // 430 comes from Test.Dat. Choosing tEST.dat would have failed, since it holds a single item.
    EXPECT_EQ(read.lowerMHz, 430);
    writeDataSet("data/test.dat", exampleParameters());
    EXPECT_EQ(readBytes("data/Test.Dat"), exampleBytes);
    EXPECT_EQ(readBytes("data/tEST.dat"), "n\r\n");

    // The folder keeps its case, and a new data set is created in capitals.
    EXPECT_EQ(failureCodeOf([&] { readDataSet("DATA/test.dat", read); }),
              failure_code::pathNotFound);
    writeDataSet("new.dat", exampleParameters());
    // No backups in either folder: both rewritten files had been read whole before.
    EXPECT_EQ(filesIn(folder.path()), (std::set<std::string>{"NEW.DAT", "data", "ini.dat"}));
    EXPECT_EQ(filesIn("data"), (std::set<std::string>{"Test.Dat", "tEST.dat"}));
}

TEST(DataSetCase, TheCapitalisedNameComesFirst) {
    TempDir folder;
    writeBytes("INI.DAT", exampleBytes);
    writeBytes("ini.dat", otherBytes);
    EXPECT_EQ(data_set_io::existingDiskName("INI.DAT"), "INI.DAT");
    // No file has exactly this name, so the first match in byte order wins, and capitals sort
    // before small letters.
    EXPECT_EQ(data_set_io::existingDiskName("Ini.DAT"), "INI.DAT");
    // Without a match the name comes back unchanged, which is how a new data set gets its
    // capitals.
    EXPECT_EQ(data_set_io::existingDiskName("MISSING.DAT"), "MISSING.DAT");
    // A missing folder is no failure at this point; it shows when the file is opened.
    EXPECT_EQ(data_set_io::existingDiskName("nofolder/INI.DAT"), "nofolder/INI.DAT");
}

// Causes ----------------------------------------------------------------------------------

TEST(DataSetFailures, CarryTheirCauseInWords) {
    TempDir folder;
    fs::create_directory("SUB.DAT");
    writeBytes("SHORT.DAT", "j\r\n");
    struct Case {
        // A callable for each row, since reads and writes are mixed. The rows capture parameters
        // by reference, so it is declared before them.
        std::function<void()> action;
        int failure;
        // The text names the file as it is called on disk; an unusable name is quoted as it was
        // typed, because it has no disk name.
        std::string cause;
    };
    DesignParameters parameters;
    const std::vector<Case> cases = {
        {[&] { readDataSet("missing.dat", parameters); }, failure_code::fileNotFound,
         "MISSING.DAT does not exist"},
        {[&] { readDataSet("short.dat", parameters); }, failure_code::inputPastEnd,
         "SHORT.DAT holds fewer than five items"},
        {[&] { readDataSet("sub.dat", parameters); }, failure_code::pathFileAccessError,
         "SUB.DAT is a directory"},
        {[&] { writeDataSet("sub.dat", parameters); }, failure_code::pathFileAccessError,
         "SUB.DAT is a directory"},
        {[&] { writeDataSet("no/x.dat", parameters); }, failure_code::pathNotFound,
         "the folder of no/X.DAT does not exist"},
        {[&] { writeDataSet("a*.dat", parameters); }, failure_code::badFileName,
         "\"a*.dat\" is not a usable file name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cause);
        // failureCodeOf would keep the code alone, and the cause has to be compared too.
        try {
            c.action();
            // Reached when the action returns normally, which would otherwise pass unnoticed; it
            // records a failure and the loop goes on with the next case.
            ADD_FAILURE() << "no failure";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.code, c.failure);
            EXPECT_EQ(failure.cause, c.cause);
        }
    }
}

}  // namespace
}  // namespace lpda::testing
