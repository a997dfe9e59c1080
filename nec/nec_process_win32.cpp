#include <windows.h>

#include <cstdlib>
#include <string_view>

#include "console/unique_file.h"
#include "nec/nec_process.h"
#include "nec/nec_runner.h"

namespace lpda::nec::process {

namespace fs = std::filesystem;

namespace {

std::wstring wide(std::string_view utf8) {
    if (utf8.empty()) {
        return {};
    }
    const int count =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring result(static_cast<std::size_t>(count), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), result.data(),
                        count);
    return result;
}

std::string systemMessage(DWORD error) {
    char text[256] = {};
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                   text, sizeof text, nullptr);
    std::string message(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) {
        message.pop_back();
    }
    return message;
}

/// One argument as the C run time's command line parser reads it back.
void appendQuoted(std::wstring& line, const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += argument;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

bool isProgramFile(const fs::path& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

/// The program file in the folder, the name as given or with ".exe".
std::optional<fs::path> programIn(const fs::path& folder, const std::string& name) {
    const fs::path candidate = folder / wide(name);
    if (candidate.extension().empty()) {
        fs::path withExe = candidate;
        withExe += L".exe";
        if (isProgramFile(withExe)) {
            return withExe;
        }
    }
    if (isProgramFile(candidate)) {
        return candidate;
    }
    return std::nullopt;
}

fs::path ownFolder() {
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (length == 0) {
            return {};
        }
        if (length < name.size()) {
            name.resize(length);
            return fs::path(name).parent_path();
        }
        name.resize(name.size() * 2);
    }
}

/// The job of every nec2c this process starts: the system closes its one handle when this
/// process ends, however it ends, and the job's processes are killed with it.
HANDLE nec2cJob() {
    static const HANDLE job = [] {
        HANDLE made = CreateJobObjectW(nullptr, nullptr);
        if (made == nullptr) {
            return made;
        }
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (!SetInformationJobObject(made, JobObjectExtendedLimitInformation, &limits,
                                     sizeof limits)) {
            CloseHandle(made);
            return HANDLE{nullptr};
        }
        return made;
    }();
    return job;
}

}  // namespace

Id start(const fs::path& program, const fs::path& folder, const std::string& input,
         const std::string& output, const std::string& log) {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE nothing = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 &inheritable, OPEN_EXISTING, 0, nullptr);
    const fs::path logPath = folder / wide(log);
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
    InitializeProcThreadAttributeList(nullptr, 1, 0, &attributeSize);
    std::string attributeStorage(attributeSize, '\0');
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributeStorage.data());
    const bool listed = InitializeProcThreadAttributeList(attributes, 1, 0, &attributeSize) &&
                        UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                                  inherited, sizeof inherited, nullptr, nullptr);
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = nothing;
    startup.StartupInfo.hStdOutput = messages;
    startup.StartupInfo.hStdError = messages;
    startup.lpAttributeList = listed ? attributes : nullptr;
    PROCESS_INFORMATION process{};
    const BOOL started =
        listed && CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                 CREATE_SUSPENDED | CREATE_NO_WINDOW |
                                     EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT,
                                 nullptr, folder.c_str(), &startup.StartupInfo, &process);
    const DWORD error = GetLastError();
    if (listed) {
        DeleteProcThreadAttributeList(attributes);
    }
    closeBoth();
    if (!started) {
        throw RunError("cannot start " + program.string() + ": " + systemMessage(error));
    }
    // It dies with this process, as on Linux: in the job before its first instruction.
    const HANDLE job = nec2cJob();
    if (job == nullptr || !AssignProcessToJobObject(job, process.hProcess)) {
        const DWORD jobError = GetLastError();
        TerminateProcess(process.hProcess, 1);
        WaitForSingleObject(process.hProcess, INFINITE);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        throw RunError("cannot start " + program.string() +
                       " (its job): " + systemMessage(jobError));
    }
    ResumeThread(process.hThread);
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
    CloseHandle(handle);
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
    if (handles.empty()) {
        Sleep(static_cast<DWORD>(most.count()));
        return;
    }
    WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE,
                           static_cast<DWORD>(most.count()));
}

void kill(Id process) {
    const auto handle = reinterpret_cast<HANDLE>(process);
    TerminateProcess(handle, 1);
    WaitForSingleObject(handle, INFINITE);
    CloseHandle(handle);
}

bool succeeded(int status) {
    return status == 0;
}

std::string statusText(int status) {
    if (status < 0) {
        return "was lost";
    }
    return "ended with status " + std::to_string(status);
}

std::optional<fs::path> findProgram(const std::string& name) {
    if (name.find_first_of("/\\:") != std::string::npos) {
        const fs::path named(wide(name));
        return isProgramFile(named) ? std::optional<fs::path>(named) : std::nullopt;
    }
    // Beside this program first: the installer puts nec2c.exe there.
    if (const fs::path own = ownFolder(); !own.empty()) {
        if (auto found = programIn(own, name)) {
            return found;
        }
    }
    const char* path = std::getenv("PATH");
    std::string_view folders = path ? path : "";
    while (!folders.empty()) {
        const std::size_t separator = folders.find(';');
        const std::string_view folder = folders.substr(0, separator);
        if (!folder.empty() && fs::path(wide(folder)).is_absolute()) {
            if (auto found = programIn(fs::path(wide(folder)), name)) {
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
    if (length == 0 || length > base.size()) {
        throw RunError("cannot find the temporary folder: " + systemMessage(GetLastError()));
    }
    base.resize(length);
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
