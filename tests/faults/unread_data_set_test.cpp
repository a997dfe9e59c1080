// A data set that exists but does not load, or holds more than its five values, is never
// overwritten without a trace: the first store keeps its old content as INI.BAK beside the
// name typed, never over a file of the user's; later stores replace only what this run wrote.
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "tests/app/program_fixture.h"

namespace lpda::testing {
namespace {

std::set<std::string> filesIn(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

struct UnreadCase {
    const char* what;
    std::string bytes;
    mode_t mode;
};

TEST(UnreadDataSet, ADataSetNotReadWholeIsKeptAsBakBeforeTheFirstStore) {
    const std::vector<UnreadCase> cases = {
        // Write-only: unreadable for a user (70); root reads it, and it runs short (62).
        {"write-only 430-440 MHz set", "n\r\n 430 \r\n 440 \r\n", 0200},
        {"notes, not a data set", "Antenna notes\r\nfor the roof\r\n", 0644},
        // Loads, but storing the five values alone would drop the notes.
        {"notes below the five values", "n\r\n144\r\n146\r\n.95\r\n.18\r\nMy notes: built 2019\r\n",
         0644},
    };
    unsetenv("COMSPEC");
    for (const UnreadCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir folder;
        HeadlessDevice device;
        Console console(device, Console::Options{.programDirectory = LPDA_BIN_DIR});
        DesignParameters parameters;
        DesignResult result;
        std::ofstream(folder.path() / "INI.DAT", std::ios::binary) << c.bytes;
        ::chmod((folder.path() / "INI.DAT").c_str(), c.mode);

        const auto typeLine = [&](std::string_view text) {
            device.type(text);
            device.typeEnter();
        };
        device.typeEnter();  // load INI.DAT: fails silently, or loads
        for (int pass = 0; pass < 2; ++pass) {
            typeLine("n");
            typeLine("144");
            typeLine("146");
            typeLine(pass == 0 ? "0.95" : "0.9");
            device.typeEnter();  // the guide value
            device.typeEnter();  // the result screen
            typeLine(pass == 0 ? "" : "x");
        }
        EXPECT_THROW(mainCycle(console, parameters, result), ProgramEnd);

        std::ifstream backup(folder.path() / "INI.BAK", std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(backup), {}), c.bytes);
        std::ifstream stored(folder.path() / "INI.DAT", std::ios::binary);
        // The second pass's values, over the first pass's: the backup still holds the old set.
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(stored), {}).substr(0, 23),
                  "n\r\n 144 \r\n 146 \r\n .9 \r\n");
        EXPECT_EQ(filesIn(folder.path()), (std::set<std::string>{"INI.BAK", "INI.DAT"}));
        EXPECT_EQ(ScreenReader(console).dump().find("Error"), std::string::npos);
    }
}

TEST(UnreadDataSet, ALinkedOneIsKeptBesideTheLinkAndNoFileOfTheUsersIsReplaced) {
    unsetenv("COMSPEC");
    TempDir folder;
    const std::filesystem::path sets = folder.path() / "sets";
    std::filesystem::create_directory(sets);
    const std::string roofBytes = "n\r\n 430 \r\n 440 \r\n .9 \r\n .15 \r\nRoof antenna notes\r\n";
    std::ofstream(folder.path() / "roof.txt", std::ios::binary) << roofBytes;
    std::ofstream(folder.path() / "roof.BAK", std::ios::binary) << "the user's own file\r\n";
    std::ofstream(sets / "INI.BAK", std::ios::binary) << "another file of the user's\r\n";
    std::filesystem::create_symlink("../roof.txt", sets / "INI.DAT");

    HeadlessDevice device;
    Console console(device, Console::Options{.programDirectory = LPDA_BIN_DIR});
    DesignParameters parameters;
    DesignResult result;
    const auto typeLine = [&](std::string_view text) {
        device.type(text);
        device.typeEnter();
    };
    typeLine("sets/ini");
    for (int field = 0; field < 5; ++field) {
        device.typeEnter();  // the values read, the guide value
    }
    device.typeEnter();  // the result screen
    typeLine("x");
    ::testing::internal::CaptureStderr();
    EXPECT_THROW(mainCycle(console, parameters, result), ProgramEnd);
    const std::string said = ::testing::internal::GetCapturedStderr();

    const auto bytesOf = [](const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    EXPECT_EQ(bytesOf(folder.path() / "roof.txt").substr(0, 10), "n\r\n 430 \r\n");
    EXPECT_EQ(bytesOf(sets / "INI.BA1"), roofBytes);
    EXPECT_EQ(bytesOf(sets / "INI.BAK"), "another file of the user's\r\n");
    EXPECT_EQ(bytesOf(folder.path() / "roof.BAK"), "the user's own file\r\n");
    EXPECT_EQ(filesIn(sets), (std::set<std::string>{"INI.BA1", "INI.BAK", "INI.DAT"}));
    EXPECT_EQ(filesIn(folder.path()), (std::set<std::string>{"roof.BAK", "roof.txt", "sets"}));
    EXPECT_NE(said.find("the old sets/INI.DAT is kept as sets/INI.BA1"), std::string::npos) << said;
}

}  // namespace
}  // namespace lpda::testing
