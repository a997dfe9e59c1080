#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <windows.h>

#include <system_error>

#include "shell/shell_system.h"

// The C run time leaves the arguments as they came: "DIR *.dat" lists, it is not expanded.
extern "C" {
int _dowildcard = 0;
}

namespace lpdashell {

namespace fs = std::filesystem;

namespace {

std::wstring wide(const std::string& utf8) {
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

bool isProgramFile(const fs::path& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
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

}  // namespace

void useBinaryOutput() {
    ::_setmode(::_fileno(stdout), _O_BINARY);
}

const char pathListSeparator = ';';

bool isAbsoluteFolder(std::string_view entry) {
    return fs::path(wide(std::string(entry))).is_absolute();
}

std::optional<fs::path> programFileIn(const fs::path& folder, const std::string& spelling) {
    const fs::path candidate = folder / wide(spelling);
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

bool sameFolder(const fs::path& a, const fs::path& b) {
    std::error_code error;
    return fs::equivalent(a, b, error) && !error;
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

std::optional<int> runAndWait(const fs::path& program, const std::vector<std::string>& words) {
    std::wstring commandLine;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0) {
            commandLine += L' ';
        }
        appendQuoted(commandLine, i == 0 ? program.wstring() : wide(words[i]));
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                        CREATE_UNICODE_ENVIRONMENT, nullptr, nullptr, &startup, &process)) {
        return std::nullopt;
    }
    CloseHandle(process.hThread);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD exitCode = 1;
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hProcess);
    return static_cast<int>(exitCode);
}

}  // namespace lpdashell
