/*
 * The Windows side of the shell's system calls: text is turned from UTF-8 to UTF-16 for the system
 * and into a code page for the listing, and a program is started with CreateProcessW and waited
 * for.
 */
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <system_error>

#include "console/windows_calls_win32.h"
#include "shell/shell_system.h"

// The C run time leaves the arguments as they came: "DIR *.dat" lists, it is not expanded.
extern "C" {
int _dowildcard = 0;
}

namespace lpdashell {

namespace fs = std::filesystem;

namespace {

using lpda::win32::appendQuoted;
using lpda::win32::wide;

}  // namespace

void useBinaryOutput() {
    ::_setmode(::_fileno(stdout), _O_BINARY);
}

std::string listingText(const std::string& utf8) {
    const std::wstring text = wide(utf8);
    if (text.empty()) {
        return {};
    }
    // GetConsoleOutputCP() is 0 without a console: the ANSI code page.
    const UINT codePage = GetConsoleOutputCP();
    const int length = static_cast<int>(text.size());
    // The first call only measures and the second fills the buffer. With the length given, no
    // closing zero is counted; a failed measurement gives an empty string.
    const int size =
        WideCharToMultiByte(codePage, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(std::max(size, 0)), '\0');
    WideCharToMultiByte(codePage, 0, text.data(), length, bytes.data(), size, nullptr, nullptr);
    return bytes;
}

const char pathListSeparator = ';';

bool isAbsoluteFolder(std::string_view entry) {
    // An absolute path needs a drive or share as well as a root here: "C:\tools" passes, "\tools"
    // does not.
    return fs::path(wide(std::string(entry))).is_absolute();
}

std::optional<fs::path> programFileIn(const fs::path& folder, const std::string& spelling) {
    return lpda::win32::programFileIn(folder, spelling);
}

bool sameFolder(const fs::path& a, const fs::path& b) {
    std::error_code error;
    return fs::equivalent(a, b, error) && !error;
}

fs::path ownFolder() {
    return lpda::win32::ownProgramFolder();
}

std::optional<int> runAndWait(const fs::path& program, const std::vector<std::string>& words) {
    std::wstring commandLine;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0) {
            commandLine += L' ';
        }
        // The first word is replaced by the full path found, so the program does not see its name
        // as typed.
        appendQuoted(commandLine, i == 0 ? program.wstring() : wide(words[i]));
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into the command line, hence the modifiable buffer. TRUE lets the
    // program inherit handles, so redirected output reaches it.
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                        CREATE_UNICODE_ENVIRONMENT, nullptr, nullptr, &startup, &process)) {
        return std::nullopt;
    }
    // Both handles belong to the caller; the process handle stays open until the exit code is
    // read.
    CloseHandle(process.hThread);
    WaitForSingleObject(process.hProcess, INFINITE);
    // The 1 stands if the exit code cannot be read.
    DWORD exitCode = 1;
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hProcess);
    return static_cast<int>(exitCode);
}

}  // namespace lpdashell
