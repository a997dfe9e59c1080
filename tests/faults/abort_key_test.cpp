// The abort key at every screen of a run: the program ends there at once with status 0, the
// keys typed after it are never used, and the data set file holds either its old bytes or
// the complete new ones, never a part, with no other file beside it.
#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "tests/app/program_fixture.h"

namespace lpda::testing {
namespace {

namespace fs = std::filesystem;

/// What the pass of every run stores: the sample with the shortening factor 0.9 typed.
constexpr std::string_view storedDataSet = "n\r\n 144 \r\n 146 \r\n .9 \r\n .1805 \r\n";

/// One wait of the run: what the screen shows while it waits, and the keys that answer it.
struct Stage {
    const char* shows;
    std::vector<std::string> lines;  // each typed and ended with Enter
};

/// Start-up to the save dialog, through the info pages and back. The pass stores the data
/// set when the spacing factor is accepted.
const std::vector<Stage> stages = {
    {"Datensatz laden", {""}},
    {"Für Duoband-LPDA hier", {""}},
    {"Untere Grenzfrequenz in MHz", {""}},
    {"Obere Grenzfrequenz in MHz", {""}},
    {"Element-Verkürzungsfaktor", {"0.9"}},
    {"Richtwert für Maximalgewinn", {""}},
    {"[PRT-SCRN] / [RETURN]", {""}},
    {"x = ENDE", {"b"}},
    {"Es sind zwei gleiche", {""}},
    {"STRG + PAUSE = ABBRUCH", {""}},
    {"[PRT-SCRN] / [RETURN]", {""}},
    {"x = ENDE", {"d"}},
    {"Der Datei einen Namen geben", {"neu"}},
};
constexpr std::size_t firstStageAfterStore = 6;

struct AbortCase {
    const char* name;
    std::size_t stage;    // the wait at which the key comes
    std::string partial;  // typed at that wait before the key
};

void PrintTo(const AbortCase& c, std::ostream* out) {
    *out << c.name;
}

class AbortKey : public ProgramTest, public ::testing::WithParamInterface<AbortCase> {
  protected:
    void typeStage(const Stage& stage) {
        for (const std::string& line : stage.lines) {
            answer(line);
        }
    }

    std::set<std::string> filesHere() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_.path())) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }
};

TEST_P(AbortKey, EndsThereAndLeavesTheDataSetWhole) {
    const AbortCase& c = GetParam();
    writeFile("INI.DAT", sampleDataSet);
    for (std::size_t i = 0; i < c.stage; ++i) {
        typeStage(stages[i]);
    }
    device_.type(cp437FromUtf8(c.partial));
    device_.pressAbort();
    // Everything a user might type afterwards: none of it may be acted on.
    const std::size_t keysBeforeRest = device_.scriptLeft();
    for (std::size_t i = c.stage; i < stages.size(); ++i) {
        typeStage(stages[i]);
    }
    const std::size_t keysAfterAbort = device_.scriptLeft() - keysBeforeRest;

    const auto end = run();

    ASSERT_TRUE(end) << "the program did not end";
    EXPECT_EQ(end->exitStatus, 0);
    EXPECT_FALSE(end->holdPicture);
    EXPECT_EQ(device_.scriptLeft(), keysAfterAbort) << "keys after the abort key were used";
    const std::string dump = screen().dump();
    EXPECT_NE(dump.find(stages[c.stage].shows), std::string::npos)
        << "ended elsewhere than at \"" << stages[c.stage].shows << "\":\n"
        << dump;
    EXPECT_EQ(readFile("INI.DAT"), c.stage < firstStageAfterStore ? std::string(sampleDataSet)
                                                                  : std::string(storedDataSet));
    EXPECT_EQ(filesHere(), std::set<std::string>{"INI.DAT"});
}

INSTANTIATE_TEST_SUITE_P(
    EveryScreen, AbortKey,
    ::testing::Values(AbortCase{"LoadDialog", 0, ""}, AbortCase{"LoadDialogNameTyped", 0, "neu"},
                      AbortCase{"DualBandField", 1, ""}, AbortCase{"LowerFrequencyField", 2, ""},
                      AbortCase{"UpperFrequencyField", 3, "150"},
                      AbortCase{"ShorteningFactorField", 4, ""},
                      AbortCase{"ShorteningFactorTyped", 4, "0.9"},
                      AbortCase{"SpacingFactorField", 5, ""},
                      AbortCase{"SpacingFactorTyped", 5, ".15"}, AbortCase{"ResultPrompt", 6, ""},
                      AbortCase{"Menu", 7, ""}, AbortCase{"MenuChoiceTyped", 7, "x"},
                      AbortCase{"ExplanationPage", 8, ""}, AbortCase{"ConstructionPage", 9, ""},
                      AbortCase{"ResultPromptAgain", 10, ""}, AbortCase{"SaveDialog", 12, ""},
                      AbortCase{"SaveDialogNameTyped", 12, "neu"}),
    [](const ::testing::TestParamInfo<AbortCase>& info) { return info.param.name; });

using AbortKeyInARun = ProgramTest;

TEST_F(AbortKeyInARun, DuringTheNotCalculablePauseEndsAfterTheStore) {
    writeFile("INI.DAT", sampleDataSet);
    for (int i = 0; i < 4; ++i) {
        device_.typeEnter();
    }
    answer("0.989");  // needs more than 23 elements
    device_.typeEnter();
    device_.pressAbort();  // while the error line waits
    device_.typeEnter();

    const auto end = run();

    ASSERT_TRUE(end);
    EXPECT_EQ(end->exitStatus, 0);
    EXPECT_EQ(device_.scriptLeft(), 1u);
    // The last picture shown is the error line's: the key came during its pause.
    const auto& shown = device_.lastFrame();
    const ScreenReader lastShown(FrameView{shown.pixels, shown.width, shown.height});
    EXPECT_NE(lastShown.dump().find("Nicht berechenbare Werte"), std::string::npos)
        << lastShown.dump();
    EXPECT_EQ(readFile("INI.DAT"), "n\r\n 144 \r\n 146 \r\n .989 \r\n .1805 \r\n");
}

}  // namespace
}  // namespace lpda::testing
