// What the tests of a closed page need: a raw connection to the server, and a nec2c first on
// PATH that writes its process id and never finishes, so that the runs a page started can be
// found and seen to end.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/lpda/lpda_program.h"
#include "tests/support/temp_dir.h"

namespace lpda::cli {

/// A connection to the server's port on the loopback address.
inline int connected(int port) {
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    return socket;
}

/// Whether the process ends within three seconds.
inline bool endsSoon(pid_t pid) {
    for (int attempt = 0; attempt < 300; ++attempt) {
        if (kill(pid, 0) != 0) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

/// The never-ending nec2c, alone on PATH while it lives.
class EndlessNec2c {
  public:
    EndlessNec2c() : before_(std::getenv("PATH")) {
        const auto fake = folder_.path() / "nec2c";
        lpda::testing::writeText(fake, "#!/bin/sh\necho $$ >> " +
                                           (folder_.path() / "pids").string() +
                                           "\nexec /bin/sleep 60\n");
        std::filesystem::permissions(fake, std::filesystem::perms::owner_all);
        setenv("PATH", folder_.path().c_str(), 1);
    }
    ~EndlessNec2c() { setenv("PATH", before_.c_str(), 1); }
    EndlessNec2c(const EndlessNec2c&) = delete;
    EndlessNec2c& operator=(const EndlessNec2c&) = delete;

    /// The process ids of the runs started so far.
    std::vector<pid_t> started() const {
        std::istringstream pids(lpda::testing::fileText(folder_.path() / "pids"));
        std::vector<pid_t> found;
        for (pid_t pid = 0; pids >> pid;) {
            found.push_back(pid);
        }
        return found;
    }

  private:
    lpda::testing::TempDir folder_;
    std::string before_;
};

}  // namespace lpda::cli
