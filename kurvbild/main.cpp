// kurvbild: shows the LPDA gain chart until a key is pressed, or writes it as a PNG file.
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/replace_file.h"
#include "console/standard_output.h"
#include "kurvbild/chart_cache.h"
#include "kurvbild/command_line.h"
#include "kurvbild/gain_chart.h"
#include "kurvbild/png_file.h"
#include "kurvbild/viewer.h"

namespace {

constexpr std::string_view kNoFont =
    "no DejaVu Sans font found (install the package fonts-dejavu-core, or name a TrueType "
    "font in KURVBILD_FONT)";

void say(std::string_view text) {
    std::fprintf(stderr, "kurvbild: %.*s\n", static_cast<int>(text.size()), text.data());
}

// The font, or nothing with what is wrong said: the file named (the one KURVBILD_FONT asks
// for, or the DejaVu Sans found) and why it cannot be used, or that there is none at all.
std::optional<kurvbild::ChartFont> openFont(const std::optional<std::filesystem::path>& file,
                                            std::string_view consequence = {}) {
    std::string problem;
    std::optional<kurvbild::ChartFont> font;
    if (!file) {
        problem = kNoFont;
    } else if (font = kurvbild::ChartFont::open(*file, &problem); !font) {
        problem = "cannot use the font " + file->string() +
                  (kurvbild::isChosenChartFont(*file) ? " (named by KURVBILD_FONT): " : ": ") +
                  problem;
    }
    if (!font) {
        say(problem + std::string(consequence));
    }
    return font;
}

// Refused before the chart is drawn: a name that is no file (a folder, a pipe, a device) is
// never replaced, and a folder that cannot be written is said at once.
int saveChart(const std::string& file) {
    if (const std::string problem = lpda::replaceableFileProblem(file, ".kurvbild-");
        !problem.empty()) {
        say(problem);
        return 1;
    }
    // A picture without its texts is no chart to hand on: saving needs the font.
    const std::optional<kurvbild::ChartFont> font = openFont(kurvbild::findChartFontFile());
    if (!font) {
        return 1;
    }
    const std::string problem = kurvbild::writePng(kurvbild::drawGainChart(&*font), file);
    if (!problem.empty()) {
        say(problem);
        return 1;
    }
    return 0;
}

// The chart to show: the one kept from an earlier start with the same font and program, else
// drawn and kept for the next start. The viewer still shows the lines without a font (that
// picture is not kept, so the missing font is said at every start).
kurvbild::ChartPicture chartToShow() {
    const std::optional<std::filesystem::path> fontFile = kurvbild::findChartFontFile();
    const std::optional<std::filesystem::path> cacheFile = kurvbild::chartCacheFile();
    const std::optional<std::string> buildId = kurvbild::programBuildId();
    std::optional<std::string> key;
    if (fontFile && cacheFile && buildId) {
        key = kurvbild::chartCacheKey(*buildId, *fontFile);
    }
    if (key) {
        if (auto kept = kurvbild::readChartCache(*cacheFile, *key, kurvbild::kChartWidthPx,
                                                 kurvbild::kChartHeightPx)) {
            return std::move(*kept);
        }
    }
    const std::optional<kurvbild::ChartFont> font =
        openFont(fontFile, "; showing the chart without its lettering");
    if (!font) {
        return kurvbild::drawGainChart(nullptr);
    }
    kurvbild::ChartPicture picture = kurvbild::drawGainChart(&*font);
    if (key) {
        // A chart that cannot be kept is drawn again next time: nothing to tell the user.
        kurvbild::writeChartCache(*cacheFile, *key, picture);
    }
    return picture;
}

// The user waiting for the chart gets what can be drawn, and a key ends it as always. The exit
// status is 0 in every case, also without a display, because whoever started the viewer
// carries on the same way.
int showChart() {
    kurvbild::showChart(chartToShow);
    return 0;
}

int runCommandLine(const std::vector<std::string_view>& arguments) {
    const kurvbild::Command command = kurvbild::parseCommandLine(arguments);
    switch (command.action) {
        case kurvbild::Command::Action::ShowChart:
            return showChart();
        case kurvbild::Command::Action::SaveChart:
            return saveChart(command.file);
        case kurvbild::Command::Action::ShowHelp:
            std::fputs(std::string(kurvbild::usageText()).c_str(), stdout);
            return 0;
        case kurvbild::Command::Action::ShowVersion:
            std::fputs(std::string(kurvbild::versionText()).c_str(), stdout);
            return 0;
        case kurvbild::Command::Action::Refuse:
            say(command.problem);
            std::fputs(std::string(kurvbild::usageText()).c_str(), stderr);
            return 2;
    }
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    return lpda::finishStandardOutput("kurvbild", runCommandLine(arguments));
}
