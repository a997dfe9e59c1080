/*
 * Wraps Windows calls for text conversion, command lines, error texts and program files.
 * programFileIn converts its name with wide and tests each candidate with isProgramFile. Failures
 * show in the results, as an empty text or path, false or nullopt.
 */
#include "console/windows_calls_win32.h"

#include <windows.h>

namespace lpda::win32 {

std::wstring wide(std::string_view utf8) {
    // MultiByteToWideChar treats a length of 0 as an error, so an empty text is answered here.
    if (utf8.empty()) {
        return {};
    }
    // This call only measures. With an explicit length no closing null is counted, so the result
    // holds just the text.
    const int count =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring result(static_cast<std::size_t>(count), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), result.data(),
                        count);
    return result;
}

void appendQuoted(std::wstring& line, std::wstring_view argument) {
    // An empty argument needs quotes too, or it would vanish from the line. No separating blank is
    // added here; that is left to the caller.
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) {
        line += argument;
        return;
    }
    line += L'"';
    // Counts the backslashes held back until the next character shows how to write them: a\"b has
    // one before the quote, so three are written and then the quote.
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes double only before a quote, which gets one of its own.
        line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

std::string systemMessage(unsigned long error) {
    char text[256] = {};
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                   text, sizeof text, nullptr);
    std::string message(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) {
        message.pop_back();
    }
    return message;
}

bool isProgramFile(const std::filesystem::path& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::optional<std::filesystem::path> programFileIn(const std::filesystem::path& folder,
                                                   std::string_view name) {
    const std::filesystem::path candidate = folder / wide(name);
    // A name such as "tool.v2" already has an extension, so it is tried only as given.
    if (candidate.extension().empty()) {
        std::filesystem::path withExe = candidate;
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

std::filesystem::path ownProgramFolder() {
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (length == 0) {
            return {};
        }
        // A name that fits gives a length without its null, below the buffer's size; a length
        // equal to the size means it was cut off, so the buffer doubles and the call is repeated.
        if (length < name.size()) {
            name.resize(length);
            return std::filesystem::path(name).parent_path();
        }
        name.resize(name.size() * 2);
    }
}

}  // namespace lpda::win32
