// lpda serve with a real client over the loopback address: the token, the Host and Origin
// checks, the limits, the answers that are lpda's own JSON, and the program's start and end.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "lpda/command/serve_command.h"
#include "lpda/command/web_files.h"
#include "tests/lpda/lpda_program.h"
#include "tests/serve/endless_nec2c.h"
#include "tests/serve/test_server.h"
#include "tests/support/temp_dir.h"

namespace lpda::cli {
namespace {

using lpda::testing::runLpda;
using lpda::testing::TempDir;

/// A design document of the sample: 144 to 146 MHz, .95, .1805.
const std::string sampleRequest =
    R"({"lpda":1,"bands":[{"lower_mhz":144,"upper_mhz":146}],"tau":0.95,"sigma":0.1805})";

// The tokens are compared before any port is bound, so they exist from construction. Port 0 lets
// the system choose, and the address must carry the port that bind returned, not the 0 that was
// asked for.
TEST(Serve, AnAddressWithAFreshTokenAtEachStart) {
    DesignerServer first;
    DesignerServer second;
    EXPECT_EQ(first.token().size(), 32u);
    EXPECT_NE(first.token(), second.token());
    const int port = first.bind(0, false);
    EXPECT_EQ(first.address(), "http://127.0.0.1:" + std::to_string(port) + "/#" + first.token());
}

TEST(Serve, ThePageLoadsWithoutTheTokenUnderAStrictPolicy) {
    const TestServer server;
    auto page = server.client().Get("/");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("<title>LPDA designer</title>"), std::string::npos);
    EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
    // The policy is searched for parts, not compared whole, so directives can be added. The
    // absence of "unsafe" rules out both 'unsafe-inline' and 'unsafe-eval'.
    const std::string policy = page->get_header_value("Content-Security-Policy");
    EXPECT_NE(policy.find("default-src 'none'"), std::string::npos);
    EXPECT_NE(policy.find("script-src 'self'"), std::string::npos);
    EXPECT_EQ(policy.find("unsafe"), std::string::npos);
    EXPECT_EQ(page->get_header_value("X-Content-Type-Options"), "nosniff");
    // Its script is built in.
    const auto script = page->body.find("/assets/");
    ASSERT_NE(script, std::string::npos);
    // The path runs from "/assets/" up to the quote that closes the attribute. The second argument
    // of substr is a length, hence the subtraction of the start.
    const std::string path = page->body.substr(script, page->body.find('"', script) - script);
    auto code = server.client().Get(path);
    ASSERT_TRUE(code);
    EXPECT_EQ(code->status, 200) << path;
    EXPECT_EQ(code->get_header_value("Content-Type"), "text/javascript; charset=utf-8");
    // Compressed once by the server where the browser takes gzip, else as built in; never
    // compressed twice, never in an encoding not asked for.
    const WebFile* built = webFileOf(path);
    ASSERT_NE(built, nullptr);
    // Each pair is what the client accepts and the Content-Encoding expected. An empty expectation
    // means no such header, as a missing one reads as an empty string. "gzip;q=0" names gzip but
    // refuses it, so a mere search for the word in the header would give the wrong answer.
    for (const auto& [accepted, encoding] : std::vector<std::pair<std::string, std::string>>{
             {"gzip, deflate, br, zstd", "gzip"}, {"br", ""}, {"gzip;q=0, br", ""}, {"", ""}}) {
        auto client = server.client();
        // The client unpacks a gzip body itself, so one comparison with the built-in bytes serves
        // both the compressed and the plain answers. A body compressed twice would still be packed
        // after this and differ.
        client.set_decompress(true);
        auto answer = client.Get(path, {{"Accept-Encoding", accepted}});
        ASSERT_TRUE(answer) << accepted;
        EXPECT_EQ(answer->get_header_value("Content-Encoding"), encoding) << accepted;
        EXPECT_TRUE(answer->body == built->body) << accepted;
    }
    auto missing = server.client().Get("/no-such-file.js");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);
}

TEST(Serve, TheDesignNeedsTheTokenAndRunsNothingWithoutIt) {
    const TestServer server;
    struct Case {
        const char* name;
        httplib::Headers headers;
        int status;
    };
    // The cut token is the right one without its last character, 31 of 32, so a comparison that
    // stops at the shorter length would let it through and fail the case.
    const Case cases[] = {
        {"no token", {}, 403},
        {"a wrong token", {{tokenHeader, std::string(32, '0')}}, 403},
        {"a token cut short", {{tokenHeader, server.server().token().substr(0, 31)}}, 403},
        {"the token", server.withToken(), 200},
    };
    for (const auto& c : cases) {
        auto answer =
            server.client().Post("/api/table", c.headers, sampleRequest, "application/json");
        ASSERT_TRUE(answer) << c.name;
        EXPECT_EQ(answer->status, c.status) << c.name;
        // The status alone would not show that the table was withheld: "elements" is a key of the
        // table's JSON and must not appear in a refused answer.
        if (c.status == 403) {
            EXPECT_EQ(answer->body.find("elements"), std::string::npos) << c.name;
        }
    }
}

TEST(Serve, OnlyItsOwnNameAndOriginAreAnswered) {
    const TestServer server;
    const std::string port = server.host().substr(server.host().find(':'));
    struct Case {
        const char* name;
        httplib::Headers headers;
        int status;
    };
    const Case cases[] = {
        {"127.0.0.1 and its port", {{"Host", "127.0.0.1" + port}}, 200},
        {"localhost and its port", {{"Host", "localhost" + port}}, 200},
        {"a rebound name", {{"Host", "attacker.example" + port}}, 403},
        {"another port", {{"Host", "127.0.0.1:1"}}, 403},
        {"no port", {{"Host", "127.0.0.1"}}, 403},
        {"its own origin", {{"Origin", "http://127.0.0.1" + port}}, 200},
        {"another origin", {{"Origin", "http://attacker.example"}}, 403},
        {"a null origin", {{"Origin", "null"}}, 403},
        {"a cross-site fetch", {{"Sec-Fetch-Site", "cross-site"}}, 403},
    };
    for (const auto& c : cases) {
        // Every case is tried on the page and on the design request. The design request carries
        // the valid token, so a 403 there comes from the Host, Origin or Sec-Fetch-Site header and
        // not from a lacking token.
        for (const bool api : {false, true}) {
            auto client = server.client();
            auto answer = api ? client.Post("/api/table", server.withToken(c.headers),
                                            sampleRequest, "application/json")
                              : client.Get("/", c.headers);
            ASSERT_TRUE(answer) << c.name;
            EXPECT_EQ(answer->status, c.status) << c.name << (api ? " (design)" : " (page)");
            EXPECT_FALSE(answer->has_header("Access-Control-Allow-Origin")) << c.name;
        }
    }
    // A preflight gets no permission either.
    auto preflight =
        server.client().Options("/api/table", {{"Origin", "http://attacker.example"},
                                               {"Access-Control-Request-Method", "POST"},
                                               {"Access-Control-Request-Headers", tokenHeader}});
    // A browser sends this request by itself before a cross-origin POST with a header of its own,
    // and goes on only if the answer allows it. Without the two Allow headers the page of another
    // origin never gets to send the token header.
    ASSERT_TRUE(preflight);
    EXPECT_EQ(preflight->status, 403);
    EXPECT_FALSE(preflight->has_header("Access-Control-Allow-Origin"));
    EXPECT_FALSE(preflight->has_header("Access-Control-Allow-Headers"));
}

// Each case states one design twice, as the page's document and as typed options, and both must
// give the same text. A change to a document here needs the same change in its options.
TEST(Serve, TheAnswersAreTheBytesOfLpda) {
    const TestServer server;
    struct Case {
        const char* name;
        const char* path;
        std::string document;
        std::vector<std::string> command;
    };
    const Case cases[] = {
        {"the sample's table",
         "/api/table",
         sampleRequest,
         {"table", "--json", "--lower", "144", "--upper", "146", "--factor", ".95", "--spacing",
          ".1805"}},
        {"a carrel table, tapered, on booms that are the feeder",
         "/api/table",
         R"({"lpda":1,"bands":[{"lower_mhz":14,"upper_mhz":30}],"series":"carrel","tau":0.9,)"
         R"("elements":{"taper":true},"booms":{"shape":"square","width_mm":40},)"
         R"("mount":{"kind":"feeder-boom","clamp_mm":20}})",
         {"table", "--json", "--lower", "14", "--upper", "30", "--factor", ".9", "--series",
          "carrel", "--boom", "square:40", "--mount", "feeder-boom", "--clamp-mm", "20",
          "--taper"}},
        {"a dual-band table of the guide value",
         "/api/table",
         R"({"lpda":1,"bands":[{"lower_mhz":144,"upper_mhz":432}],"dual_band":true,"tau":0.93,)"
         R"("sigma":"guide","elements":{"diameter_mm":6}})",
         {"table", "--json", "--lower", "144", "--upper", "432", "--factor", ".93", "--dual", "j",
          "--diameter", "6"}},
        {"the sample's cut list as CSV",
         "/api/table-csv",
         sampleRequest,
         {"table", "--csv", "--lower", "144", "--upper", "146", "--factor", ".95", "--spacing",
          ".1805"}},
        {"a deck over ground on booms",
         "/api/nec",
         R"({"lpda":1,"bands":[{"lower_mhz":14,"upper_mhz":30}],"tau":0.9,)"
         R"("booms":{"shape":"round","width_mm":30},"ground":{"kind":"average","height_m":15},)"
         R"("termination":{"kind":"resistor"},"frequencies":{"points":5}})",
         {"nec", "--lower", "14", "--upper", "30", "--factor", ".9", "--boom", "round:30",
          "--ground", "average", "--height", "15", "--termination", "resistor", "--points", "5"}},
        {"the sample's design file",
         "/api/design-file",
         sampleRequest,
         {"table", "--lower", "144", "--upper", "146", "--factor", ".95", "--spacing", ".1805",
          "--save-design"}},
    };
    for (const auto& c : cases) {
        auto answer =
            server.client().Post(c.path, server.withToken(), c.document, "application/json");
        ASSERT_TRUE(answer) << c.name;
        EXPECT_EQ(answer->status, 200) << c.name << ": " << answer->body;
        const TempDir folder;
        const auto designFile = folder.path() / "design.lpda";
        std::vector<std::string> command = c.command;
        // The file's name is known only once the case's temporary folder exists, so the case ends
        // with the bare option and the path is added here. Such a case must keep "--save-design"
        // as its last argument.
        const bool savesDesign = command.back() == "--save-design";
        if (savesDesign) {
            command.push_back(designFile.string());
        }
        const auto run = runLpda(command);
        ASSERT_EQ(run.status, 0) << c.name << ": " << run.err;
        // The page's document is design.lpda: its outputs name it where the typed options
        // say "options" and "option".
        std::string body = answer->body;
        for (const auto& [from, to] :
             {std::pair<std::string, std::string>{"(design.lpda)", "(options)"},
              {"(design file)", "(option)"},
              {"\"source\": \"design file\"", "\"source\": \"option\""}}) {
            // The search goes on behind the text just put in, so a replacement is not scanned
            // again. For "(design.lpda)" found at 10, the 13 characters become the 9 of
            // "(options)" and the next search starts at 19.
            for (auto at = body.find(from); at != std::string::npos; at = body.find(from, at)) {
                body.replace(at, from.size(), to);
                at += to.size();
            }
        }
        // When the design is saved, the answer is held against the file that lpda wrote; in the
        // other cases against its standard output. The comparison is of the whole text, so spacing
        // and order of keys count too.
        EXPECT_EQ(body, savesDesign ? lpda::testing::fileText(designFile) : run.out) << c.name;
    }
}

TEST(Serve, RefusalsSayWhatLpdaSays) {
    const TestServer server;
    struct Case {
        const char* name;
        std::string body;
        std::string said;
    };
    // The first three bodies fail as documents, by syntax, by an unknown key and by a wrong type.
    // The last two are well formed, and their values are beyond lpda's limits: 1.3 against .989,
    // and 0.3 against .19.
    const Case cases[] = {
        {"not JSON", "lower=144", "design file: not JSON"},
        {"a data set's name: no file is read", R"({"lpda":1,"data_set":"/etc/passwd"})",
         "/data_set: unknown key"},
        {"a number as text",
         R"({"lpda":1,"bands":[{"lower_mhz":144,"upper_mhz":146}],"tau":"0.9"})",
         "/tau: must be a number"},
        {"a factor lpda refuses",
         R"({"lpda":1,"bands":[{"lower_mhz":144,"upper_mhz":146}],"tau":1.3})",
         "the shortening factor is at most .989"},
        {"a spacing lpda refuses",
         R"({"lpda":1,"bands":[{"lower_mhz":144,"upper_mhz":146}],"tau":0.9,"sigma":0.3})",
         "the spacing factor is at most .19"},
    };
    for (const auto& c : cases) {
        // The language is set by header because the expected words are English.
        auto answer =
            server.client().Post("/api/table", server.withToken({{"X-LPDA-Language", "en"}}),
                                 c.body, "application/json");
        ASSERT_TRUE(answer) << c.name;
        EXPECT_EQ(answer->status, 422) << c.name;
        // The last argument turns exceptions off: a body that is no JSON gives a discarded value,
        // which is no object, so the next line fails with the body shown instead of the test
        // ending in an exception.
        const auto error = nlohmann::json::parse(answer->body, nullptr, false);
        ASSERT_TRUE(error.is_object()) << c.name << ": " << answer->body;
        EXPECT_NE(error.value("error", "").find(c.said), std::string::npos)
            << c.name << ": " << answer->body;
    }
}

TEST(Serve, ABodyBeyondTheLimitIsRefusedWith413) {
    const TestServer server;
    // One byte more than the limit is the smallest body that must be refused. It goes with the
    // valid token, so the refusal is for its size and not a 403.
    const std::string large(serveBodyLimit + 1, ' ');
    auto answer = server.client().Post("/api/table", server.withToken(), large, "application/json");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 413);
    EXPECT_NE(answer->body.find("too large"), std::string::npos);
}

TEST(Serve, HeadersWithoutEndAreCutOffAtTheRequestsLimit) {
    const TestServer server;
    const int socket = connected(server.server().port());
    std::string flood = "POST /api/table HTTP/1.1\r\nHost: " + server.host() + "\r\n";
    // Whole header lines are added until the block holds at least 64 KiB, and the empty line that
    // would end the headers never comes. The block is sent over and over below.
    for (int header = 0; flood.size() < 64 * 1024; ++header) {
        flood += "X-" + std::to_string(header) + ": 1\r\n";
    }
    // Far more than the server's buffers and the request's limit: the server ends it first.
    bool cutOff = false;
    for (std::size_t sent = 0; sent < 4 * (serveBodyLimit + flood.size()) && !cutOff;) {
        // Writing to a connection the other side has closed raises SIGPIPE, which by default would
        // end the whole test program. With MSG_NOSIGNAL the call returns -1 instead, which counts
        // as the cut-off.
        const ssize_t went = send(socket, flood.data(), flood.size(), MSG_NOSIGNAL);
        cutOff = went <= 0;
        sent += went > 0 ? static_cast<std::size_t>(went) : 0;
        pollfd watched{socket, POLLIN, 0};
        // A wait of 0 makes this a glance: it is above zero when an answer has come or the
        // connection was closed or reset. Sending stops then, as more unread bytes would make the
        // loss of the answer likelier.
        cutOff = cutOff || poll(&watched, 1, 0) > 0;
    }
    EXPECT_TRUE(cutOff);
    // The connection is a blocking one, so without a limit a server that neither answers nor
    // closes would hang the test. After 10 seconds recv returns -1 and the loop below ends.
    timeval wait{10, 0};
    setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    std::string answer;
    char buffer[512];
    for (ssize_t got = 0; (got = recv(socket, buffer, sizeof buffer, 0)) > 0;) {
        answer.append(buffer, static_cast<std::size_t>(got));
    }
    close(socket);
    // The answer may be lost to the reset of the bytes the server left unread; when it came,
    // it says why.
    if (!answer.empty()) {
        // The first 12 characters are the version (8), a space and the three digits of the status;
        // the reason phrase is left out of the comparison.
        EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 413") << answer.substr(0, 200);
    }
    // A new connection shows that the flood ended one request and did not stop the server.
    auto page = server.client().Get("/");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
}

TEST(Serve, ARequestThatNeverEndsIsDropped) {
    const TestServer server(std::chrono::seconds(1));
    const int socket = connected(server.server().port());
    // The headers are complete and announce 100 bytes of body, but a single one follows, so the
    // server is left reading for the other 99.
    const std::string start =
        "POST /api/table HTTP/1.1\r\nHost: " + server.host() + "\r\nContent-Length: 100\r\n\r\n{";
    ASSERT_EQ(send(socket, start.data(), start.size(), 0), static_cast<ssize_t>(start.size()));
    // Our own limit lies well above the server's read timeout of 1 second. The bound of 4 seconds
    // checked below tells the two apart: had our timeout ended the read, at least 5 seconds would
    // have gone by.
    timeval wait{5, 0};
    setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    const auto before = std::chrono::steady_clock::now();
    char buffer[512];
    // The server closes the connection: the read ends (0, or an error), not after our 5 s.
    while (recv(socket, buffer, sizeof buffer, 0) > 0) {
    }
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(4));
    close(socket);
}

/// A client that sends `start`, then one byte of `trickle` after another, each well within
/// the read timeout, until the server answers or closes: how many bytes of the trickle went,
/// and what the server said before it closed the connection.
struct Trickled {
    std::size_t sent = 0;
    std::string answer;
};

Trickled trickleInto(int port, const std::string& start, const std::string& trickle) {
    const int socket = connected(port);
    EXPECT_EQ(send(socket, start.data(), start.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(start.size()));
    Trickled result;
    for (const char byte : trickle) {
        // A failed send means the connection is gone, and the byte is not counted, so `sent` holds
        // the bytes handed to the system and not those the server read.
        if (send(socket, &byte, 1, MSG_NOSIGNAL) != 1) {
            break;
        }
        ++result.sent;
        pollfd watched{socket, POLLIN, 0};
        // This wait also sets the pace: up to 200 ms pass between bytes, so 100 bytes take about
        // 20 seconds. It ends early when the server has answered or closed, and the trickle stops
        // there.
        if (poll(&watched, 1, 200) > 0) {
            break;
        }
    }
    // The answer is read until the server closes. If it kept the connection open and silent, each
    // read would give up after 10 seconds.
    timeval wait{10, 0};
    setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    char buffer[512];
    for (ssize_t got = 0; (got = recv(socket, buffer, sizeof buffer, 0)) > 0;) {
        result.answer.append(buffer, static_cast<std::size_t>(got));
    }
    close(socket);
    return result;
}

TEST(Serve, ARequestTrickledInIsCutOffAtItsDeadline) {
    // Reads of 1 s at most, 2 s for the whole request; each trickle would last 20 s and more.
    const TestServer server(std::chrono::seconds(1), std::chrono::seconds(2));
    const std::string line = "POST /api/table HTTP/1.1\r\nHost: " + server.host() + "\r\n";
    // The body is announced as 1000 bytes while the trickle for it has 100, so the request would
    // stay incomplete even if every byte went through.
    const std::string headers =
        line + tokenHeader + ": " + server.server().token() + "\r\nContent-Length: 1000\r\n\r\n";
    // Ten lines of 8 bytes and ninety of 9 make 890 bytes, which at 200 ms each would take about
    // 178 seconds. Each line is a complete header, so finishing one must not start the deadline
    // anew.
    std::string manyHeaders;
    for (int header = 0; header < 100; ++header) {
        manyHeaders += "X-" + std::to_string(header) + ": 1\r\n";
    }
    const struct {
        const char* phase;
        std::string start;
        std::string trickle;
        const char* answer;  // the status line's start; none before a request line is whole
    } cases[] = {
        {"the request line", "POST /api/", std::string(100, 'a'), ""},
        {"a header line", line + "X-Slow: ", std::string(100, 'a'), "HTTP/1.1 408"},
        {"header after header", line, manyHeaders, "HTTP/1.1 408"},
        {"the body", headers, std::string(100, ' '), "HTTP/1.1 408"},
    };
    // A byte comes about every 200 ms, well inside the 1 second allowed for a read, so the read
    // timeout does not strike. What ends these requests is the 2 seconds for the whole, after
    // about ten bytes.
    for (const auto& trickled : cases) {
        const Trickled result =
            trickleInto(server.server().port(), trickled.start, trickled.trickle);
        // Bytes left over prove that the server ended the exchange before the trickle ran out.
        EXPECT_LT(result.sent, trickled.trickle.size()) << trickled.phase;
        // An empty answer stays empty in substr, so the same comparison serves the case of the
        // unfinished request line, where nothing may be said before the close.
        EXPECT_EQ(result.answer.substr(0, 12), trickled.answer)
            << trickled.phase << ": " << result.answer;
        if (!result.answer.empty()) {
            EXPECT_NE(result.answer.find("the request took too long"), std::string::npos)
                << trickled.phase;
        }
    }
    // The server still answers at once.
    auto page = server.client().Get("/");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
}

/// A port that the system gave out as free and that is free again.
int freePort() {
    // The port in the zeroed address is 0, which asks the system to choose a free one at bind.
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // getsockname reads the length as the room it has and writes back the size used, so it must be
    // set before the call. The call then puts the chosen port into the address.
    socklen_t length = sizeof address;
    getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length);
    // Closing gives the port back, and from here on another program may take it. A caller has to
    // be ready for a busy port, as the test of the interrupt is.
    close(socket);
    return ntohs(address.sin_port);
}

/// The simulation's answer of the page: its lines up to "result", then the JSON.
std::string simulationJsonOf(const std::string& answer) {
    // The JSON begins 7 characters on, behind "result\n". Without that line a text comes back that
    // equals no JSON and shows the first 400 characters, so the comparison fails with its cause in
    // view.
    const auto result = answer.find("result\n");
    return result == std::string::npos ? "no result in: " + answer.substr(0, 400)
                                       : answer.substr(result + 7);
}

TEST(Serve, ASimulationIsTheJsonOfLpdaSimulate) {
    const TestServer server;
    struct Case {
        const char* name;
        std::string document;
        const char* query = "";
        std::vector<std::string> options = {};
    };
    const Case cases[] = {
        {"the sample", sampleRequest},
        {"the sample's pattern at 145.5 MHz", sampleRequest, "?at=145.5", {"--at", "145.5"}},
        {"a carrel design",
         R"({"lpda":1,"bands":[{"lower_mhz":144,"upper_mhz":148}],"series":"carrel","tau":0.9,)"
         R"("frequencies":{"points":5}})"},
        {"over ground",
         R"({"lpda":1,"bands":[{"lower_mhz":144,"upper_mhz":146}],"tau":0.95,"sigma":0.1805,)"
         R"("ground":{"kind":"average","height_m":10},"frequencies":{"points":3}})",
         "?at=144,146",
         {"--at", "144,146"}},
    };
    // The query and the options of a case say the same thing to the page and to the program. The
    // body must open with a progress line, and what follows "result" must equal lpda's output as
    // text, not just as parsed JSON.
    for (const auto& c : cases) {
        auto answer = server.client().Post(std::string("/api/simulate") + c.query,
                                           server.withToken(), c.document, "application/json");
        ASSERT_TRUE(answer) << c.name;
        EXPECT_EQ(answer->status, 200) << c.name;
        EXPECT_EQ(answer->body.rfind("progress ", 0), 0u) << c.name;
        const TempDir folder;
        lpda::testing::writeText(folder.path() / "design.lpda", c.document);
        std::vector<std::string> command{"simulate", "--json",
                                         (folder.path() / "design.lpda").string()};
        command.insert(command.end(), c.options.begin(), c.options.end());
        const auto run = runLpda(command);
        ASSERT_EQ(run.status, 0) << c.name << ": " << run.err;
        EXPECT_EQ(simulationJsonOf(answer->body), run.out) << c.name;
    }
    auto refused = server.client().Post(
        "/api/simulate", server.withToken({{"X-LPDA-Language", "en"}}),
        R"({"lpda":1,"bands":[{"lower_mhz":144,"upper_mhz":146}],"tau":1.3})", "application/json");
    ASSERT_TRUE(refused);
    // The refusal is the very first line of the body, so no progress came before it and no
    // simulation had begun to report.
    EXPECT_EQ(refused->body.rfind("error\n", 0), 0u) << refused->body;
    EXPECT_NE(refused->body.find("at most .989"), std::string::npos) << refused->body;
}

TEST(Serve, AMeasuredFileIsReadByLpdasOwnReader) {
    const TestServer server;
    const TempDir folder;
    const auto design = folder.path() / "design.lpda";
    lpda::testing::writeText(design, sampleRequest);
    // In this Touchstone text "!" opens a comment, and the "#" line says megahertz, S-parameters
    // as real and imaginary parts, and 50 ohms. A row is thus a frequency and two numbers.
    const std::string measured =
        "! a VNA\n# MHZ S RI R 50\n144 0.1 -0.2\n145 0.05 -0.1\n146 0.12 0.1\n";
    lpda::testing::writeText(folder.path() / "vna.s1p", measured);
    // The row has one number after the frequency where the real and imaginary form needs two, so
    // the reader has to refuse it.
    const std::string refused = "# MHZ S RI R 50\n145 0.1\n";
    lpda::testing::writeText(folder.path() / "refused.s1p", refused);
    // The form has two parts, the design and the measured text. The second carries a file name,
    // which the refusal below must repeat.
    const auto post = [&](const std::string& text, const std::string& name) {
        return server.client().Post(
            "/api/simulate", server.withToken({{"X-LPDA-Language", "en"}}),
            httplib::MultipartFormDataItems{{"design", sampleRequest, "", "application/json"},
                                            {"measured", text, name, "application/octet-stream"}});
    };
    // Laid over the simulation as --measured lays it.
    auto answer = post(measured, "vna.s1p");
    ASSERT_TRUE(answer);
    const auto run = runLpda({"simulate", "--json", design.string(), "--measured",
                              (folder.path() / "vna.s1p").string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(simulationJsonOf(answer->body), run.out);
    // Refused with lpda's words, the file named as the page named it; nothing simulated.
    answer = post(refused, "refused.s1p");
    ASSERT_TRUE(answer);
    const auto refusal = runLpda({"simulate", "--json", design.string(), "--measured",
                                  (folder.path() / "refused.s1p").string()});
    ASSERT_NE(refusal.status, 0);
    // lpda was given a full path and names the file by it, while the page knows the bare name.
    // Cutting standard error at the name drops the folder and all that stands before it.
    const std::string said = refusal.err.substr(refusal.err.find("refused.s1p"));
    // The whole body is compared, so a progress line or a result beside the refusal would fail
    // too.
    EXPECT_EQ(answer->body, "error\n" + said) << refusal.err;
}

TEST(Serve, AClosedPageEndsItsRunsAndTheThirdSimulationWaits) {
    const EndlessNec2c nec2c;
    {
        const TestServer server;
        // One text serves all the pages: they ask for the same simulation, each over its own
        // connection, and Content-Length has to match the document's size.
        const std::string request =
            "POST /api/simulate HTTP/1.1\r\nHost: " + server.host() + "\r\n" + tokenHeader + ": " +
            server.server().token() + "\r\nContent-Type: application/json\r\nContent-Length: " +
            std::to_string(sampleRequest.size()) + "\r\n\r\n" + sampleRequest;
        std::vector<int> pages;
        std::vector<std::string> firstLines;
        // One page more than there are places. A page's first line is awaited before the next one
        // connects, so the places fill in a fixed order and the last page is the one that waits.
        for (int page = 0; page < maxSimulationsAtOnce + 1; ++page) {
            const int socket = connected(server.server().port());
            ASSERT_EQ(send(socket, request.data(), request.size(), 0),
                      static_cast<ssize_t>(request.size()));
            pages.push_back(socket);
            // Each page's first line: progress while it runs, waiting beyond the places.
            std::string seen;
            char buffer[512];
            while (seen.find("\nprogress ") == std::string::npos &&
                   seen.find("\nwaiting\n") == std::string::npos) {
                // The fake nec2c does not finish, so the first line is as far as this gets; it
                // reads no further and leaves the connection open to hold the place.
                const ssize_t count = recv(socket, buffer, sizeof buffer, 0);
                ASSERT_GT(count, 0);
                seen.append(buffer, static_cast<std::size_t>(count));
            }
            firstLines.push_back(seen.find("\nwaiting\n") != std::string::npos ? "waiting"
                                                                               : "progress");
        }
        // The list is written out, so this also fixes the number of places at two: another value
        // of maxSimulationsAtOnce changes the length of the list and fails here.
        EXPECT_EQ(firstLines, (std::vector<std::string>{"progress", "progress", "waiting"}));
        for (const int socket : pages) {
            close(socket);
        }
        // Every nec2c the server started ends once its page is gone.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const auto started = nec2c.started();
        for (const pid_t pid : started) {
            EXPECT_TRUE(endsSoon(pid)) << "nec2c " << pid << " outlived its page";
        }
        // Both running pages must have started at least one nec2c each; otherwise the loop above
        // could pass by having too little to check.
        EXPECT_GE(started.size(), static_cast<std::size_t>(maxSimulationsAtOnce));
    }
}

/// Runs `lpda serve`; when `interrupt` holds, reads its standard output until the address is
/// there and then interrupts it as Ctrl+C does. What it printed is in the result's `out`.
lpda::testing::ProgramRun serve(const std::vector<std::string>& arguments, bool interrupt) {
    // The program writes into ends[1] and the test reads from ends[0]. Standard output has to be
    // read while the program runs, since the address is the sign that it can be interrupted.
    int ends[2];
    EXPECT_EQ(pipe(ends), 0);
    std::string out;
    auto run = runLpda(
        arguments, nullptr,
        [&](pid_t pid) {
            // This process must give up its own copy of the writing end. While it is open the
            // reads below never see the end of the output, even after the program has gone.
            close(ends[1]);
            char buffer[256];
            ssize_t count = 0;
            while (out.find("/#") == std::string::npos &&
                   (count = read(ends[0], buffer, sizeof buffer)) > 0) {
                out.append(buffer, static_cast<std::size_t>(count));
            }
            // The first loop ends with a positive count when "/#" was found, and with 0 or less
            // when the output ended without it. In the second case the program is finished or
            // finishing, and no signal is sent.
            if (interrupt && count > 0) {
                kill(pid, SIGINT);
            }
            // Reading goes on to the end of the output, which comes when the program closes it.
            // This gathers the rest and keeps the program from blocking on a full pipe.
            while ((count = read(ends[0], buffer, sizeof buffer)) > 0) {
                out.append(buffer, static_cast<std::size_t>(count));
            }
        },
        ends[1]);
    close(ends[0]);
    run.out = out;
    return run;
}

TEST(Serve, AGivenBusyPortIsAnError) {
    httplib::Server holder;
    const int busy = holder.bind_to_any_port("127.0.0.1");
    ASSERT_GT(busy, 0);
    // The server object above keeps the port bound until the test ends. No interrupt is sent, so
    // the program has to end by itself, or the reading in serve would not return.
    const auto run = serve({"serve", "--no-open", "--port", std::to_string(busy)}, false);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("port " + std::to_string(busy) + " is busy"), std::string::npos)
        << run.err;
}

TEST(Serve, ABusyDefaultPortGivesTheNextFreeOneSaidPlainly) {
    const std::string said =
        "Port " + std::to_string(defaultServePort) + " is busy; the designer takes port ";
    // The default port held by us, or by another lpda serve (the browser tests', a user's):
    // busy either way, unless that other one lets it go meanwhile — then try again.
    for (int attempt = 0; attempt < 20; ++attempt) {
        httplib::Server holder;
        // False means that some other program has the port, which suits the test as well: lpda
        // must find it busy in both cases.
        const bool held = holder.bind_to_port("127.0.0.1", defaultServePort);
        const auto run = serve({"serve", "--no-open"}, true);
        EXPECT_EQ(run.status, 0) << run.err;
        // Output without the sentence about the busy port means that lpda got the default port.
        // That is impossible while we hold it, hence the assertion, and otherwise the other holder
        // has let go and another try is due.
        if (run.out.rfind(said, 0) != 0) {
            ASSERT_FALSE(held) << "the port was ours, yet: " << run.out;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            continue;
        }
        // stoi reads the digits right behind the sentence and stops at the first other character,
        // so the rest of the output does no harm.
        const int taken = std::stoi(run.out.substr(said.size()));
        // Greater, not greater by exactly one: the port after the default may be busy too.
        EXPECT_GT(taken, defaultServePort);
        EXPECT_NE(
            run.out.find("The designer page: http://127.0.0.1:" + std::to_string(taken) + "/#"),
            std::string::npos)
            << run.out;
        return;
    }
    GTEST_SKIP() << "port " << defaultServePort << " was taken and let go at every try";
}

TEST(Serve, AnInterruptEndsTheServer) {
    // A port that was free a moment ago.
    const int port = freePort();
    const auto run = serve({"serve", "--no-open", "--port", std::to_string(port)}, true);
    // Between freePort and this start another program can take the port. That says nothing about
    // the interrupt, so the test is skipped and not failed.
    if (run.status == 1 && run.err.find("busy") != std::string::npos) {
        GTEST_SKIP() << "the port was taken meanwhile";
    }
    // Status 0 shows that the program handles SIGINT and returns in the ordinary way, with nothing
    // on standard error.
    EXPECT_EQ(run.status, 0) << run.err;
    // The address must be the very start of the output, so no sentence about a busy port comes
    // before it, and the port is the one that was asked for.
    EXPECT_EQ(
        run.out.rfind("The designer page: http://127.0.0.1:" + std::to_string(port) + "/#", 0), 0u)
        << run.out;
    EXPECT_EQ(run.err, "");
}

}  // namespace
}  // namespace lpda::cli
