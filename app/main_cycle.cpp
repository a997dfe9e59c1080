// The program flow: start-up, the passes of input form, store, calculation and result
// screen, the menu's actions, and the one failure trap.
#include "app/main_cycle.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "console/cp437.h"
#include "console/failure.h"
#include "console/number_text.h"
#include "dataset/data_set_file.h"
#include "dataset/dataset.h"
#include "dataset/title.h"
#include "design/design.h"
#include "design/result_screen.h"
#include "info/info.h"

namespace lpda {

namespace {

/// The step in words, for standard error.
std::string_view stepInWords(int place) {
    switch (static_cast<Step>(place)) {
        case Step::title:
            return "drawing the title";
        case Step::loadDialog:
            return "loading the data set";
        case Step::inputForm:
            return "the input form";
        case Step::storeDataSet:
            return "storing the data set";
        case Step::computeDesign:
            return "calculating the design";
        case Step::resultScreen:
            return "showing the results";
        case Step::menu:
            return "the menu";
        case Step::infoPages:
            return "the info pages";
        case Step::gainDiagram:
            return "the gain diagram";
        case Step::saveDialog:
            return "saving the data set";
    }
    return {};
}

/// Runs one step; a failure that leaves it without a place gets the step's number.
template <typename Action>
void runStep(Step step, Action&& action) {
    try {
        action();
    } catch (Failure& failure) {
        if (failure.place == 0) {
            failure.place = static_cast<int>(step);
        }
        throw;
    }
}

/// What failed, in words: "error 70 at 40 (storing the data set): ...".
std::string failureInWords(const Failure& failure) {
    std::string words =
        "error " + std::to_string(failure.code) + " at " + std::to_string(failure.place);
    if (const std::string_view step = stepInWords(failure.place); !step.empty()) {
        words += " (" + std::string(step) + ")";
    }
    if (!failure.cause.empty()) {
        words += ": " + failure.cause;
    }
    return words;
}

/// The trap is armed once, after the title; it takes the first failure and is spent then.
class FailureTrap {
  public:
    explicit FailureTrap(const FailureNotice& notice) : notice_(notice) {}

    void arm() { state_ = State::armed; }

    /// Takes the failure (the form comes next) or, unarmed or spent, ends the program.
    void take(Console& console, const Failure& failure) {
        if (state_ == State::armed) {
            state_ = State::spent;
            tell(failure);
            return;
        }
        endWithFailureMessage(console, failure);
    }

  private:
    enum class State { unarmed, armed, spent };

    // The screen goes silently back to the form; without a word elsewhere the user would see
    // the values typed asked for again and not know that the data set was not written.
    // A data set that does not exist yet is no failure to the user: the first pass makes it.
    void tell(const Failure& failure) const {
        if (failure.place == static_cast<int>(Step::loadDialog) &&
            failure.code == failure_code::fileNotFound) {
            return;
        }
        const std::string words = failureInWords(failure) +
                                  "; on to the input form with the values held; the next failure "
                                  "ends the program";
        std::fprintf(stderr, "lpdacalc: %s\n", words.c_str());
        std::fflush(stderr);
        if (notice_) {
            notice_(words);
        }
    }

    [[noreturn]] static void endWithFailureMessage(Console& console, const Failure& failure) {
        console.setColours(console.mode() == ScreenMode::graphics ? 15 : 7);
        console.endLine();
        // Printed as texts, not with printNumber: a pending arithmetic fault must not
        // interrupt its own message.
        const std::string code = plainNumberText(static_cast<float>(failure.code));
        const std::string place = plainNumberText(static_cast<float>(failure.place));
        std::fprintf(stderr, "Error%s at pgm-ctr:%s\n", code.c_str(), place.c_str());
        // Standard error also says in words what failed, which the screen does not.
        std::fprintf(stderr, "lpdacalc: %s\n", failureInWords(failure).c_str());
        std::fflush(stderr);
        console.printText("Error");
        console.printText(code);
        console.printText(" at pgm-ctr:");
        console.printText(place);
        throw ProgramEnd{.exitStatus = 1, .holdPicture = true};
    }

    const FailureNotice& notice_;
    State state_ = State::unarmed;
};

/// One pass: the form, the store, the calculation, then the result screen and the menu
/// until the user asks for a new pass (or the design was not calculable).
void runPass(Console& console, DesignParameters& parameters, DesignResult& result) {
    runStep(Step::inputForm, [&] { runInputForm(console, parameters, result); });
    runStep(Step::storeDataSet, [&] { storeCurrentDataSet(parameters); });
    runStep(Step::computeDesign,
            [&] { console.setPendingFault(computeDesign(parameters, result)); });
    for (;;) {
        runStep(Step::resultScreen, [&] { showResultScreen(console, parameters, result); });
        if (!result.calculable) {
            return;
        }
        MenuAction action = MenuAction::end;
        runStep(Step::menu, [&] { action = runMenu(console); });
        switch (action) {
            case MenuAction::recalculate:
                return;
            case MenuAction::infoPages:
                runStep(Step::infoPages, [&] { showInfoPages(console); });
                break;
            case MenuAction::gainDiagram:
                runStep(Step::gainDiagram, [&] { showGainDiagram(console); });
                break;
            case MenuAction::save:
                runStep(Step::saveDialog, [&] { runSaveDialog(console, parameters); });
                break;
            case MenuAction::end:
                console.endProgram();
        }
    }
}

}  // namespace

void mainCycle(Console& console, DesignParameters& parameters, DesignResult& result,
               const FailureNotice& notice) {
    FailureTrap trap(notice);
    try {
        runStep(Step::title, [&] { showTitle(console); });
        console.pollKey();  // a key typed during start-up is dropped, not waited for
    } catch (const Failure& failure) {
        trap.take(console, failure);  // unarmed: fatal
    }
    trap.arm();
    try {
        runStep(Step::loadDialog, [&] { runLoadDialog(console, parameters); });
    } catch (const Failure& failure) {
        trap.take(console, failure);
    }
    // Every pass returns here; so does the failure trap, without nesting.
    for (;;) {
        try {
            runPass(console, parameters, result);
        } catch (const Failure& failure) {
            trap.take(console, failure);
        }
    }
}

}  // namespace lpda
