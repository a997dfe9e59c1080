// Whole runs on a disk that refuses the data set: read-only, out of blocks, out of file
// slots. The first refused store leads back to the form, the second ends the program with
// the fatal failure message; the data set file keeps its old bytes and no temporary file is
// left anywhere.
#include <unistd.h>

#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "tests/app/program_fixture.h"
#include "tests/faults/small_disk.h"

namespace lpda::testing {
namespace {

namespace fs = std::filesystem;

std::set<std::string> filesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

enum class DiskFault { readOnly, noFreeBlocks, noFreeFileSlots };

struct DiskFaultCase {
    const char* name;
    DiskFault fault;
    int failure;
    const char* cause;  // on standard error
};

void PrintTo(const DiskFaultCase& c, std::ostream* out) {
    *out << c.name;
}

bool apply(SmallDisk& disk, DiskFault fault) {
    switch (fault) {
        case DiskFault::readOnly:
            return disk.makeReadOnly();
        case DiskFault::noFreeBlocks:
            return disk.fillBlocks();
        case DiskFault::noFreeFileSlots:
            return disk.fillFileSlots();
    }
    return false;
}

std::string fatalMessage(int failure) {
    return "Error " + std::to_string(failure) + "  at pgm-ctr: 40 ";
}

const std::vector<DiskFaultCase> diskFaults = {
    {"ReadOnly", DiskFault::readOnly, failure_code::permissionDenied,
     "the folder of INI.DAT: Read-only file system"},
    {"NoFreeBlocks", DiskFault::noFreeBlocks, failure_code::diskFull,
     "INI.DAT: No space left on device"},
    {"NoFreeFileSlots", DiskFault::noFreeFileSlots, failure_code::diskFull,
     "INI.DAT: No space left on device"},
};

std::string caseName(const ::testing::TestParamInfo<DiskFaultCase>& info) {
    return info.param.name;
}

/// The program's working folder is the small disk.
class WorkingFolderOnSmallDisk : public ProgramTest,
                                 public ::testing::WithParamInterface<DiskFaultCase> {
  protected:
    void SetUp() override {
        if (!disk_.mount(folder_.path())) {
            GTEST_SKIP() << "the small disk " << disk_.whyNot();
        }
        // Back in, so that relative names reach the small disk, not the folder under it.
        ASSERT_EQ(::chdir(folder_.path().c_str()), 0);
    }

    SmallDisk disk_;
};

TEST_P(WorkingFolderOnSmallDisk, StoreFailsTwiceThenTheProgramEndsAndTheDataSetIsIntact) {
    writeFile("INI.DAT", sampleDataSet);
    ASSERT_TRUE(apply(disk_, GetParam().fault));
    const std::set<std::string> before = filesIn(folder_.path());

    device_.typeEnter();  // load INI.DAT
    for (int pass = 0; pass < 2; ++pass) {
        device_.typeEnter();
        device_.typeEnter();
        device_.typeEnter();
        answer("0.9");
        device_.typeEnter();
    }
    ::testing::internal::CaptureStderr();
    const auto end = run();
    const std::string errorOutput = ::testing::internal::GetCapturedStderr();

    ASSERT_TRUE(end) << "the program did not end; keys left: " << device_.scriptLeft();
    EXPECT_EQ(end->exitStatus, 1);
    EXPECT_EQ(device_.scriptLeft(), 0u) << "the first refusal did not lead back to the form";
    EXPECT_NE(screen().dump().find(fatalMessage(GetParam().failure)), std::string::npos)
        << screen().dump();
    const std::string cause = "error " + std::to_string(GetParam().failure) +
                              " at 40 (storing the data set): " + GetParam().cause;
    // The first refusal is said off the screen, which goes silently back to the form.
    const std::string told =
        cause + "; on to the input form with the values held; the next failure ends the program";
    EXPECT_EQ(errorOutput, "lpdacalc: " + told + "\n" + fatalMessage(GetParam().failure) +
                               "\nlpdacalc: " + cause + "\n");
    EXPECT_EQ(notices_, std::vector<std::string>{told});
    EXPECT_EQ(readFile("INI.DAT"), sampleDataSet);
    EXPECT_EQ(filesIn(folder_.path()), before);
    EXPECT_FLOAT_EQ(parameters_.shorteningFactor, 0.9f);  // the typed values are still held
}

INSTANTIATE_TEST_SUITE_P(Faults, WorkingFolderOnSmallDisk, ::testing::ValuesIn(diskFaults),
                         caseName);

/// The working folder is an ordinary one; the save dialog is given a name on the small disk.
class SaveTargetOnSmallDisk : public ProgramTest,
                              public ::testing::WithParamInterface<DiskFaultCase> {
  protected:
    void SetUp() override {
        fs::create_directory(folder_.path() / "small");
        if (!disk_.mount(folder_.path() / "small")) {
            GTEST_SKIP() << "the small disk " << disk_.whyNot();
        }
    }

    SmallDisk disk_;
};

TEST_P(SaveTargetOnSmallDisk, RefusedSaveKeepsTheLastPassAndLeavesNothingThere) {
    writeFile("INI.DAT", sampleDataSet);
    ASSERT_TRUE(apply(disk_, GetParam().fault));
    const std::set<std::string> before = filesIn(folder_.path() / "small");

    device_.typeEnter();  // load INI.DAT
    device_.typeEnter();
    device_.typeEnter();
    device_.typeEnter();
    answer("0.9");
    device_.typeEnter();
    device_.typeEnter();  // the result screen
    answer("d");
    answer("small/neu");  // refused: the trap takes it and the form comes again
    for (int i = 0; i < 5; ++i) {
        device_.typeEnter();
    }
    // The dialog's name stays the current one, so this store is refused too, and fatally.
    ::testing::internal::CaptureStderr();
    const auto end = run();
    ::testing::internal::GetCapturedStderr();

    ASSERT_TRUE(end) << "the program did not end; keys left: " << device_.scriptLeft();
    EXPECT_EQ(end->exitStatus, 1);
    EXPECT_EQ(parameters_.dataSetName, "small/neu.dat");
    EXPECT_NE(screen().dump().find(fatalMessage(GetParam().failure)), std::string::npos)
        << screen().dump();
    EXPECT_EQ(readFile("INI.DAT"), "n\r\n 144 \r\n 146 \r\n .9 \r\n .1805 \r\n");
    EXPECT_EQ(filesIn(folder_.path() / "small"), before);
    EXPECT_EQ(filesIn(folder_.path()), (std::set<std::string>{"INI.DAT", "small"}));
}

INSTANTIATE_TEST_SUITE_P(Faults, SaveTargetOnSmallDisk, ::testing::ValuesIn(diskFaults), caseName);

}  // namespace
}  // namespace lpda::testing
