// The data set reader on arbitrary bytes, in memory: bytes can only run short (62), every
// number read is finite, and the answer read survives being written and read again, from a
// file that reads whole. Fed in pieces, as the file reader feeds it, the bytes read the same,
// whole or not alike.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "dataset/data_set_file_io.h"
#include "design/design_records.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

using lpda::fuzz::require;

/// The bytes in pieces of a few bytes each, the way a file comes in chunks.
class Pieces : public lpda::data_set_io::ByteSource {
  public:
    Pieces(std::string_view bytes, unsigned seed) : rest_(bytes), seed_(seed) {}
    std::string_view more() override {
        const std::size_t length = std::min<std::size_t>(rest_.size(), 1 + (seed_ & 0x07u));
        seed_ = seed_ * 1103515245u + 12345u;
        const std::string_view piece = rest_.substr(0, length);
        rest_.remove_prefix(length);
        return piece;
    }

  private:
    std::string_view rest_;
    unsigned seed_;
};

struct ReadBack {
    lpda::DesignParameters parameters;
    bool whole = false;
};

/// The parameters read from `bytes`; nothing when they ran short. Nothing else may fail:
/// any exception ends the run as a finding.
std::optional<ReadBack> readBack(std::string_view bytes,
                                 lpda::data_set_io::ByteSource* more = nullptr) {
    ReadBack read;
    const lpda::data_set_io::DataSetRead outcome =
        lpda::data_set_io::readDataSetBytes(bytes, read.parameters, more);
    if (!outcome) {
        return std::nullopt;
    }
    read.whole = outcome.whole;
    return read;
}

bool sameNumbers(const lpda::DesignParameters& a, const lpda::DesignParameters& b) {
    return a.lowerMHz == b.lowerMHz && a.upperMHz == b.upperMHz &&
           a.shorteningFactor == b.shorteningFactor && a.spacingFactor == b.spacingFactor;
}

bool same(const std::optional<ReadBack>& a, const std::optional<ReadBack>& b) {
    return a.has_value() == b.has_value() &&
           (!a || (a->parameters.dualBand == b->parameters.dualBand &&
                   sameNumbers(a->parameters, b->parameters) && a->whole == b->whole));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::optional<ReadBack> first = readBack(input);

    Pieces pieces(input, size == 0 ? 0 : data[0]);
    require(same(readBack({}, &pieces), first), "the bytes read the same in pieces", input);
    if (!first) {
        return 0;
    }
    const lpda::DesignParameters& read = first->parameters;
    for (const float value :
         {read.lowerMHz, read.upperMHz, read.shorteningFactor, read.spacingFactor}) {
        require(std::isfinite(value), "every number read is finite", input);
    }

    // The answer as the program stores it after a pass, read as the next start-up reads it.
    // (The numbers' way through their texts is the round-trip target's part.)
    static const std::string numberLines = [] {
        const std::string zeros = lpda::data_set_io::dataSetBytes(lpda::DesignParameters{});
        return zeros.substr(zeros.find("\r\n"));
    }();
    const std::optional<ReadBack> second =
        readBack(lpda::data_set_io::firstLineFor(read.dualBand) + numberLines);
    require(second.has_value() && second->parameters.dualBand == read.dualBand,
            "the dual-band answer reads back unchanged from the file written", input);
    require(second->whole, "the file written reads whole", input);
    return 0;
}
