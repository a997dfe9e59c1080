// The rules of the data set's backup as every system must keep them: which file beside
// INI.DAT is the program's own earlier backup (replaced) and which is not (left alone, the old
// INI.DAT kept under the next free name). The data set tests and the Windows tests under wine
// both run these, each with its system's own cases beside them.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "dataset/data_set_file_io.h"
#include "tests/support/temp_dir.h"

namespace lpda::testing::backups {

namespace fs = std::filesystem;

inline std::string readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

inline void writeBytes(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::set<std::string> filesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

/// A file system that gives no file a second name: the backup is a copy.
class NoLinks : public data_set_io::FileOutput {
  public:
    int link(const char*, const char*) override {
        errno = EPERM;
        return -1;
    }
};

/// Stores `newBytes` over content the writer never read, so that it makes a backup of
/// `diskName`.
inline void storeOverUnreadContent(const std::string& diskName, std::string_view newBytes,
                                   data_set_io::FileOutput& output) {
    writeBytes(diskName, "an earlier data set\r\n");
    data_set_io::replaceFile(diskName, std::string(newBytes), output);
}

struct Case {
    const char* what;
    std::function<void(data_set_io::FileOutput&)> before;  // what lies beside INI.DAT
    bool withoutLinks;                                     // the file system gives no second names
    const char* backup;                                    // where the old INI.DAT goes
};

inline const std::string userBytes = "the user's own file\r\n";

/// The cases of every system; `newBytes` is what the earlier stores write.
inline std::vector<Case> everySystemsCases(std::string newBytes) {
    const auto earlier = [newBytes](const std::string& name) {
        return [newBytes, name](data_set_io::FileOutput& output) {
            storeOverUnreadContent(name, newBytes, output);
        };
    };
    return {
        {"an earlier backup", earlier("INI.DAT"), false, "INI.BAK"},
        {"an earlier backup made as a copy", earlier("INI.DAT"), true, "INI.BAK"},
        {"a file of the user's", [](auto&) { writeBytes("INI.BAK", userBytes); }, false, "INI.BA1"},
        {"an earlier backup the user wrote into since",
         [earlier](auto& output) {
             earlier("INI.DAT")(output);
             // Another length: a time of change alone may not tell on a coarse clock.
             writeBytes("INI.BAK", "the user's notes in the backup\r\n");
         },
         false, "INI.BA1"},
        {"an earlier backup the user made read-only",
         [earlier](auto& output) {
             earlier("INI.DAT")(output);
             fs::permissions(
                 "INI.BAK",
                 fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                 fs::perm_options::remove);
         },
         false, "INI.BA1"},
        {"the backup of another data set, renamed",
         [earlier](auto& output) {
             earlier("OTHER.DAT")(output);
             fs::rename("OTHER.BAK", "INI.BAK");
         },
         false, "INI.BA1"},
        {"a backup of INI.DAT made in another folder, moved here",
         [earlier](auto& output) {
             fs::create_directory("elsewhere");
             earlier("elsewhere/INI.DAT")(output);
             fs::rename("elsewhere/INI.BAK", "INI.BAK");
         },
         false, "INI.BA1"},
        {"a folder", [](auto&) { fs::create_directory("INI.BAK"); }, false, "INI.BA1"},
        {"two files of the user's",
         [](auto&) {
             writeBytes("INI.BAK", userBytes);
             writeBytes("INI.BA1", userBytes);
         },
         false, "INI.BA2"},
    };
}

/// Stores `newBytes` over the writer's own INI.DAT once the case has laid out the folder, and
/// checks where the old content went, that the other files stayed as they were and what was
/// said; with `nothingElseNew`, that the folder gained nothing but the backup (a system that
/// keeps its marks elsewhere).
inline void checkCase(const Case& c, std::string_view newBytes, bool nothingElseNew) {
    SCOPED_TRACE(c.what);
    TempDir folder;
    NoLinks noLinks;
    data_set_io::FileOutput links;
    data_set_io::FileOutput& output = c.withoutLinks ? noLinks : links;
    ::testing::internal::CaptureStderr();
    c.before(output);
    ::testing::internal::GetCapturedStderr();
    std::map<std::string, std::string> kept;  // the files the backup must leave alone
    for (const std::string& name : filesIn(folder.path())) {
        if (name != c.backup && name != "INI.DAT" && fs::is_regular_file(name)) {
            kept[name] = readBytes(name);
        }
    }
    const std::set<std::string> before = filesIn(folder.path());

    // Over the writer's own INI.DAT in place: a length of its own makes it new content.
    const std::string oldBytes = "n\r\n 50 \r\n 54 \r\n .9 \r\n .15 \r\n";
    writeBytes("INI.DAT", oldBytes);
    ::testing::internal::CaptureStderr();
    data_set_io::replaceFile("INI.DAT", std::string(newBytes), output);
    const std::string said = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(readBytes("INI.DAT"), newBytes);
    EXPECT_EQ(readBytes(c.backup), oldBytes);
    for (const auto& [name, bytes] : kept) {
        EXPECT_EQ(readBytes(name), bytes) << name;
    }
    if (nothingElseNew) {
        std::set<std::string> expected = before;
        expected.insert(c.backup);
        expected.insert("INI.DAT");
        EXPECT_EQ(filesIn(folder.path()), expected);
    }
    if (std::string_view(c.backup) == "INI.BAK") {
        EXPECT_EQ(said, "");
    } else {
        EXPECT_EQ(said,
                  "lpdacalc: INI.BAK is not a backup of INI.DAT made here and stays as it is; "
                  "the old INI.DAT is kept as " +
                      std::string(c.backup) + "\n");
    }
    // So that the folder can go.
    std::error_code ignored;
    fs::permissions("INI.BAK", fs::perms::owner_write, fs::perm_options::add, ignored);
}

}  // namespace lpda::testing::backups
