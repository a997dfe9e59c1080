// Child programs on Windows: CreateProcessW in a job of its own (so that ending it reaches
// what it started too), its standard output and error through one pipe, read by a thread of
// its own so that the waiting side is woken by output and by the end alike.
#include <windows.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>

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

/// Reads the pipe in a thread of its own and keeps what arrived until the waiting side takes
/// it; `arrived` is set whenever there is something to take or the pipe has ended.
class PipeReader {
  public:
    explicit PipeReader(HANDLE pipe)
        : pipe_(pipe), arrived_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
        if (arrived_.get() != nullptr) {
            thread_.reset(CreateThread(nullptr, 0, &PipeReader::run, this, 0, nullptr));
        }
    }
    ~PipeReader() { stop(); }
    PipeReader(const PipeReader&) = delete;
    PipeReader& operator=(const PipeReader&) = delete;

    bool ok() const { return thread_.get() != nullptr; }
    HANDLE arrived() const { return arrived_.get(); }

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

    /// Ends the reading: a grandchild may hold the pipe open, so the read is cancelled.
    void stop() {
        if (thread_.get() == nullptr) {
            return;
        }
        stopping_ = true;
        while (WaitForSingleObject(thread_.get(), 10) == WAIT_TIMEOUT) {
            CancelSynchronousIo(thread_.get());
        }
        thread_.close();
    }

  private:
    static DWORD WINAPI run(void* self) {
        static_cast<PipeReader*>(self)->read();
        return 0;
    }
    void read() {
        std::string buffer(65536, '\0');
        while (!stopping_) {
            DWORD got = 0;
            if (!ReadFile(pipe_, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr) ||
                got == 0) {
                break;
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
    Handle arrived_;
    Handle thread_;
    std::mutex mutex_;
    std::deque<std::string> chunks_;
    bool ended_ = false;
    volatile bool stopping_ = false;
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

    const std::wstring application = applicationOf(argv.front());
    std::wstring commandLine = commandLineOf(argv);
    PROCESS_INFORMATION process{};
    // Suspended until it is in its job, so nothing it starts escapes the job.
    if (!CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                        CREATE_SUSPENDED | CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT |
                            CREATE_UNICODE_ENVIRONMENT,
                        nullptr, nullptr, &startup.StartupInfo, &process)) {
        result.error = errnoOf(GetLastError());
        return result;
    }
    Handle child(process.hProcess);
    Handle mainThread(process.hThread);
    JobGuard guard(job.get());
    if (!AssignProcessToJobObject(job.get(), child.get())) {
        // Inside a job that allows no nesting: the child still runs, ended on its own.
        TerminateProcess(child.get(), 1);
        result.error = errnoOf(GetLastError());
        return result;
    }
    ResumeThread(mainThread.get());
    mainThread.close();
    result.started = true;
    // Only the child writes now: the pipe ends when it (and whatever inherited it) is done.
    writeEnd.close();
    input.close();

    PipeReader reader(readEnd.get());
    if (!reader.ok()) {
        return result;  // the guard ends the child: nobody would read its output
    }

    bool pipeOpen = true;
    ULONGLONG nextIdle = GetTickCount64();
    for (;;) {
        HANDLE watch[2] = {child.get(), reader.arrived()};
        DWORD timeoutMs = INFINITE;
        if (idle) {
            const ULONGLONG now = GetTickCount64();
            timeoutMs = now >= nextIdle ? 0 : static_cast<DWORD>(nextIdle - now);
        }
        WaitForMultipleObjects(pipeOpen ? 2 : 1, watch, FALSE, timeoutMs);
        if (pipeOpen) {
            pipeOpen = reader.take(onOutput);
        }
        if (WaitForSingleObject(child.get(), 0) == WAIT_OBJECT_0) {
            // A grandchild may hold the pipe open: take what is there, not more.
            reader.stop();
            reader.take(onOutput);
            break;
        }
        if (idle && GetTickCount64() >= nextIdle) {
            nextIdle = GetTickCount64() + idleIntervalMs;
            if (idle() == ChildWait::endChild) {
                // No polite request reaches a program without a window: the job ends at once.
                TerminateJobObject(job.get(), 1);
                WaitForSingleObject(child.get(), childEndGraceMs);
                reader.stop();
                break;
            }
        }
    }
    guard.disarm();
    DWORD exitCode = 0;
    GetExitCodeProcess(child.get(), &exitCode);
    result.exitStatus = static_cast<int>(exitCode);
    return result;
}

}  // namespace lpda
