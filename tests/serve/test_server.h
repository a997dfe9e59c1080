// A designer server of the test's own on a free port, answering on a thread of its own, and
// httplib's client to ask it.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <string>
#include <thread>

#include "lpda/command/serve_command.h"

namespace lpda::cli {

class TestServer {
  public:
    explicit TestServer(std::chrono::seconds timeout = std::chrono::seconds(10),
                        std::chrono::seconds wholeRequest = std::chrono::seconds(30))
        : server_(timeout, wholeRequest) {
        server_.bind(0, false);
        thread_ = std::thread([this] { server_.run(); });
        // Listening once a request is answered.
        for (int attempt = 0; attempt < 200; ++attempt) {
            if (client().Get("/")) {
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ADD_FAILURE() << "the server does not answer";
    }
    ~TestServer() {
        server_.stop();
        thread_.join();
    }
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    /// A client of the server; a long read timeout, for the searches and simulations.
    httplib::Client client() const {
        httplib::Client client("127.0.0.1", server_.port());
        client.set_connection_timeout(5);
        client.set_read_timeout(120);
        return client;
    }
    httplib::Headers withToken(httplib::Headers headers = {}) const {
        headers.emplace(tokenHeader, server_.token());
        return headers;
    }
    /// The answer of a POST in English, with the token or without: its status, then its body.
    std::string post(const std::string& path, const std::string& document,
                     bool withToken = true) const {
        httplib::Headers headers = {{"X-LPDA-Language", "en"}};
        if (withToken) {
            headers.emplace(tokenHeader, server_.token());
        }
        auto answer = client().Post(path, headers, document, "application/json");
        return answer ? std::to_string(answer->status) + "\n" + answer->body : "no answer";
    }
    std::string host() const { return "127.0.0.1:" + std::to_string(server_.port()); }
    const DesignerServer& server() const { return server_; }

  private:
    DesignerServer server_;
    std::thread thread_;
};

}  // namespace lpda::cli
