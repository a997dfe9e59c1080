// readDataSet on arbitrary file contents. A file that exists can only run short (62); what is
// read survives being written and read again, and repeated stores do not drift.
#include <stdlib.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "console/failure.h"
#include "dataset/data_set_file.h"
#include "dataset/data_set_file_io.h"
#include "design/design_records.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

namespace fs = std::filesystem;
using lpda::fuzz::require;

/// A private folder for the file under test, removed when the fuzzer ends.
class ScratchFolder {
  public:
    ScratchFolder() {
        std::string pattern = (fs::temp_directory_path() / "lpda-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

const ScratchFolder& scratch() {
    static const ScratchFolder folder;
    return folder;
}

void writeBytes(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    require(static_cast<bool>(out), "the scratch file can be written", bytes);
}

/// The parameters read from `bytes`; nothing when the file ran short.
std::optional<lpda::DesignParameters> readBack(std::string_view bytes, std::string_view input) {
    // The folder part keeps its case; only the file name is capitalised on disk.
    writeBytes(scratch().path() / "FUZZ.DAT", bytes);
    lpda::DesignParameters parameters;
    try {
        lpda::readDataSet((scratch().path() / "fuzz.dat").string(), parameters);
    } catch (const lpda::Failure& failure) {
        require(failure.code == lpda::failure_code::inputPastEnd,
                "an existing file fails only by running short", input);
        return std::nullopt;
    }
    return parameters;
}

bool sameNumbers(const lpda::DesignParameters& a, const lpda::DesignParameters& b) {
    return a.lowerMHz == b.lowerMHz && a.upperMHz == b.upperMHz &&
           a.shorteningFactor == b.shorteningFactor && a.spacingFactor == b.spacingFactor;
}

/// Seven significant digits in the file: at most one part in a million away.
bool close(float written, float read) {
    return std::fabs(static_cast<double>(read) - written) <= 1e-6 * std::fabs(written);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::optional<lpda::DesignParameters> first = readBack(input, input);
    if (!first) {
        return 0;
    }
    for (const float value :
         {first->lowerMHz, first->upperMHz, first->shorteningFactor, first->spacingFactor}) {
        require(std::isfinite(value), "every number read is finite", input);
    }

    // What the program stores after a pass, read as the next start-up reads it.
    const std::optional<lpda::DesignParameters> second =
        readBack(lpda::data_set_io::dataSetBytes(*first), input);
    require(second.has_value(), "a written data set reads back whole", input);
    require(second->dualBand == first->dualBand, "the dual-band answer reads back unchanged",
            input);
    require(close(first->lowerMHz, second->lowerMHz) && close(first->upperMHz, second->upperMHz) &&
                close(first->shorteningFactor, second->shorteningFactor) &&
                close(first->spacingFactor, second->spacingFactor),
            "numbers read back within seven significant digits", input);

    const std::optional<lpda::DesignParameters> third =
        readBack(lpda::data_set_io::dataSetBytes(*second), input);
    require(
        third.has_value() && third->dualBand == second->dualBand && sameNumbers(*third, *second),
        "storing again changes nothing", input);
    return 0;
}
