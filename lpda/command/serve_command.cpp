#include "lpda/command/serve_command.h"

#include <httplib.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <semaphore>
#include <sstream>
#include <string_view>
#include <thread>

#include "console/translation.h"
#include "lpda/antenna/design_input.h"
#include "lpda/command/lpda_system.h"
#include "lpda/command/serve_design.h"
#include "lpda/command/serve_files.h"
#include "lpda/command/serve_pattern.h"
#include "lpda/command/serve_search.h"
#include "lpda/command/serve_simulate.h"
#include "lpda/command/serve_socket.h"
#include "lpda/command/serve_stream.h"
#include "lpda/command/web_files.h"

namespace lpda::cli {
namespace {

/// How many ports above the first one a server without --port tries.
constexpr int portsTried = 100;

/// The page may load its own scripts, styles and pictures and talk to this server, nothing
/// else; no other page may frame it.
constexpr const char* contentSecurityPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data: blob:; "
    "connect-src 'self'; font-src 'self'; worker-src 'self' blob:; base-uri 'none'; "
    "form-action 'none'; frame-ancestors 'none'";

/// 128 bits from the system's random source, as hex.
std::string freshToken() {
    std::random_device source;
    std::string token;
    constexpr char digits[] = "0123456789abcdef";
    for (int word = 0; word < 4; ++word) {
        const unsigned int bits = source();
        for (int nibble = 0; nibble < 8; ++nibble) {
            token += digits[(bits >> (nibble * 4)) & 0xfu];
        }
    }
    return token;
}

/// Compares in a time that does not tell how much of the token was right.
bool sameToken(const std::string& given, const std::string& token) {
    if (given.size() != token.size()) {
        return false;
    }
    unsigned char difference = 0;
    for (std::size_t index = 0; index < token.size(); ++index) {
        difference |= static_cast<unsigned char>(given[index] ^ token[index]);
    }
    return difference == 0;
}

/// The bytes as a gzip file (zlib at its best compression).
std::string gzipOf(std::string_view bytes) {
    z_stream stream{};
    // 15 + 16: the largest window, with gzip's header and trailer.
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) !=
        Z_OK) {
        throw std::runtime_error("zlib: no compressor");
    }
    std::string compressed(deflateBound(&stream, static_cast<uLong>(bytes.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(compressed.data());
    stream.avail_out = static_cast<uInt>(compressed.size());
    const int status = deflate(&stream, Z_FINISH);
    compressed.resize(stream.total_out);
    deflateEnd(&stream);
    if (status != Z_STREAM_END) {
        throw std::runtime_error("zlib: the page's file was not compressed");
    }
    return compressed;
}

/// Whether compressing a file of this type pays (text does, pictures are compressed already).
bool compressible(std::string_view type) {
    return type.starts_with("text/") || type.starts_with("application/json") ||
           type.starts_with("image/svg+xml");
}

/// Whether an Accept-Encoding header takes gzip: named (or "*" is, gzip not named), and
/// not with q=0.
bool acceptsGzip(const std::string& header) {
    std::optional<double> gzip;
    std::optional<double> any;
    std::stringstream list(header);
    for (std::string item; std::getline(list, item, ',');) {
        std::erase_if(item, [](char c) { return c == ' ' || c == '\t'; });
        for (char& c : item) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        const auto parameters = item.find(';');
        const std::string name = item.substr(0, parameters);
        double weight = 1;
        if (parameters != std::string::npos && item.compare(parameters + 1, 2, "q=") == 0) {
            weight = std::strtod(item.c_str() + parameters + 3, nullptr);
        }
        if (name == "gzip") {
            gzip = weight;
        } else if (name == "*") {
            any = weight;
        }
    }
    const auto taken = gzip ? gzip : any;
    return taken && *taken > 0;
}

/// The numeric address and port of the socket's peer (or of its own end); httplib's header
/// brings each system's socket calls.
void addressOf(socket_t socket, bool peer, std::string& ip, int& port) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    auto* name = reinterpret_cast<sockaddr*>(&address);
    if ((peer ? getpeername(socket, name, &length) : getsockname(socket, name, &length)) != 0) {
        return;
    }
    std::array<char, NI_MAXHOST> host{};
    std::array<char, NI_MAXSERV> service{};
    if (getnameinfo(name, length, host.data(), host.size(), service.data(), service.size(),
                    NI_NUMERICHOST | NI_NUMERICSERV) == 0) {
        ip = host.data();
        port = std::atoi(service.data());
    }
}

/// Whether this thread's request ran past its deadline, or past the bytes a request may have
/// (read by the error handler, which then answers 408 or 413).
thread_local bool requestTooSlow = false;
thread_local bool requestTooLarge = false;

/// A connection's bytes as httplib reads and writes them: each read within the read timeout,
/// and all of a request's reads within its deadline, so that a client that sends a byte now
/// and then does not hold one of the server's threads for long.
class DeadlineStream final : public httplib::Stream {
  public:
    DeadlineStream(socket_t socket, std::chrono::milliseconds readTimeout,
                   std::chrono::milliseconds writeTimeout, std::size_t byteLimit)
        : socket_(socket),
          readTimeout_(readTimeout),
          writeTimeout_(writeTimeout),
          byteLimit_(byteLimit) {}

    /// A request begins: its reads must end by `deadline`, and take at most the byte limit
    /// (the library caps each header line and the body, not the count of header lines).
    void startRequest(std::chrono::steady_clock::time_point deadline) {
        deadline_ = deadline;
        bytesRead_ = 0;
        requestTooSlow = requestTooLarge = false;
    }
    bool tooSlow() const { return tooSlow_ || tooLarge_; }
    bool holdsBytes() const { return next_ < end_; }

    bool is_readable() const override { return holdsBytes() || waitToRead() > 0; }
    bool is_writable() const override {
        return connection::wait(socket_, true, static_cast<int>(writeTimeout_.count())) > 0;
    }

    ssize_t read(char* into, size_t size) override {
        if (!holdsBytes()) {
            if (waitToRead() <= 0) {
                return -1;
            }
            const long long got = connection::receive(socket_, buffer_.data(), buffer_.size());
            if (got <= 0) {
                return got < 0 ? -1 : 0;
            }
            next_ = 0;
            end_ = static_cast<std::size_t>(got);
        }
        const std::size_t taken = std::min(size, end_ - next_);
        if (bytesRead_ + taken > byteLimit_) {
            tooLarge_ = requestTooLarge = true;
            return -1;
        }
        std::copy_n(buffer_.data() + next_, taken, into);
        next_ += taken;
        bytesRead_ += taken;
        return static_cast<ssize_t>(taken);
    }

    ssize_t write(const char* bytes, size_t size) override {
        if (!is_writable()) {
            return -1;
        }
        return static_cast<ssize_t>(connection::sendSome(socket_, bytes, size));
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        addressOf(socket_, true, ip, port);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        addressOf(socket_, false, ip, port);
    }
    socket_t socket() const override { return socket_; }

  private:
    /// Waits for bytes up to the read timeout, or to the deadline where that comes first;
    /// past the deadline the request is too slow.
    int waitToRead() const {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline_ - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            tooSlow_ = requestTooSlow = true;
            return -1;
        }
        const int ready = connection::wait(socket_, false,
                                           static_cast<int>(std::min(left, readTimeout_).count()));
        if (ready == 0 && std::chrono::steady_clock::now() >= deadline_) {
            tooSlow_ = requestTooSlow = true;
            return -1;
        }
        return ready;
    }

    socket_t socket_;
    std::chrono::milliseconds readTimeout_;
    std::chrono::milliseconds writeTimeout_;
    std::chrono::steady_clock::time_point deadline_ = std::chrono::steady_clock::time_point::max();
    mutable bool tooSlow_ = false;
    std::size_t byteLimit_;
    std::size_t bytesRead_ = 0;
    bool tooLarge_ = false;
    std::array<char, 4096> buffer_{};
    std::size_t next_ = 0;
    std::size_t end_ = 0;
};

/// httplib's server, its connections read through DeadlineStream: the library's own place
/// for a server of another transport (its TLS server takes it so).
class DeadlineServer final : public httplib::Server {
  public:
    /// Each request's whole reading (its request line, headers and body) within `whole`, and
    /// of at most `bytes`.
    void setRequestLimits(std::chrono::milliseconds whole, std::size_t bytes) {
        whole_ = whole;
        bytes_ = bytes;
    }

  private:
    bool process_and_close_socket(socket_t socket) override {
        using std::chrono::milliseconds;
        using std::chrono::seconds;
        DeadlineStream stream(
            socket,
            seconds(read_timeout_sec_) + std::chrono::duration_cast<milliseconds>(
                                             std::chrono::microseconds(read_timeout_usec_)),
            seconds(write_timeout_sec_) + std::chrono::duration_cast<milliseconds>(
                                              std::chrono::microseconds(write_timeout_usec_)),
            bytes_);
        bool answered = false;
        for (std::size_t left = keep_alive_max_count_; left > 0 && nextRequestComes(stream);
             --left) {
            stream.startRequest(std::chrono::steady_clock::now() + whole_);
            bool closed = false;
            answered = process_request(stream, left == 1, closed, nullptr);
            if (!answered || closed || stream.tooSlow()) {
                break;
            }
        }
        connection::shut(socket);
        return answered;
    }

    /// Waits, up to the keep-alive timeout, for the next request's first bytes; a stopping
    /// server stops waiting.
    bool nextRequestComes(const DeadlineStream& stream) const {
        if (stream.holdsBytes()) {
            return true;
        }
        const auto end =
            std::chrono::steady_clock::now() + std::chrono::seconds(keep_alive_timeout_sec_);
        while (svr_sock_ != INVALID_SOCKET) {
            const int ready = connection::wait(stream.socket(), false, 10);
            if (ready != 0) {
                return ready > 0;
            }
            if (std::chrono::steady_clock::now() > end) {
                return false;
            }
        }
        return false;
    }

    std::chrono::milliseconds whole_ = std::chrono::seconds(30);
    std::size_t bytes_ = std::numeric_limits<std::size_t>::max();
};

void refuse(httplib::Response& response, int status, const std::string& why) {
    response.status = status;
    response.set_content(nlohmann::json{{"error", why}}.dump(), "application/json");
}

}  // namespace

/// What ends a simulation that nobody waits for any more.

struct DesignerServer::State {
    DeadlineServer server;
    /// Simulations at once; the others wait, and the page says so.
    std::counting_semaphore<> simulations{maxSimulationsAtOnce};
    std::atomic<bool> stopping{false};
    std::string token = freshToken();
    int port = 0;
    /// The page's files gzip-compressed, made as they are first asked for.
    std::mutex gzipMutex;
    std::map<const WebFile*, std::string> gzipCache;

    std::string_view gzipped(const WebFile& file) {
        const std::lock_guard lock(gzipMutex);
        auto [place, made] = gzipCache.try_emplace(&file);
        if (made) {
            place->second = gzipOf(file.body);
        }
        return place->second;
    }

    /// Whether the request is for this server by its own name, from its own page (or from no
    /// page at all, as a command-line client asks): a page of another site that made its name
    /// resolve to 127.0.0.1 sends its own name as Host, and its own origin.
    bool fromOwnPage(const httplib::Request& request) const {
        const std::string portText = std::to_string(port);
        const std::string host = request.get_header_value("Host");
        if (host != "127.0.0.1:" + portText && host != "localhost:" + portText) {
            return false;
        }
        if (request.has_header("Origin")) {
            const std::string origin = request.get_header_value("Origin");
            if (origin != "http://127.0.0.1:" + portText &&
                origin != "http://localhost:" + portText) {
                return false;
            }
        }
        const std::string site = request.get_header_value("Sec-Fetch-Site");
        return site.empty() || site == "same-origin" || site == "none";
    }
};

DesignerServer::DesignerServer(std::chrono::seconds timeout, std::chrono::seconds wholeRequest)
    : state_(std::make_unique<State>()) {
    auto& server = state_->server;
    // A request: its headers (a few kB from a browser; 64 kB at most) and its body.
    server.setRequestLimits(wholeRequest, serveBodyLimit + 64 * 1024);
    server.set_default_headers({{"Content-Security-Policy", contentSecurityPolicy},
                                {"X-Content-Type-Options", "nosniff"},
                                {"Referrer-Policy", "no-referrer"},
                                {"Cross-Origin-Opener-Policy", "same-origin"},
                                {"Cross-Origin-Resource-Policy", "same-origin"},
                                {"X-Frame-Options", "DENY"}});
    // The library's default shares the port (SO_REUSEPORT): another program could then take
    // part of the page's requests, and a busy port would pass for a free one. The port is ours
    // alone; only a port left in TIME_WAIT by a server that ended may be taken again.
    server.set_socket_options([](socket_t socket) {
        int yes = 1;
#ifdef _WIN32
        setsockopt(socket, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes),
                   sizeof yes);
#else
        setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
#endif
    });
    // Answers go out at once, not after the peer's delayed acknowledgement (40 ms on Linux).
    server.set_tcp_nodelay(true);
    server.set_payload_max_length(serveBodyLimit);
    server.set_read_timeout(timeout);
    server.set_write_timeout(timeout);
    server.set_keep_alive_timeout(timeout.count());
    server.set_keep_alive_max_count(100);

    server.set_pre_routing_handler(
        [this](const httplib::Request& request, httplib::Response& response) {
            if (!state_->fromOwnPage(request)) {
                refuse(response, 403, "not this server's own page");
                return httplib::Server::HandlerResponse::Handled;
            }
            if (request.path.rfind("/api/", 0) == 0 &&
                !sameToken(request.get_header_value(tokenHeader), state_->token)) {
                refuse(response, 403, "no valid token");
                return httplib::Server::HandlerResponse::Handled;
            }
            return httplib::Server::HandlerResponse::Unhandled;
        });

    // The page's files as they are built in, or gzip-compressed (once, then kept) for a browser
    // that takes it. Given with their length, the library sends them as they are: it would
    // otherwise compress each answer anew, with brotli's slowest setting where it has brotli.
    server.Get(R"(/[A-Za-z0-9_./-]*)", [this](const httplib::Request& request,
                                              httplib::Response& response) {
        const WebFile* file = webFileOf(request.path == "/" ? "/index.html" : request.path);
        if (file == nullptr) {
            refuse(response, 404, "no such file");
            return;
        }
        std::string_view bytes = file->body;
        if (compressible(file->type) && acceptsGzip(request.get_header_value("Accept-Encoding"))) {
            bytes = state_->gzipped(*file);
            response.set_header("Content-Encoding", "gzip");
        }
        response.set_header("Vary", "Accept-Encoding");
        response.set_header("Cache-Control", "no-cache");
        response.set_content_provider(
            bytes.size(), std::string(file->type),
            [bytes](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                return sink.write(bytes.data() + offset, length);
            });
    });

    // Each answer is what a subcommand prints for the document in the body.
    const auto answer = [](std::string (*compute)(const std::string&), const char* type) {
        return [compute, type](const httplib::Request& request, httplib::Response& response) {
            response.set_header("Cache-Control", "no-store");
            // lpda's refusals in the page's language where it is English; else the locale's.
            std::optional<EnglishOnly> english;
            if (request.get_header_value("X-LPDA-Language") == "en") {
                english.emplace();
            }
            try {
                response.set_content(compute(request.body), type);
            } catch (const std::exception& error) {
                refuse(response, 422, error.what());
            }
        };
    };
    server.Post("/api/table", answer(tableAnswer, "application/json"));
    server.Post("/api/table-csv", answer(tableCsvAnswer, "text/csv; charset=utf-8"));
    server.Post("/api/nec", answer(necDeckAnswer, "text/plain; charset=utf-8"));
    server.Post("/api/design-file", answer(designFileAnswer, "application/json"));
    server.Post("/api/data-set", answer(dataSetAnswer, "application/octet-stream"));

    // A simulation streams its progress, then the bytes of `lpda simulate --json`.
    server.Post(
        "/api/simulate", [this](const httplib::Request& request, httplib::Response& response) {
            response.set_header("Cache-Control", "no-store");
            const bool english = request.get_header_value("X-LPDA-Language") == "en";
            // The design alone, or (multipart) the design and a measured .s1p beside it.
            std::string document = request.body;
            std::optional<MeasuredFile> measured;
            if (request.is_multipart_form_data()) {
                document = request.get_file_value("design").content;
                if (request.has_file("measured")) {
                    const auto file = request.get_file_value("measured");
                    measured = MeasuredFile{file.filename.empty() ? "measured.s1p" : file.filename,
                                            file.content};
                }
            }
            // ?at=MHZ[,MHZ...]: the patterns at those frequencies, as --at gives them.
            std::vector<double> atMHz;
            std::stringstream list(request.get_param_value("at"));
            for (std::string item; std::getline(list, item, ',');) {
                char* end = nullptr;
                const double mhz = std::strtod(item.c_str(), &end);
                if (item.empty() || *end != '\0' || !(mhz > 0) || !std::isfinite(mhz)) {
                    refuse(response, 400, "at: frequencies in MHz above 0, not " + item);
                    return;
                }
                atMHz.push_back(mhz);
            }
            streamRun(response, state_->simulations, state_->stopping, english,
                      [document, atMHz, measured](ProgressLines& lines) {
                          return simulationAnswer(document, atMHz, measured, lines.progress());
                      });
        });

    addPatternRoute(server, state_->simulations, state_->stopping);
    addSearchRoute(server, state_->simulations, state_->stopping);
    addSimulationFileRoute(server, state_->simulations, state_->stopping);

    server.set_error_handler([](const httplib::Request&, httplib::Response& response) {
        if (requestTooSlow) {
            refuse(response, 408, "the request took too long");
            return;
        }
        if (requestTooLarge) {
            refuse(response, 413, "the request is too large");
            return;
        }
        if (response.body.empty()) {
            const char* what = response.status == 413   ? "the request is too large"
                               : response.status == 404 ? "no such file"
                                                        : "refused";
            refuse(response, response.status, what);
        }
    });
}

DesignerServer::~DesignerServer() {
    stop();
}

int DesignerServer::bind(int port, bool portGiven) {
    if (port == 0) {
        state_->port = state_->server.bind_to_any_port("127.0.0.1");
        if (state_->port <= 0) {
            throw ServeError(tr("no free port from ") + "1" + tr(" to ") + "65535");
        }
        return state_->port;
    }
    const int last = portGiven ? port : port + portsTried - 1;
    for (int candidate = port; candidate <= last && candidate <= 65535; ++candidate) {
        if (state_->server.bind_to_port("127.0.0.1", candidate)) {
            state_->port = candidate;
            return candidate;
        }
    }
    if (portGiven) {
        throw ServeError(tr("port ") + std::to_string(port) +
                         tr(" is busy or cannot be used; give another --port or none"));
    }
    throw ServeError(tr("no free port from ") + std::to_string(port) + tr(" to ") +
                     std::to_string(last));
}

void DesignerServer::run() {
    state_->server.listen_after_bind();
}

void DesignerServer::stop() {
    state_->stopping = true;
    state_->server.stop();
}

int DesignerServer::port() const {
    return state_->port;
}

const std::string& DesignerServer::token() const {
    return state_->token;
}

std::string DesignerServer::address() const {
    return "http://127.0.0.1:" + std::to_string(state_->port) + "/#" + state_->token;
}

int runServe(const ServeOptions& options) {
    DesignerServer server;
    const int port = server.bind(options.port, options.portGiven);
    std::thread answering;
    std::atomic<bool> answered{false};
    return serveUntilInterrupted(
        [&] {
            // Said once the interrupt is held back: from then on Ctrl+C ends the server well.
            if (port != options.port) {
                std::cout << tr("Port ") << options.port << tr(" is busy; the designer takes port ")
                          << port << ".\n";
            }
            std::cout
                << tr("The designer page: ") << server.address() << '\n'
                << tr("Keep this address to yourself: it holds the key to the page. Ctrl+C ends "
                      "the server.")
                << '\n'
                << std::flush;
            answering = std::thread([&] {
                server.run();
                answered = true;
            });
            if (options.openBrowser) {
                openInBrowser(server.address());
            }
        },
        [&] {
            // An interrupt may come before the server is listening: asked again until it ends.
            while (!answered) {
                server.stop();
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            answering.join();
        });
}

}  // namespace lpda::cli
