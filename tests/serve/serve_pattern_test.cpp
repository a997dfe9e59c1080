// The pattern at a picked frequency through lpda serve with a real client: the cuts are those
// of `lpda simulate --at MHZ --json`, the sphere is whole, and the request keeps the server's
// rules (the token, one of the simulations' places, a frequency lpda takes).
#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "lpda/command/serve_command.h"
#include "tests/lpda/lpda_program.h"
#include "tests/serve/test_server.h"
#include "tests/support/temp_dir.h"

namespace lpda::cli {
namespace {

using lpda::testing::runLpda;
using lpda::testing::TempDir;

const std::string sample =
    R"({"lpda":1,"bands":[{"lower_mhz":144,"upper_mhz":146}],"tau":0.95,"sigma":0.1805})";
const std::string overGround =
    R"({"lpda":1,"bands":[{"lower_mhz":144,"upper_mhz":146}],"tau":0.95,"sigma":0.1805,)"
    R"("ground":{"kind":"average","height_m":10},"frequencies":{"points":3}})";

TEST(ServePattern, TheCutsAreThoseOfLpdaSimulateAtAndTheSphereIsWhole) {
    const TestServer server;
    struct Case {
        const char* name;
        std::string document;
        std::size_t spherePoints;  // theta every 5 degrees (0-180, over ground 0-90) x phi 0-360
    };
    const Case cases[] = {{"free space", sample, 37 * 73}, {"over ground", overGround, 19 * 73}};
    for (const auto& c : cases) {
        const std::string answer = server.post("/api/pattern?mhz=145.5", c.document);
        const auto result = answer.find("result\n");
        ASSERT_NE(result, std::string::npos) << c.name << ": " << answer.substr(0, 300);
        EXPECT_EQ(answer.rfind("200\n", 0), 0u) << c.name;
        const auto shown = nlohmann::json::parse(answer.substr(result + 7));
        const TempDir folder;
        lpda::testing::writeText(folder.path() / "design.lpda", c.document);
        const auto run = runLpda(
            {"simulate", (folder.path() / "design.lpda").string(), "--json", "--at", "145.5"});
        ASSERT_EQ(run.status, 0) << c.name << ": " << run.err;
        const auto printed = nlohmann::json::parse(run.out);
        const auto& expected = printed["patterns"][0];
        for (const auto& [key, value] : expected.items()) {
            EXPECT_EQ(shown[key], value) << c.name << ": " << key;
        }
        ASSERT_EQ(shown["sphere"].size(), c.spherePoints) << c.name;
        // The sphere's row in the plane of the elements is the azimuth cut where they meet.
        if (!expected.contains("elevation")) {
            for (const auto& point : shown["sphere"]) {
                if (point["theta_deg"] == 90.0 && point["phi_deg"] == 0.0) {
                    EXPECT_NEAR(point["gain_dbi"].get<double>(),
                                expected["azimuth"][0]["gain_dbi"].get<double>(), 0.011);
                }
            }
        }
        // The elements as nec2c has them, element 1 at the origin.
        ASSERT_EQ(shown["wires"].size(), printed["design"]["elements"].size()) << c.name;
        EXPECT_EQ(shown["wires"][0]["x_m"], 0.0) << c.name;
    }
}

TEST(ServePattern, ARefusedRequestRunsNothing) {
    const TestServer server;
    struct Case {
        const char* name;
        std::string document;
        std::string mhz;
        bool token;
        std::string said;
    };
    const Case cases[] = {
        {"no token", sample, "145.5", false, "403\n"},
        {"beyond the band", sample, "150", true, "from 144 to 146 MHz, not 150"},
        {"no number", sample, "1e2", true, "not 1e2"},
        {"no frequency", sample, "", true, "from 144 to 146 MHz, not "},
        {"a refused design", R"({"lpda":1,"bands":[{"lower_mhz":144,"upper_mhz":146}],"tau":1.3})",
         "145", true, "at most .989"},
    };
    for (const auto& c : cases) {
        const std::string answer = server.post("/api/pattern?mhz=" + c.mhz, c.document, c.token);
        EXPECT_NE(answer.find(c.said), std::string::npos) << c.name << ": " << answer;
        EXPECT_EQ(answer.find("result\n"), std::string::npos) << c.name;
    }
}

}  // namespace
}  // namespace lpda::cli
