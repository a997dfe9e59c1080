#include "platform/child_process.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace lpda {
namespace {

struct Outcome {
    ChildResult result;
    std::string output;
    int idleCalls = 0;
};

Outcome run(const std::vector<std::string>& argv) {
    Outcome outcome;
    outcome.result = runChildProcess(
        argv, [&](std::string_view bytes) { outcome.output.append(bytes); },
        [&] {
            ++outcome.idleCalls;
            return ChildWait::carryOn;
        });
    return outcome;
}

Outcome shell(const std::string& script) {
    return run({"/bin/sh", "-c", script});
}

int openDescriptors() {
    int count = 0;
    if (DIR* folder = opendir("/proc/self/fd")) {
        while (readdir(folder) != nullptr) {
            ++count;
        }
        closedir(folder);
    }
    return count;
}

bool processGone(pid_t pid) {
    // Gone, or a zombie nobody reaps yet (reparented): either way it no longer runs.
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("State:", 0) == 0) {
            return line.find('Z') != std::string::npos;
        }
    }
    return true;
}

TEST(RunChildProcess, OutputAndErrorArriveThroughOnePipeInTheOrderWritten) {
    const Outcome done = shell("echo one; echo two >&2; echo three");
    ASSERT_TRUE(done.result.started);
    EXPECT_EQ(done.output, "one\ntwo\nthree\n");
}

TEST(RunChildProcess, ArgumentsReachTheProgramUnchangedWithoutAShell) {
    const Outcome done = run({"/bin/echo", "a  b", "$HOME", "*", "x;y"});
    ASSERT_TRUE(done.result.started);
    EXPECT_EQ(done.output, "a  b $HOME * x;y\n");
}

TEST(RunChildProcess, AChildWritingMoreThanThePipeHoldsRunsToItsEnd) {
    // 1 MiB on standard output and as much on standard error: an undrained pipe stalls the
    // child after 64 KiB.
    const Outcome done = shell("head -c 1048576 /dev/zero; head -c 1048576 /dev/zero >&2; exit 4");
    ASSERT_TRUE(done.result.started);
    EXPECT_EQ(done.output.size(), 2u * 1048576u);
    EXPECT_EQ(done.output.find_first_not_of('\0'), std::string::npos);
    EXPECT_EQ(done.result.exitStatus, 4);
}

// Run as a child by the test below: widens its output pipe to twice `LPDA_PIPE_BYTES` bytes
// (a privileged program may go beyond the system's usual limit), writes that many in one
// write, names itself in `LPDA_WRITTEN` and ends, without the test framework's closing lines.
TEST(RunChildProcessHelper, DISABLED_FillsAWidePipeAndEnds) {
    std::fflush(stdout);
    const int bytes = std::stoi(std::getenv("LPDA_PIPE_BYTES"));
    int status = 0;
    if (::fcntl(STDOUT_FILENO, F_SETPIPE_SZ, 2 * bytes) < 2 * bytes) {
        status = 3;
    } else {
        const std::string filling = std::string(static_cast<std::size_t>(bytes) - 4, 'x') + "end\n";
        if (::write(STDOUT_FILENO, filling.data(), filling.size()) != bytes) {
            status = 4;
        }
    }
    std::ofstream(std::getenv("LPDA_WRITTEN")) << ::getpid() << '\n';
    std::_Exit(status);
}

TEST(RunChildProcess, AllAChildWroteIsReadThoughItEndsBeforeAnyOfItIsRead) {
    // The child fills its pipe and ends before the reading gets to it: everything it left in
    // the pipe is read, however much the pipe holds.
    testing::TempDir folder(false);
    const std::string written = (folder.path() / "written").string();
    const int bytes = 4 << 20;
    ::setenv("LPDA_PIPE_BYTES", std::to_string(bytes).c_str(), 1);
    ::setenv("LPDA_WRITTEN", written.c_str(), 1);
    std::string output;
    bool first = true;
    const ChildResult result = runChildProcess(
        {"/proc/self/exe", "--gtest_also_run_disabled_tests",
         "--gtest_filter=RunChildProcessHelper.DISABLED_FillsAWidePipeAndEnds"},
        [&](std::string_view chunk) { output.append(chunk); },
        [&] {
            // The first idle comes as the child starts: it waits there for the child's end.
            if (first) {
                first = false;
                for (int i = 0; i < 3000 && !std::ifstream(written).good(); ++i) {
                    ::usleep(10000);
                }
                if (std::ifstream in{written}; in) {
                    pid_t pid = 0;
                    in >> pid;
                    for (int i = 0; i < 3000 && !processGone(pid); ++i) {
                        ::usleep(10000);
                    }
                }
            }
            return ChildWait::carryOn;
        });
    ::unsetenv("LPDA_PIPE_BYTES");
    ::unsetenv("LPDA_WRITTEN");
    ASSERT_TRUE(result.started);
    if (result.exitStatus == 3) {
        GTEST_SKIP() << "a pipe of " << bytes << " bytes needs the right to exceed the limit";
    }
    ASSERT_EQ(result.exitStatus, 0);
    // After the test framework's opening lines.
    const std::string filling = std::string(static_cast<std::size_t>(bytes) - 4, 'x') + "end\n";
    ASSERT_GE(output.size(), filling.size());
    EXPECT_TRUE(output.compare(output.size() - filling.size(), filling.size(), filling) == 0)
        << output.size() << " bytes read, ending in \"" << output.substr(output.size() - 8) << "\"";
}

TEST(RunChildProcess, ExitStatusIsHandedBack) {
    struct Case {
        const char* script;
        int exitStatus;
    };
    const Case cases[] = {
        {"exit 0", 0},
        {"exit 7", 7},
        {"exit 255", 255},
        {"kill -KILL $$", 128 + 9},  // ended by a signal, reported as shells do
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        const Outcome done = shell(c.script);
        ASSERT_TRUE(done.result.started);
        EXPECT_EQ(done.result.exitStatus, c.exitStatus);
    }
}

TEST(RunChildProcess, AProgramThatCannotStartIsReportedWithItsError) {
    struct Case {
        std::vector<std::string> argv;
        int error;
    };
    const Case cases[] = {
        {{"/nonexistent/program"}, ENOENT},
        {{"/etc/passwd"}, EACCES},  // not executable, for root too
        {{"/"}, EACCES},            // a folder
        {{""}, EINVAL},
        {{}, EINVAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argv.empty() ? std::string("(no argv)") : "'" + c.argv.front() + "'");
        const Outcome done = run(c.argv);
        EXPECT_FALSE(done.result.started);
        EXPECT_EQ(done.result.error, c.error);
        EXPECT_EQ(done.output, "");
    }
}

TEST(RunChildProcess, NamesAreNotSearchedOnPath) {
    // argv[0] is a path: "sh" alone would be a file in the current folder.
    const Outcome done = run({"sh", "-c", "exit 0"});
    EXPECT_FALSE(done.result.started);
    EXPECT_EQ(done.result.error, ENOENT);
}

TEST(RunChildProcess, IdleIsCalledWhileTheChildRuns) {
    const Outcome done = shell("sleep 0.3; echo late");
    ASSERT_TRUE(done.result.started);
    EXPECT_EQ(done.output, "late\n");
    EXPECT_GE(done.idleCalls, 1);
}

TEST(RunChildProcess, OutputIsHandedOverWhileTheChildRuns) {
    // The child goes on only once the test has seen its first line (it gives up after a
    // while, so a fault shows as "gave up" instead of a hang).
    testing::TempDir folder(false);
    const std::string go = (folder.path() / "go").string();
    std::string output;
    const ChildResult result =
        runChildProcess({"/bin/sh", "-c",
                         "echo first; i=0; while [ ! -e '" + go +
                             "' ] && [ $i -lt 1000 ]; do sleep 0.01; i=$((i+1)); done;"
                             " if [ -e '" +
                             go + "' ]; then echo second; else echo gave up; fi"},
                        [&](std::string_view bytes) {
                            output.append(bytes);
                            if (output.find("first\n") != std::string::npos) {
                                std::ofstream(go).put('x');
                            }
                        });
    ASSERT_TRUE(result.started);
    EXPECT_EQ(output, "first\nsecond\n");
}

TEST(RunChildProcess, LeavesNoZombieAndNoOpenDescriptor) {
    const int before = openDescriptors();
    for (const char* script : {"echo x", "exit 3", "kill -KILL $$"}) {
        SCOPED_TRACE(script);
        ASSERT_TRUE(shell(script).result.started);
        int status = 0;
        errno = 0;
        EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1);
        EXPECT_EQ(errno, ECHILD);
    }
    run({"/nonexistent/program"});
    EXPECT_EQ(openDescriptors(), before);
}

TEST(RunChildProcess, TheChildHoldsThePipeOnlyAsItsOutputAndError) {
    // A leaked end (the read end, or the write end under another number) would show as a
    // third descriptor of the same pipe.
    const Outcome done = shell("ls -l /proc/$$/fd");
    ASSERT_TRUE(done.result.started);
    std::map<std::string, std::vector<std::string>> descriptorsByTarget;
    std::istringstream lines(done.output);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t arrow = line.find(" -> ");
        if (arrow == std::string::npos) {
            continue;
        }
        const std::size_t nameStart = line.rfind(' ', arrow - 1) + 1;
        descriptorsByTarget[line.substr(arrow + 4)].push_back(
            line.substr(nameStart, arrow - nameStart));
    }
    std::string outputTarget;
    for (const auto& [target, descriptors] : descriptorsByTarget) {
        if (std::find(descriptors.begin(), descriptors.end(), "1") != descriptors.end()) {
            outputTarget = target;
        }
    }
    ASSERT_EQ(outputTarget.rfind("pipe:", 0), 0u) << done.output;
    EXPECT_EQ(descriptorsByTarget[outputTarget], (std::vector<std::string>{"1", "2"}))
        << done.output;
}

TEST(RunChildProcess, TheChildStartsWithTheSignalsOfAFreshProgram) {
    // This program may ignore or block signals (a window library does); the child must not
    // inherit that, or a child writing into a closed pipe would never stop, say.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction oldPipe {};
    ASSERT_EQ(sigaction(SIGPIPE, &ignore, &oldPipe), 0);
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR1);
    sigset_t oldMask;
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &blocked, &oldMask), 0);

    const Outcome done = run({"/bin/grep", "-E", "^Sig(Blk|Ign):", "/proc/self/status"});

    pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
    sigaction(SIGPIPE, &oldPipe, nullptr);
    ASSERT_TRUE(done.result.started);
    // Masks of signals 1 to 64 in hex; the C library's own real-time signals (32 and up) are
    // not the program's to give.
    std::istringstream lines(done.output);
    int checked = 0;
    for (std::string line; std::getline(lines, line); ++checked) {
        SCOPED_TRACE(line);
        const unsigned long long mask = std::stoull(line.substr(line.find('\t') + 1), nullptr, 16);
        EXPECT_EQ(mask & 0x7FFFFFFFull, 0u);
    }
    EXPECT_EQ(checked, 2) << done.output;
}

TEST(RunChildProcess, AHandlerThatThrowsDoesNotLeaveTheChildBehind) {
    struct Stop {};
    EXPECT_THROW(runChildProcess({"/bin/sh", "-c", "echo x; exec sleep 60"},
                                 [](std::string_view) { throw Stop{}; }),
                 Stop);
    int status = 0;
    errno = 0;
    EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

}  // namespace
TEST(RunChildProcess, AChildAskedToEndIsEndedWithWhatItStarted) {
    struct Case {
        const char* name;
        std::string script;  // prints the pid of a background sleep, then hangs
        int exitStatus;
    };
    const Case cases[] = {
        {"ends on SIGTERM", "sleep 60 & echo $!; wait", 128 + SIGTERM},
        {"ignores SIGTERM: killed after the grace", "trap '' TERM; sleep 60 & echo $!; wait",
         128 + SIGKILL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string output;
        const ChildResult result = runChildProcess(
            {"/bin/sh", "-c", c.script}, [&](std::string_view bytes) { output.append(bytes); },
            [&] {
                return output.find('\n') != std::string::npos ? ChildWait::endChild
                                                              : ChildWait::carryOn;
            });
        ASSERT_TRUE(result.started);
        EXPECT_EQ(result.exitStatus, c.exitStatus);
        const pid_t background = std::stoi(output);
        // The grandchild was in the child's process group and got the same signals.
        for (int i = 0; i < 100 && !processGone(background); ++i) {
            ::usleep(10000);
        }
        EXPECT_TRUE(processGone(background)) << "the background sleep " << background << " runs on";
        int status = 0;
        errno = 0;
        EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1);
        EXPECT_EQ(errno, ECHILD);
    }
}

}  // namespace lpda
