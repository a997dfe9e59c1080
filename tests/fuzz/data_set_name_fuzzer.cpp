// Data set names: an entered name becomes the file name (".dat"), then the name on disk
// (a-z of the file-name part capitalised, UTF-8), then the file found without regard to
// case. Nothing crashes; a refused name is failure 64; the disk name reads back as the file
// name but for the capitals; the file found lies in the folder that was typed and differs
// from the disk name only in case.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

#include "console/cp437.h"
#include "console/failure.h"
#include "dataset/data_set_file_io.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

namespace fs = std::filesystem;
using lpda::fuzz::require;

/// A working folder with data sets in several spellings, entered for the whole run.
class DataFolder {
  public:
    DataFolder() {
        std::string pattern = (fs::temp_directory_path() / "lpda-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        path_ = pattern;
        fs::create_directory(path_ / "sub");
        for (const char* name :
             {"ini.dat", "Test.Dat", "TEST.dat", "sub/x.dat", "M\xC3\xBCLL.dat"}) {
            std::ofstream(path_ / name) << "j\r\n";
        }
        if (::chdir(path_.c_str()) != 0) {
            std::perror("chdir");
            std::abort();
        }
    }
    ~DataFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    DataFolder(const DataFolder&) = delete;
    DataFolder& operator=(const DataFolder&) = delete;

  private:
    fs::path path_;
};

char upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string upperCased(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        c = upper(c);
    }
    return result;
}

std::string_view folderPart(std::string_view name) {
    const std::size_t slash = name.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : name.substr(0, slash + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const DataFolder folder;
    // An entered name is at most a typed line.
    const std::string_view input(reinterpret_cast<const char*>(data),
                                 std::min<std::size_t>(size, 255));
    const std::string dataSetName = lpda::data_set_io::dataSetNameFor(input);
    require(dataSetName.size() == (input.empty() ? 3 : input.size()) + 4 &&
                dataSetName.ends_with(".dat"),
            "the file name is the entered name (or INI) and .dat", input);

    std::string diskName;
    try {
        diskName = lpda::data_set_io::diskNameFor(dataSetName);
    } catch (const lpda::Failure& failure) {
        require(failure.code == lpda::failure_code::badFileName, "a refused name is failure 64",
                input);
        return 0;
    }
    const std::string back = lpda::cp437FromUtf8(diskName);
    require(back.size() == dataSetName.size(), "the disk name has the file name's length", input);
    require(folderPart(back) == folderPart(dataSetName), "the folders stay as typed", input);
    require(back.substr(folderPart(back).size()) ==
                upperCased(std::string_view(dataSetName).substr(folderPart(dataSetName).size())),
            "the file-name part is capitalised, a-z only", input);

    // The search lists the folder that was typed; keep it to this one (and those below).
    if (back.front() == '/' || back.find("..") != std::string::npos) {
        return 0;
    }
    const std::string found = lpda::data_set_io::existingDiskName(diskName);
    if (found != diskName) {
        require(fs::exists(fs::symlink_status(found)), "the file found exists", input);
        require(folderPart(found) == folderPart(diskName), "the file found is in the typed folder",
                input);
        require(upperCased(found) == upperCased(diskName),
                "the file found differs from the disk name only in case", input);
    }
    return 0;
}
