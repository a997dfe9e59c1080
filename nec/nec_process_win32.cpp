/*
 * Starts, watches and ends nec2c through the Win32 API, with the deck, the output and the log of a
 * run as ordinary files in a folder. The Id that start() returns is the process handle itself, and
 * it stays open until ended() reports the end or kill() closes it; after either, the Id must not
 * be used again. start() creates the process suspended, puts it in the one job shared by all runs
 * and then lets it go. awaitAny() just waits on the handles and closes none. The text of a run is
 * read by opening its files anew by name at each call.
 */
#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <string_view>

#include "console/unique_file.h"
#include "console/windows_calls_win32.h"
#include "nec/nec_process.h"
#include "nec/nec_runner.h"

namespace lpda::nec::process {

namespace fs = std::filesystem;

namespace {

using win32::appendQuoted;
using win32::isProgramFile;
using win32::systemMessage;
using win32::wide;

/// The job of every nec2c this process starts: the system closes its one handle when this
/// process ends, however it ends, and the job's processes are killed with it.
HANDLE nec2cJob() {
    // Made at the first start and kept. A failure is kept too: the null handle then makes each
    // later start() throw.
    static const HANDLE job = [] {
        HANDLE made = CreateJobObjectW(nullptr, nullptr);
        if (made == nullptr) {
            return made;
        }
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        // The limit acts when the last handle to the job closes. The handle is made without
        // inheritance, so no nec2c can hold its own job open.
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (!SetInformationJobObject(made, JobObjectExtendedLimitInformation, &limits,
                                     sizeof limits)) {
            // A job without the limit would let nec2c outlive this process, so it counts as no
            // job.
            CloseHandle(made);
            return HANDLE{nullptr};
        }
        return made;
    }();
    return job;
}

// Opens at the end to learn the size, then goes back to `from`. A file that does not exist yet has
// size 0 and gives an empty text, as before nec2c has created its output.
std::string readFrom(const fs::path& path, std::uintmax_t from) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : 0;
    if (size <= static_cast<std::streamoff>(from)) {
        return {};
    }
    std::string text(static_cast<std::size_t>(size - static_cast<std::streamoff>(from)), '\0');
    in.seekg(static_cast<std::streamoff>(from));
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // Cut to what was really read, so that no padding zeros reach the caller's count of bytes.
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

}  // namespace

// Names are never used twice: a file of a run that has ended can stay open a little longer
// (wine's console host of nec2c holds its log), and would keep the next run from making its own.
RunFiles::RunFiles(const fs::path& folder, const std::string& stem) : folder_(folder) {
    // One count for all stems: the first two files made as "part1" and "part2" become "part1-1"
    // and "part2-2", and the next "part1" becomes "part1-3". It is atomic because simulations on
    // several threads may share it.
    static std::atomic<unsigned long> made{0};
    stem_ = stem + "-" + std::to_string(++made);
}

RunFiles::~RunFiles() {
    // The error_code form keeps the destructor from throwing. A file that is missing or cannot be
    // removed is passed over.
    for (const char* ending : {".nec", ".out", ".log"}) {
        std::error_code ignored;
        fs::remove(folder_ / wide(stem_ + ending), ignored);
    }
}

void RunFiles::writeDeck(const std::string& text) {
    const fs::path path = folder_ / wide(stem_ + ".nec");
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Closed before the check because closing writes out the buffer: a full disk may show up only
    // here. It also means the whole deck is on disk before start() is called.
    out.close();
    if (!out) {
        throw RunError("cannot write " + path.string());
    }
}

std::string RunFiles::output(std::uintmax_t from) const {
    return readFrom(folder_ / wide(stem_ + ".out"), from);
}

std::string RunFiles::messages() const {
    return readFrom(folder_ / wide(stem_ + ".log"), 0);
}

bool runFilesNeedAFolder() {
    return true;
}

Id start(const fs::path& program, const RunFiles& files) {
    const fs::path& folder = files.folder_;
    // Names without a folder, since nec2c gets `folder` as its current folder below. For the stem
    // "part1-1" the arguments are -i part1-1.nec -o part1-1.out.
    const std::string input = files.stem_ + ".nec";
    const std::string output = files.stem_ + ".out";
    const std::string log = files.stem_ + ".log";
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    // Standard input from NUL is at its end at once, so nec2c can never wait for a keyboard.
    HANDLE nothing = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 &inheritable, OPEN_EXISTING, 0, nullptr);
    const fs::path logPath = folder / wide(log);
    // Sharing for reading lets messages() open the log while another process still holds it for
    // writing.
    HANDLE messages = CreateFileW(logPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inheritable,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    const auto closeBoth = [&] {
        if (nothing != INVALID_HANDLE_VALUE) {
            CloseHandle(nothing);
        }
        if (messages != INVALID_HANDLE_VALUE) {
            CloseHandle(messages);
        }
    };
    if (nothing == INVALID_HANDLE_VALUE || messages == INVALID_HANDLE_VALUE) {
        // Taken before closeBoth(), because CloseHandle may change the last error.
        const DWORD error = GetLastError();
        closeBoth();
        throw RunError("cannot start " + program.string() + ": " + systemMessage(error));
    }
    std::wstring commandLine;
    appendQuoted(commandLine, program.wstring());
    commandLine += L" -i ";
    appendQuoted(commandLine, wide(input));
    commandLine += L" -o ";
    appendQuoted(commandLine, wide(output));

    // Exactly these two handles are inherited.
    HANDLE inherited[2] = {nothing, messages};
    SIZE_T attributeSize = 0;
    // This first call is meant to fail: it has no list to fill and just reports the size one
    // needs. The storage and `inherited` must both live until the list is deleted, as the list
    // keeps a pointer to the handles.
    InitializeProcThreadAttributeList(nullptr, 1, 0, &attributeSize);
    std::string attributeStorage(attributeSize, '\0');
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributeStorage.data());
    const bool listed = InitializeProcThreadAttributeList(attributes, 1, 0, &attributeSize) &&
                        UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                                  inherited, sizeof inherited, nullptr, nullptr);
    STARTUPINFOEXW startup{};
    // The size of the extended structure, which EXTENDED_STARTUPINFO_PRESENT requires.
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = nothing;
    startup.StartupInfo.hStdOutput = messages;
    startup.StartupInfo.hStdError = messages;
    startup.lpAttributeList = listed ? attributes : nullptr;
    PROCESS_INFORMATION process{};
    // Wine now and then gives up a start before the program runs (the new process finds an
    // address it must map taken, ERROR_INTERNAL_ERROR): such a start is made again.
    BOOL started = FALSE;
    // Without the list nothing is started: the loop is skipped and this error is thrown.
    // Inheriting without a list would hand nec2c every inheritable handle of this process.
    DWORD error = listed ? 0 : GetLastError();
    for (int attempt = 1; listed && !started; ++attempt) {
        // The command line is passed as a writable buffer, which CreateProcessW demands.
        // Suspended, the process runs nothing until it is in the job.
        started = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                 CREATE_SUSPENDED | CREATE_NO_WINDOW |
                                     EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT,
                                 nullptr, folder.c_str(), &startup.StartupInfo, &process);
        error = started ? 0 : GetLastError();
        // A success leaves here too, with error 0. Only the one error is tried again, and the
        // third attempt is the last.
        if (error != ERROR_INTERNAL_ERROR || attempt == 3) {
            break;
        }
    }
    if (listed) {
        DeleteProcThreadAttributeList(attributes);
    }
    // nec2c has its own copies by now. Kept open here, the log could not be removed with the run's
    // files.
    closeBoth();
    if (!started) {
        throw RunError("cannot start " + program.string() + ": " + systemMessage(error));
    }
    // It dies with this process, as on Linux: in the job before its first instruction.
    const HANDLE job = nec2cJob();
    if (job == nullptr || !AssignProcessToJobObject(job, process.hProcess)) {
        const DWORD jobError = GetLastError();
        // Closing the handles alone would leave a suspended process behind for good, so it is
        // killed and waited for first.
        TerminateProcess(process.hProcess, 1);
        WaitForSingleObject(process.hProcess, INFINITE);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        throw RunError("cannot start " + program.string() +
                       " (its job): " + systemMessage(jobError));
    }
    ResumeThread(process.hThread);
    // The thread handle has served its purpose; the process handle lives on as the Id.
    CloseHandle(process.hThread);
    return reinterpret_cast<Id>(process.hProcess);
}

std::optional<int> ended(Id process) {
    const auto handle = reinterpret_cast<HANDLE>(process);
    const DWORD state = WaitForSingleObject(handle, 0);
    if (state == WAIT_TIMEOUT) {
        return std::nullopt;
    }
    DWORD exitCode = 0;
    const bool known = state == WAIT_OBJECT_0 && GetExitCodeProcess(handle, &exitCode);
    // Closed on success and on loss alike, so a caller must not ask about this Id again once it
    // has had a status.
    CloseHandle(handle);
    // The top bit is dropped to keep the status from being negative, which means lost. An exit
    // code of 0xC0000005 becomes 0x40000005.
    return known ? static_cast<int>(exitCode & 0x7FFFFFFF) : -1;
}

void awaitAny(const std::vector<Id>& processes, std::chrono::milliseconds most) {
    std::vector<HANDLE> handles;
    for (const Id process : processes) {
        if (handles.size() == MAXIMUM_WAIT_OBJECTS) {
            break;  // the first ones; the caller looks at all of them again soon
        }
        handles.push_back(reinterpret_cast<HANDLE>(process));
    }
    // WaitForMultipleObjects refuses an empty list and would return at once, so the time is slept
    // instead.
    if (handles.empty()) {
        Sleep(static_cast<DWORD>(most.count()));
        return;
    }
    // FALSE means any one of them. A process handle stays signalled after the end, so ended()
    // still sees it afterwards.
    WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE,
                           static_cast<DWORD>(most.count()));
}

void kill(Id process) {
    const auto handle = reinterpret_cast<HANDLE>(process);
    TerminateProcess(handle, 1);
    // TerminateProcess only asks for the end. After the wait the process is gone and no longer
    // holds its files open.
    WaitForSingleObject(handle, INFINITE);
    CloseHandle(handle);
}

bool succeeded(int status) {
    return status == 0;
}

// The number is the one ended() made: an exit code of 0xC0000005 reads as 1073741829.
std::string statusText(int status) {
    if (status < 0) {
        return "was lost";
    }
    return "ended with status " + std::to_string(status);
}

std::optional<fs::path> findProgram(const std::string& name) {
    // A name with a separator or a drive colon is a path and is not searched for.
    if (name.find_first_of("/\\:") != std::string::npos) {
        const fs::path named(wide(name));
        return isProgramFile(named) ? std::optional<fs::path>(named) : std::nullopt;
    }
    // Beside this program first: the installer puts nec2c.exe there.
    if (const fs::path own = win32::ownProgramFolder(); !own.empty()) {
        if (auto found = win32::programFileIn(own, name)) {
            return found;
        }
    }
    const char* path = std::getenv("PATH");
    std::string_view folders = path ? path : "";
    while (!folders.empty()) {
        const std::size_t separator = folders.find(';');
        const std::string_view folder = folders.substr(0, separator);
        // Empty and relative entries are passed over, so the current folder never decides which
        // program runs. From ";.;C:\tools" only C:\tools is searched.
        if (!folder.empty() && fs::path(wide(folder)).is_absolute()) {
            if (auto found = win32::programFileIn(fs::path(wide(folder)), name)) {
                return found;
            }
        }
        if (separator == std::string_view::npos) {
            break;
        }
        folders.remove_prefix(separator + 1);
    }
    return std::nullopt;
}

fs::path makePrivateFolder() {
    std::wstring base(MAX_PATH + 1, L'\0');
    const DWORD length = GetTempPathW(static_cast<DWORD>(base.size()), base.data());
    // A length above the buffer's is the size that would have been needed, not a path written.
    if (length == 0 || length > base.size()) {
        throw RunError("cannot find the temporary folder: " + systemMessage(GetLastError()));
    }
    base.resize(length);
    // A name already taken gets another try with a new one, up to 64 times; any other error is
    // thrown at once. CreateDirectoryW never succeeds on an existing folder, so one made by
    // somebody else is not taken over.
    for (int attempt = 0; attempt < 64; ++attempt) {
        const fs::path folder = fs::path(base) / ("lpda-" + unguessableNamePart());
        // A new folder in the user's own temporary folder is the user's alone.
        if (CreateDirectoryW(folder.c_str(), nullptr)) {
            return folder;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS) {
            throw RunError("cannot make a temporary folder " + folder.string() + ": " +
                           systemMessage(GetLastError()));
        }
    }
    throw RunError("cannot make a temporary folder in " + fs::path(base).string());
}

}  // namespace lpda::nec::process
