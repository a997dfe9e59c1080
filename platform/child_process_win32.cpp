// Child programs on Windows: CreateProcessW in a job of its own (so that ending it reaches
// what it started too), its standard output and error through one pipe, started and read by
// a thread of its own so that the waiting side goes on meanwhile and is woken by output and
// by the end alike. The output comes back as UTF-8, from the code page the child writes in.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "console/child_program.h"
#include "console/windows_calls_win32.h"

namespace lpda {

namespace {

constexpr DWORD idleIntervalMs = 20;

using win32::appendQuoted;
using win32::wide;

/// The command line of argv. An interpreter's "/C line" goes as it is, as the PC passed it:
/// cmd.exe reads its line itself, not through the C run time's rules.
std::wstring commandLineOf(const std::vector<std::string>& argv) {
    std::wstring line;
    appendQuoted(line, wide(argv.front()));
    if (argv.size() == 3 && (argv[1] == "/C" || argv[1] == "/c")) {
        line += L" /C ";
        line += wide(argv[2]);
        return line;
    }
    for (std::size_t i = 1; i < argv.size(); ++i) {
        line += L' ';
        appendQuoted(line, wide(argv[i]));
    }
    return line;
}

/// Whether argv is an interpreter's "/C DIR ..." and nothing more: the listing is built into
/// the interpreter and starts no program, so the interpreter needs no console of its own. A
/// console costs wine a console host process (some 45 ms before the interpreter runs); without
/// one a program started by the line would get a console window of its own, and so would
/// anything a redirection, a second command or a variable could bring in.
bool isBareListing(const std::vector<std::string>& argv) {
    if (argv.size() != 3 || (argv[1] != "/C" && argv[1] != "/c")) {
        return false;
    }
    std::string_view line = argv[2];
    line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
    if (line.size() < 3 || (line[0] | 0x20) != 'd' || (line[1] | 0x20) != 'i' ||
        (line[2] | 0x20) != 'r') {
        return false;
    }
    if (line.size() > 3 && line[3] != ' ' && line[3] != '\t' && line[3] != '/') {
        return false;  // "DIRX", "DIR.EXE": a program's name
    }
    return line.find_first_of("&|<>^%!()\"\r\n") == std::string_view::npos;
}

/// A child's text in its code page (the ANSI one without a console, else the console's, which
/// a new console takes from the OEM code page), as UTF-8. A double-byte character split
/// between two reads waits for its second byte.
class CodePageDecoder {
  public:
    explicit CodePageDecoder(UINT codePage) : codePage_(codePage) {}

    std::string decode(std::string_view bytes) {
        if (codePage_ == CP_UTF8) {
            return std::string(bytes);  // the console's own decoder takes it as it comes
        }
        std::string text = pending_;
        text.append(bytes);
        pending_.clear();
        std::size_t whole = 0;
        while (whole < text.size()) {
            const bool lead = IsDBCSLeadByteEx(codePage_, static_cast<BYTE>(text[whole])) != 0;
            if (lead && whole + 1 == text.size()) {
                break;
            }
            whole += lead ? 2 : 1;
        }
        pending_ = text.substr(whole);
        text.resize(whole);
        return utf8Of(text);
    }

    /// What is left once the child is done: a lone lead byte.
    std::string finish() {
        std::string rest;
        rest.swap(pending_);
        return utf8Of(rest);
    }

  private:
    std::string utf8Of(const std::string& text) const {
        if (text.empty()) {
            return {};
        }
        const int size = static_cast<int>(text.size());
        std::wstring wideText(static_cast<std::size_t>(size), L'\0');
        const int wideSize =
            MultiByteToWideChar(codePage_, 0, text.data(), size, wideText.data(), size);
        if (wideSize <= 0) {
            return text;
        }
        const int utf8Size = WideCharToMultiByte(CP_UTF8, 0, wideText.data(), wideSize, nullptr, 0,
                                                 nullptr, nullptr);
        std::string utf8(static_cast<std::size_t>(std::max(utf8Size, 0)), '\0');
        WideCharToMultiByte(CP_UTF8, 0, wideText.data(), wideSize, utf8.data(), utf8Size, nullptr,
                            nullptr);
        return utf8;
    }

    UINT codePage_;
    std::string pending_;
};

int errnoOf(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
            return EACCES;
        case ERROR_BAD_EXE_FORMAT:
        case ERROR_EXE_MACHINE_TYPE_MISMATCH:
            return ENOEXEC;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return ENOMEM;
        default:
            return EINVAL;
    }
}

/// A handle closed when it goes out of scope.
class Handle {
  public:
    Handle() = default;
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle() { close(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return handle_; }
    void reset(HANDLE handle) {
        close();
        handle_ = handle;
    }
    void close() {
        if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE) {
            CloseHandle(handle_);
        }
        handle_ = nullptr;
    }

  private:
    HANDLE handle_ = nullptr;
};

/// Starts the child in a thread of its own and then reads its pipe there, keeping what arrived
/// until the waiting side takes it; `arrived` is set whenever there is something to take or the
/// pipe has ended. Creating a process costs wine some 20 ms of the caller's time, in which the
/// caller's own start (the video driver's) goes on beside it.
class PipeReader {
  public:
    /// `launch` starts the child and answers 0 or the system's error.
    PipeReader(HANDLE pipe, std::function<DWORD()> launch)
        : pipe_(pipe),
          launch_(std::move(launch)),
          arrived_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
          launched_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
        if (arrived_.get() != nullptr && launched_.get() != nullptr) {
            thread_.reset(CreateThread(nullptr, 0, &PipeReader::run, this, 0, nullptr));
        }
        if (thread_.get() == nullptr) {
            launchError_ = GetLastError() != 0 ? GetLastError() : ERROR_NOT_ENOUGH_MEMORY;
        }
    }
    ~PipeReader() { finish(); }
    PipeReader(const PipeReader&) = delete;
    PipeReader& operator=(const PipeReader&) = delete;

    HANDLE arrived() const { return arrived_.get(); }

    /// Waits until the start is done; 0 or the system's error of the start.
    DWORD launchError() {
        if (thread_.get() != nullptr) {
            WaitForSingleObject(launched_.get(), INFINITE);
        }
        return launchError_;
    }

    /// Hands over what arrived; false once the pipe has ended and everything was taken.
    bool take(const ChildOutput& onOutput) {
        std::deque<std::string> chunks;
        bool open = true;
        {
            std::lock_guard lock(mutex_);
            chunks.swap(chunks_);
            open = !ended_;
            ResetEvent(arrived_.get());
        }
        for (const std::string& chunk : chunks) {
            if (onOutput) {
                onOutput(chunk);
            }
        }
        return open;
    }

    /// Ends the reading once the child has ended. Everything the child wrote is in the pipe
    /// by then and is still read, but no more than that: a read that would wait for more (a
    /// grandchild holds the pipe open: the console host of the child's console, or a program
    /// it left running) is cancelled.
    void finish() {
        if (thread_.get() == nullptr) {
            return;
        }
        // A start under way is not interrupted.
        WaitForSingleObject(launched_.get(), INFINITE);
        finishing_ = true;
        // The reading thread may enter a waiting read just after a cancel: cancel again.
        do {
            CancelSynchronousIo(thread_.get());
        } while (WaitForSingleObject(thread_.get(), 10) == WAIT_TIMEOUT);
        thread_.close();
    }

  private:
    static DWORD WINAPI run(void* self) {
        auto* reader = static_cast<PipeReader*>(self);
        reader->launchError_ = reader->launch_();
        SetEvent(reader->launched_.get());
        if (reader->launchError_ == 0) {
            reader->read();
        }
        return 0;
    }

    /// The bytes the pipe holds now; nullopt once every writer has closed it.
    std::optional<DWORD> held() const {
        for (;;) {
            DWORD bytes = 0;
            if (PeekNamedPipe(pipe_, nullptr, 0, nullptr, &bytes, nullptr)) {
                return bytes;
            }
            if (GetLastError() != ERROR_OPERATION_ABORTED) {
                return std::nullopt;
            }
        }
    }

    /// Reads to the pipe's end (ERROR_BROKEN_PIPE), or once finishing, what it holds then.
    void read() {
        std::string buffer(65536, '\0');
        std::optional<DWORD> left;  // once finishing: what is still to be read
        for (;;) {
            DWORD wanted = static_cast<DWORD>(buffer.size());
            if (finishing_) {
                if (!left) {
                    left = held();
                }
                if (!left || *left == 0) {
                    break;
                }
                wanted = std::min(wanted, *left);  // a read that does not wait
            }
            DWORD got = 0;
            if (!ReadFile(pipe_, buffer.data(), wanted, &got, nullptr)) {
                if (GetLastError() == ERROR_OPERATION_ABORTED) {
                    continue;  // cancelled by finish() while waiting: nothing was taken
                }
                break;  // the pipe's end
            }
            if (left) {
                *left -= std::min(*left, got);
            }
            if (got == 0) {
                // A writer's empty write, not the end (that is ERROR_BROKEN_PIPE).
                if (!held()) {
                    break;
                }
                continue;
            }
            std::lock_guard lock(mutex_);
            chunks_.emplace_back(buffer.data(), got);
            SetEvent(arrived_.get());
        }
        std::lock_guard lock(mutex_);
        ended_ = true;
        SetEvent(arrived_.get());
    }

    HANDLE pipe_;
    std::function<DWORD()> launch_;
    DWORD launchError_ = 0;
    Handle arrived_;
    Handle launched_;
    Handle thread_;
    std::mutex mutex_;
    std::deque<std::string> chunks_;
    bool ended_ = false;
    std::atomic<bool> finishing_ = false;
};

/// Ends the job (the child and all it started) on every way out but the child's own end.
class JobGuard {
  public:
    explicit JobGuard(HANDLE job) : job_(job) {}
    ~JobGuard() {
        if (armed_) {
            TerminateJobObject(job_, 1);
        }
    }
    JobGuard(const JobGuard&) = delete;
    JobGuard& operator=(const JobGuard&) = delete;
    void disarm() { armed_ = false; }

  private:
    HANDLE job_;
    bool armed_ = true;
};

std::wstring applicationOf(const std::string& path) {
    std::wstring name = wide(path);
    if (GetFileAttributesW(name.c_str()) == INVALID_FILE_ATTRIBUTES) {
        const std::wstring withExe = name + L".exe";
        if (GetFileAttributesW(withExe.c_str()) != INVALID_FILE_ATTRIBUTES) {
            return withExe;
        }
    }
    return name;
}

}  // namespace

ChildResult runChildProcess(const std::vector<std::string>& argv, const ChildOutput& onOutput,
                            const std::function<ChildWait()>& idle) {
    ChildResult result;
    if (argv.empty() || argv.front().empty()) {
        result.error = EINVAL;
        return result;
    }

    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readRaw = nullptr;
    HANDLE writeRaw = nullptr;
    if (!CreatePipe(&readRaw, &writeRaw, &inheritable, 0)) {
        result.error = errnoOf(GetLastError());
        return result;
    }
    Handle readEnd(readRaw);
    Handle writeEnd(writeRaw);
    // Only the write end goes to the child.
    SetHandleInformation(readEnd.get(), HANDLE_FLAG_INHERIT, 0);
    Handle input(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                             OPEN_EXISTING, 0, nullptr));

    // Exactly these handles are inherited, not whatever else happens to be inheritable.
    HANDLE inherited[2] = {writeEnd.get(), input.get()};
    SIZE_T attributeSize = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &attributeSize);
    std::string attributeStorage(attributeSize, '\0');
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributeStorage.data());
    if (!InitializeProcThreadAttributeList(attributes, 1, 0, &attributeSize)) {
        result.error = errnoOf(GetLastError());
        return result;
    }
    struct AttributeListGuard {
        LPPROC_THREAD_ATTRIBUTE_LIST list;
        ~AttributeListGuard() { DeleteProcThreadAttributeList(list); }
    } attributeGuard{attributes};
    UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                              sizeof(inherited), nullptr, nullptr);

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof(startup);
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = input.get();
    startup.StartupInfo.hStdOutput = writeEnd.get();
    startup.StartupInfo.hStdError = writeEnd.get();
    startup.lpAttributeList = attributes;

    Handle job(CreateJobObjectW(nullptr, nullptr));
    if (job.get() == nullptr) {
        result.error = errnoOf(GetLastError());
        return result;
    }
    // Ends the job on every way out but the child's own end; harmless while it is empty.
    JobGuard guard(job.get());

    const bool detached = isBareListing(argv);
    const DWORD consoleFlag = detached ? DETACHED_PROCESS : CREATE_NO_WINDOW;
    CodePageDecoder decoder(detached ? GetACP() : GetOEMCP());
    const ChildOutput decoded = [&](std::string_view bytes) {
        if (onOutput) {
            const std::string text = decoder.decode(bytes);
            if (!text.empty()) {
                onOutput(text);
            }
        }
    };

    const std::wstring application = applicationOf(argv.front());
    std::wstring commandLine = commandLineOf(argv);
    Handle child;
    PipeReader reader(readEnd.get(), [&]() -> DWORD {
        PROCESS_INFORMATION process{};
        // Suspended until it is in its job, so nothing it starts escapes the job.
        // Wine now and then gives up a start before the program runs (the new process finds
        // an address it must map taken): such a start is made again.
        for (int attempt = 1;; ++attempt) {
            if (CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                               CREATE_SUSPENDED | consoleFlag | EXTENDED_STARTUPINFO_PRESENT |
                                   CREATE_UNICODE_ENVIRONMENT,
                               nullptr, nullptr, &startup.StartupInfo, &process)) {
                break;
            }
            if (const DWORD error = GetLastError(); error != ERROR_INTERNAL_ERROR || attempt == 3) {
                return error;
            }
        }
        child.reset(process.hProcess);
        Handle mainThread(process.hThread);
        if (!AssignProcessToJobObject(job.get(), child.get())) {
            // Inside a job that allows no nesting: the child would run on its own, unended.
            const DWORD error = GetLastError();
            TerminateProcess(child.get(), 1);
            return error;
        }
        ResumeThread(mainThread.get());
        // Only the child writes now: the pipe ends when it (and whatever inherited it) is done.
        writeEnd.close();
        input.close();
        return 0;
    });

    // The first idle comes at once, while the child starts (a failed start still calls it).
    bool endWanted = idle && idle() == ChildWait::endChild;
    if (const DWORD error = reader.launchError(); error != 0) {
        result.error = errnoOf(error);
        return result;
    }
    result.started = true;

    bool pipeOpen = true;
    ULONGLONG nextIdle = GetTickCount64() + idleIntervalMs;
    while (!endWanted) {
        HANDLE watch[2] = {child.get(), reader.arrived()};
        DWORD timeoutMs = INFINITE;
        if (idle) {
            const ULONGLONG now = GetTickCount64();
            timeoutMs = now >= nextIdle ? 0 : static_cast<DWORD>(nextIdle - now);
        }
        WaitForMultipleObjects(pipeOpen ? 2 : 1, watch, FALSE, timeoutMs);
        if (pipeOpen) {
            pipeOpen = reader.take(decoded);
        }
        if (WaitForSingleObject(child.get(), 0) == WAIT_OBJECT_0) {
            // All it wrote is in the pipe now. A grandchild may hold the pipe open (and keep
            // writing): take what is there, not more.
            reader.finish();
            reader.take(decoded);
            break;
        }
        if (idle && GetTickCount64() >= nextIdle) {
            nextIdle = GetTickCount64() + idleIntervalMs;
            endWanted = idle() == ChildWait::endChild;
        }
    }
    if (endWanted) {
        // No polite request reaches a program without a window: the job ends at once.
        TerminateJobObject(job.get(), 1);
        WaitForSingleObject(child.get(), childEndGraceMs);
        reader.finish();
    }
    guard.disarm();
    if (const std::string rest = decoder.finish(); !rest.empty() && onOutput) {
        onOutput(rest);
    }
    DWORD exitCode = 0;
    GetExitCodeProcess(child.get(), &exitCode);
    result.exitStatus = static_cast<int>(exitCode);
    return result;
}

}  // namespace lpda
