// The files the designer page takes away after a simulation, and lpdacalc's data set, through
// lpda serve with a real client: each the bytes the command line writes for the same design.
#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>

#include "lpda/command/serve_command.h"
#include "tests/lpda/lpda_program.h"
#include "tests/serve/test_server.h"
#include "tests/support/temp_dir.h"

namespace lpda::cli {
namespace {

using lpda::testing::fileText;
using lpda::testing::runLpda;
using lpda::testing::TempDir;
using lpda::testing::writeText;

const std::string sample =
    R"({"lpda":1,"bands":[{"lower_mhz":144,"upper_mhz":146}],"tau":0.95,"sigma":0.1805})";
const std::string carrel =
    R"({"lpda":1,"bands":[{"lower_mhz":144,"upper_mhz":148}],"series":"carrel","tau":0.9,)"
    R"("frequencies":{"points":5}})";

/// What follows "result" in the lines of a simulation's answer.
std::string resultOf(const std::string& answer) {
    const auto result = answer.find("\nresult\n");
    return result == std::string::npos ? "no result in: " + answer.substr(0, 400)
                                       : answer.substr(result + 8);
}

/// SOURCE_DATE_EPOCH while it lives: the sheet's date, in the server and in lpda alike.
class FixedDate {
  public:
    FixedDate() {
        if (const char* old = std::getenv(name)) {
            saved_ = old;
        }
        setenv(name, "1893553445", 1);
    }
    ~FixedDate() { saved_ ? setenv(name, saved_->c_str(), 1) : unsetenv(name); }
    FixedDate(const FixedDate&) = delete;
    FixedDate& operator=(const FixedDate&) = delete;

  private:
    static constexpr const char* name = "SOURCE_DATE_EPOCH";
    std::optional<std::string> saved_;
};

TEST(ServeFiles, TheFilesOfASimulationAreTheBytesOfLpda) {
    const TestServer server;
    const FixedDate date;
    struct Case {
        const char* name;
        const std::string& document;
        const char* as;
        std::vector<std::string> command;  // after the design file
        const char* written = nullptr;     // the file lpda writes, else its standard output
    };
    // The sheet's footer names the command that made it: the page's as lpda's.
    const Case cases[] = {
        {"the sample's sheet", sample, "sheet", {"-o", "design.pdf"}, "design.pdf"},
        {"a carrel design's sheet", carrel, "sheet", {"-o", "design.pdf"}, "design.pdf"},
        {"the sample's CSV", sample, "csv", {"--csv"}},
        {"a carrel design's CSV", carrel, "csv", {"--csv"}},
        {"the sample's JSON", sample, "json", {"--json"}},
        {"the sample's Touchstone file", sample, "s1p", {"--s1p", "design.s1p"}, "design.s1p"},
        {"a carrel design's Touchstone file", carrel, "s1p", {"--s1p", "x.s1p"}, "x.s1p"},
    };
    for (const auto& c : cases) {
        const std::string answer =
            server.post(std::string("/api/simulation-file?as=") + c.as, c.document);
        ASSERT_EQ(answer.rfind("200\n", 0), 0u) << c.name << ": " << answer.substr(0, 400);
        const TempDir folder;
        writeText("design.lpda", c.document);
        std::vector<std::string> command{c.as == std::string("sheet") ? "sheet" : "simulate",
                                         "design.lpda"};
        command.insert(command.end(), c.command.begin(), c.command.end());
        const auto run = runLpda(command);
        ASSERT_EQ(run.status, 0) << c.name << ": " << run.err;
        const std::string expected = c.written ? fileText(c.written) : run.out;
        ASSERT_FALSE(expected.empty()) << c.name;
        // Compared as bytes; a PDF is shown by its length alone when they differ.
        EXPECT_TRUE(resultOf(answer) == expected)
            << c.name << ": " << resultOf(answer).size() << " bytes, lpda's " << expected.size()
            << (c.written && std::string(c.written).ends_with(".pdf")
                    ? ""
                    : "\n" + resultOf(answer) + "\nlpda's:\n" + expected);
    }
}

TEST(ServeFiles, ASimulationFileKeepsTheServersRules) {
    const TestServer server;
    auto noToken = server.client().Post("/api/simulation-file?as=csv", sample, "application/json");
    ASSERT_TRUE(noToken);
    EXPECT_EQ(noToken->status, 403);
    EXPECT_EQ(server.post("/api/simulation-file?as=../../etc/passwd", sample).rfind("400\n", 0),
              0u);
    const std::string refused =
        server.post("/api/simulation-file?as=sheet",
                    R"({"lpda":1,"bands":[{"lower_mhz":144,"upper_mhz":146}],"tau":1.3})");
    EXPECT_NE(refused.find("\nerror\n"), std::string::npos) << refused;
    EXPECT_NE(refused.find("at most .989"), std::string::npos) << refused;
}

TEST(ServeFiles, TheDataSetIsLpdacalcsFileOfAClassicDesign) {
    const TestServer server;
    // The README's sample data set, byte for byte.
    EXPECT_EQ(server.post("/api/data-set", sample),
              "200\nn\r\n 144 \r\n 146 \r\n .95 \r\n .1805 \r\n");

    // A dual-band design of the guide value: lpda reads the data set back as the same antenna.
    const std::string dual =
        R"({"lpda":1,"bands":[{"lower_mhz":144,"upper_mhz":432}],"dual_band":true,"tau":0.93,)"
        R"("sigma":"guide"})";
    const std::string dataSet = server.post("/api/data-set", dual);
    ASSERT_EQ(dataSet.rfind("200\n", 0), 0u) << dataSet;
    const TempDir folder;
    writeText("DESIGN.DAT", dataSet.substr(4));
    writeText("design.lpda", dual);
    const auto fromDataSet = runLpda({"table", "--json", "design"});
    const auto fromDocument = runLpda({"table", "--json", "design.lpda"});
    ASSERT_EQ(fromDataSet.status, 0) << fromDataSet.err;
    ASSERT_EQ(fromDocument.status, 0) << fromDocument.err;
    EXPECT_EQ(nlohmann::json::parse(fromDataSet.out)["elements"],
              nlohmann::json::parse(fromDocument.out)["elements"]);

    // A carrel design is none lpdacalc can compute: refused in lpda's words.
    const std::string refused = server.post("/api/data-set", carrel);
    EXPECT_EQ(refused.rfind("422\n", 0), 0u) << refused;
    EXPECT_NE(refused.find("a carrel design is no data set lpdacalc can compute"),
              std::string::npos)
        << refused;
}

}  // namespace
}  // namespace lpda::cli
