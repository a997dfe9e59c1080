// Data set files that no program of ours wrote: 100 MB without a separator, and random
// bytes. Reading them ends, in bounded memory, and either reads or runs short (62); what is
// read is stored and read again unchanged, and a whole run starting from such a file shows
// the form and leaves a clean data set behind.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "console/failure.h"
#include "dataset/data_set_file.h"
#include "dataset/data_set_file_io.h"
#include "tests/app/program_fixture.h"

namespace lpda::testing {
namespace {

/// The highest resident memory of this process so far, in KiB.
long peakResidentKiB() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

/// The failure code a call throws; 0 when it returns.
template <typename Action>
int failureCodeOf(Action&& action) {
    try {
        action();
    } catch (const Failure& failure) {
        return failure.code;
    }
    return 0;
}

// 100 MB without a separator ---------------------------------------------------------------

constexpr long long largeFileBytes = 100LL * 1000 * 1000;

/// The reader needs one 64 KiB chunk of the file and at most maxItemBytes (64 KiB) of an
/// item. With the item's growth, code touched for the first time and a sanitizer's own
/// bookkeeping the peak grows by 0.4 to 1 MiB; a reader that kept the file would need 100 MB.
constexpr long readerBoundKiB = 4096;

struct LargeCase {
    const char* name;
    std::string head;  // then filler bytes up to 100 MB
    char filler;
};

void PrintTo(const LargeCase& c, std::ostream* out) {
    *out << c.name;
}

class LargeDataSet : public ::testing::TestWithParam<LargeCase> {
  protected:
    /// Written through a small buffer on the stack, so that writing raises no peak of its own.
    void writeLargeFile(const LargeCase& c) {
        const int file = ::open("LARGE.DAT", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(file, 0);
        ASSERT_EQ(::write(file, c.head.data(), c.head.size()), static_cast<ssize_t>(c.head.size()));
        std::array<char, 4096> block{};
        block.fill(c.filler);
        for (long long written = 0; written < largeFileBytes; written += block.size()) {
            ASSERT_EQ(::write(file, block.data(), block.size()),
                      static_cast<ssize_t>(block.size()));
        }
        ASSERT_EQ(::close(file), 0);
    }

    TempDir folder_;
};

TEST_P(LargeDataSet, RunsShortInBoundedMemory) {
    writeLargeFile(GetParam());
    DesignParameters parameters;
    parameters.upperMHz = 22;

    const long peakBefore = peakResidentKiB();
    const int failure = failureCodeOf([&] { readDataSet("large.dat", parameters); });
    const long growthKiB = peakResidentKiB() - peakBefore;

    RecordProperty("peakGrowthKiB", std::to_string(growthKiB));
    EXPECT_EQ(failure, failure_code::inputPastEnd);
    EXPECT_LE(growthKiB, readerBoundKiB) << "the peak grew by " << growthKiB << " KiB";
    EXPECT_LE(parameters.dualBand.size(), data_set_io::maxItemBytes);
    EXPECT_EQ(parameters.upperMHz, 22) << "only the first items can have been read";
}

INSTANTIATE_TEST_SUITE_P(NoSeparator, LargeDataSet,
                         ::testing::Values(LargeCase{"UnquotedText", "", 'a'},
                                           LargeCase{"QuotedTextWithoutItsClosingQuote", "\"", 'q'},
                                           LargeCase{"Number", "j\r\n", '7'}),
                         [](const ::testing::TestParamInfo<LargeCase>& info) {
                             return info.param.name;
                         });

// Random bytes ------------------------------------------------------------------------------

struct GarbageCase {
    std::uint32_t seed;
    std::size_t length;
    /// Empty: any byte; otherwise bytes drawn from these, which form items far more often.
    std::string_view alphabet;
};

std::string garbage(const GarbageCase& c) {
    std::mt19937 random(c.seed);
    std::uniform_int_distribution<int> byte(0, 255);
    std::string bytes(c.length, '\0');
    for (char& b : bytes) {
        b = c.alphabet.empty()
                ? static_cast<char>(byte(random))
                : c.alphabet[static_cast<std::size_t>(byte(random)) % c.alphabet.size()];
    }
    return bytes;
}

constexpr std::string_view itemBytes = " ,\r\n\t\"\x1A.+-eEdD0123456789jn\x84\xE1";

const std::vector<GarbageCase> garbageCases = {
    {1, 0, {}},
    {2, 1, {}},
    {3, 5, {}},
    {4, 64, {}},
    {5, 512, {}},
    {6, 4096, {}},
    {7, 70'000, {}},
    {8, 8, itemBytes},
    {9, 40, itemBytes},
    {10, 40, itemBytes},
    {11, 40, itemBytes},
    {12, 200, itemBytes},
    {13, 200, itemBytes},
    {14, 2000, itemBytes},
    {15, 70'000, itemBytes},
};

std::string caseText(const GarbageCase& c) {
    return "seed " + std::to_string(c.seed) + ", " + std::to_string(c.length) + " bytes" +
           (c.alphabet.empty() ? "" : " of item characters");
}

/// Seven significant digits in the file: at most one part in a million away.
bool closeTo(float stored, float read) {
    return std::fabs(static_cast<double>(read) - stored) <= 1e-6 * std::fabs(stored);
}

void writeBytes(const std::string& name, std::string_view bytes) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

TEST(GarbageDataSet, ReadsOrRunsShortAndWhatIsReadIsStoredFaithfully) {
    TempDir folder;
    int readWhole = 0;
    for (const GarbageCase& c : garbageCases) {
        SCOPED_TRACE(caseText(c));
        writeBytes("GARBAGE.DAT", garbage(c));
        DesignParameters read;
        const int failure = failureCodeOf([&] { readDataSet("garbage.dat", read); });
        if (failure != 0) {
            EXPECT_EQ(failure, failure_code::inputPastEnd);
            continue;
        }
        ++readWhole;
        for (const float value :
             {read.lowerMHz, read.upperMHz, read.shorteningFactor, read.spacingFactor}) {
            EXPECT_TRUE(std::isfinite(value)) << value;
        }

        writeDataSet("garbage.dat", read);
        DesignParameters again;
        ASSERT_EQ(failureCodeOf([&] { readDataSet("garbage.dat", again); }), 0);
        EXPECT_EQ(again.dualBand, read.dualBand);
        EXPECT_TRUE(closeTo(read.lowerMHz, again.lowerMHz)) << read.lowerMHz;
        EXPECT_TRUE(closeTo(read.upperMHz, again.upperMHz)) << read.upperMHz;
        EXPECT_TRUE(closeTo(read.shorteningFactor, again.shorteningFactor))
            << read.shorteningFactor;
        EXPECT_TRUE(closeTo(read.spacingFactor, again.spacingFactor)) << read.spacingFactor;

        // The next store writes the same bytes: values settle after one store.
        const std::string firstStore = data_set_io::dataSetBytes(again);
        writeDataSet("garbage.dat", again);
        DesignParameters third;
        readDataSet("garbage.dat", third);
        EXPECT_EQ(data_set_io::dataSetBytes(third), firstStore);
    }
    // Otherwise the cases above would prove nothing about storing.
    EXPECT_GT(readWhole, 0);
}

using GarbageInARun = ProgramTest;

TEST_F(GarbageInARun, AtStartUpLeadsToTheFormAndTheFirstPassStoresCleanLines) {
    for (const GarbageCase& c : garbageCases) {
        SCOPED_TRACE(caseText(c));
        writeFile("INI.DAT", garbage(c));
        HeadlessDevice device;
        Console console(device, Console::Options{.programDirectory = LPDA_BIN_DIR});
        DesignParameters parameters;
        DesignResult result;
        device.typeEnter();  // load INI.DAT
        for (const char* line : {"n", "144", "146", "0.95", ".18"}) {
            device.type(line);
            device.typeEnter();
        }
        // Stops at the result screen's prompt: the form took every field and the pass ran.
        EXPECT_THROW(mainCycle(console, parameters, result), ScriptExhausted);
        EXPECT_TRUE(result.calculable);
        EXPECT_EQ(readFile("INI.DAT"), "n\r\n 144 \r\n 146 \r\n .95 \r\n .18 \r\n");
    }
}

}  // namespace
}  // namespace lpda::testing
