// `lpda serve`: the designer page in the browser, served on the loopback address alone to the
// holder of a token made fresh at each start. The page's files are built into lpda; what the
// page shows of a design is what lpda's commands print for it, computed by the same functions.
#pragma once

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>

namespace lpda::cli {

/// The port tried first when none is given.
inline constexpr int defaultServePort = 8742;

/// Bodies beyond this are refused with 413: a design is a few kB, a Touchstone file a few MB.
inline constexpr std::size_t serveBodyLimit = 4 * 1024 * 1024;

/// Simulations run at once; more wait for a place.
inline constexpr int maxSimulationsAtOnce = 2;

/// A server that cannot start: the port is busy or cannot be bound.
struct ServeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// The token's header on every request of the page's data.
inline constexpr const char* tokenHeader = "X-LPDA-Token";

class DesignerServer {
  public:
    /// A request not read or answered within `timeout` (each read or write of it), or not read
    /// whole (its line, headers and body) within `wholeRequest`, is dropped: the latter with
    /// 408.
    explicit DesignerServer(std::chrono::seconds timeout = std::chrono::seconds(10),
                            std::chrono::seconds wholeRequest = std::chrono::seconds(30));
    ~DesignerServer();
    DesignerServer(const DesignerServer&) = delete;
    DesignerServer& operator=(const DesignerServer&) = delete;

    /// Binds to 127.0.0.1: the port given, or, when it was not given and that one is busy, the
    /// next free one above it; port 0: any free one. Throws ServeError. Returns the port bound.
    int bind(int port, bool portGiven);
    /// Answers requests until stop(); call after bind().
    void run();
    /// Ends run(), the requests in hand and every run they started.
    void stop();

    int port() const;
    const std::string& token() const;
    /// The address with its token: http://127.0.0.1:PORT/#TOKEN.
    std::string address() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

struct ServeOptions {
    int port = defaultServePort;
    bool portGiven = false;
    bool openBrowser = true;
};

/// Runs the server until interrupted; prints the address (and, when the port was busy, which
/// one it took instead). Returns the exit status.
int runServe(const ServeOptions& options);

}  // namespace lpda::cli
