// The search through lpda serve with a real client: each design as it is evaluated, then the
// JSON of `lpda optimise --json` for the same document; refusals; a closed page ends the runs.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "lpda/command/serve_command.h"
#include "tests/lpda/lpda_program.h"
#include "tests/serve/endless_nec2c.h"
#include "tests/serve/test_server.h"
#include "tests/support/temp_dir.h"

namespace lpda::cli {
namespace {

using lpda::testing::runLpda;
using lpda::testing::TempDir;

/// The sample with a small search of its own: classic, tau and sigma within narrow bounds.
const std::string smallSearch =
    R"({"lpda":1,"bands":[{"lower_mhz":144,"upper_mhz":146}],"tau":0.95,"sigma":0.1805,)"
    R"("optimise":{"goal":"gain","series":"classic","max_swr":2.5,)"
    R"("tau":{"min":0.85,"max":0.9},"sigma":{"min":0.1,"max":0.15}}})";

/// The JSON without its wall time, which no two runs share.
nlohmann::json timeless(nlohmann::json json) {
    // The document comes by value, so the caller's own copy keeps its seconds. The key "search"
    // has to be an object here, since erasing by key from a null value throws.
    json["search"].erase("seconds");
    return json;
}

// The same document goes to the page's search and to the program, with the query's numbers
// repeated as options. The answer is then checked in two halves: the JSON after "result", and the
// lines before it against the "evaluated" list of the program's JSON.
TEST(ServeSearch, EachDesignAsItIsEvaluatedThenTheJsonOfLpdaOptimise) {
    const TestServer server;
    struct Case {
        const char* name;
        std::string query;
        std::vector<std::string> options;
    };
    const Case cases[] = {
        {"the grid alone", "?grid=2&starts=0", {"--grid", "2", "--starts", "0"}},
        {"a short polish",
         "?grid=2&starts=1&evaluations=4",
         {"--grid", "2", "--starts", "1", "--evaluations", "4"}},
    };
    for (const auto& c : cases) {
        const std::string answer = server.post("/api/search" + c.query, smallSearch);
        ASSERT_EQ(answer.rfind("200\n", 0), 0u) << c.name << ": " << answer.substr(0, 300);
        // The newline before the word keeps a match at the start of a line. The position is that
        // of this newline, so the JSON begins 8 characters on, and the lines before it run from 4,
        // past "200\n", up to the position.
        const auto result = answer.find("\nresult\n");
        ASSERT_NE(result, std::string::npos) << c.name << ": " << answer.substr(0, 300);
        const TempDir folder;
        lpda::testing::writeText(folder.path() / "search.lpda", smallSearch);
        std::vector<std::string> arguments = {"optimise", (folder.path() / "search.lpda").string(),
                                              "--json"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const auto run = runLpda(arguments);
        ASSERT_EQ(run.status, 0) << c.name << ": " << run.err;
        const auto printed = nlohmann::json::parse(run.out);
        const auto shown = nlohmann::json::parse(answer.substr(result + 8));
        EXPECT_EQ(timeless(shown), timeless(printed)) << c.name;
        // The lines before it: each evaluated design once, in the order of "evaluated".
        std::istringstream lines(answer.substr(4, result - 4));
        std::vector<nlohmann::json> designs;
        for (std::string line; std::getline(lines, line);) {
            // "design " is 7 characters, so what is parsed is the JSON alone. A line of another
            // kind has to be exactly "running", which makes an unexpected word in the stream fail
            // the case.
            if (line.rfind("design ", 0) == 0) {
                designs.push_back(nlohmann::json::parse(line.substr(7)));
            } else {
                EXPECT_EQ(line, "running") << c.name;
            }
        }
        // The vector becomes a JSON array and is compared element by element, so a design left
        // out, sent twice or sent out of order fails here.
        EXPECT_EQ(nlohmann::json(designs), printed["evaluated"]) << c.name;
    }
}

TEST(ServeSearch, ARefusedRequestRunsNothing) {
    const TestServer server;
    struct Case {
        const char* name;
        std::string document;
        std::string query;
        bool token;
        std::string said;
    };
    // A prefix without its closing brace: the cases that use it add their "optimise" object and
    // the final brace.
    const std::string band = R"({"lpda":1,"bands":[{"lower_mhz":144,"upper_mhz":146}],)";
    const Case cases[] = {
        {"no token", smallSearch, "", false, "403\n"},
        {"a grid of one", smallSearch, "?grid=1", true,
         "400\n{\"error\":\"grid: a whole number from 2"},
        {"no number", smallSearch, "?starts=x", true, "400\n{\"error\":\"starts: a whole number"},
        {"inverted bounds", band + R"("optimise":{"tau":{"min":0.9,"max":0.85}}})", "", true,
         "error\ntau 0.9:0.85 is inverted"},
        {"no document", "{", "", true, "error\n"},
        {"a limit of no sense", band + R"("optimise":{"max_swr":0.5}})", "", true, "error\n"},
    };
    for (const auto& c : cases) {
        const std::string answer = server.post("/api/search" + c.query, c.document, c.token);
        // The text is looked for anywhere, because refusals come in two forms: a status line with
        // 400 or 403, or an "error" line with lpda's words. Whatever the form, neither a design
        // nor a result may be in the answer.
        EXPECT_NE(answer.find(c.said), std::string::npos) << c.name << ": " << answer;
        EXPECT_EQ(answer.find("\ndesign {"), std::string::npos) << c.name;
        EXPECT_EQ(answer.find("result\n"), std::string::npos) << c.name;
    }
}

// The fake nec2c is made before the server and the server lives in an inner block, so PATH is put
// back after the server is gone.
TEST(ServeSearch, AClosedPageEndsItsRuns) {
    const EndlessNec2c nec2c;
    {
        const TestServer server;
        // The request is written by hand because the test has to drop the connection in the middle
        // of the answer. Content-Length must equal the size of the body, or the server would wait
        // for more or cut the document short.
        const std::string request = "POST /api/search HTTP/1.1\r\nHost: 127.0.0.1:" +
                                    std::to_string(server.server().port()) + "\r\n" + tokenHeader +
                                    ": " + server.server().token() +
                                    "\r\nContent-Type: application/json\r\nContent-Length: " +
                                    std::to_string(smallSearch.size()) + "\r\n\r\n" + smallSearch;
        const int socket = connected(server.server().port());
        ASSERT_EQ(send(socket, request.data(), request.size(), 0),
                  static_cast<ssize_t>(request.size()));
        // The search is running once it says so.
        std::string seen;
        char buffer[512];
        // A read may bring any part of the answer, so the pieces are gathered until the line is
        // whole. A closed connection or an error gives 0 or less and ends the test instead of
        // looping.
        while (seen.find("\nrunning\n") == std::string::npos) {
            const ssize_t count = recv(socket, buffer, sizeof buffer, 0);
            ASSERT_GT(count, 0) << seen;
            seen.append(buffer, static_cast<std::size_t>(count));
        }
        close(socket);
        const auto started = nec2c.started();
        // The fake sleeps for 60 seconds and endsSoon waits about 3, so a run found gone did not
        // just reach its own end.
        for (const pid_t pid : started) {
            EXPECT_TRUE(endsSoon(pid)) << "nec2c " << pid << " outlived its page";
        }
        // With no run recorded the loop above would check nothing and pass, so at least one is
        // required.
        EXPECT_GE(started.size(), 1u);
    }
}

}  // namespace
}  // namespace lpda::cli
