/*
 * Asks the shell for the Documents folder and appends the program's own folder name.
 */
#include <shlobj.h>
#include <windows.h>

#include "platform/user_folders.h"

namespace lpda {

std::optional<std::filesystem::path> defaultDataFolder() {
    PWSTR documents = nullptr;
    std::optional<std::filesystem::path> folder;
    if (SHGetKnownFolderPath(FOLDERID_Documents, KF_FLAG_DEFAULT, nullptr, &documents) == S_OK &&
        documents != nullptr && documents[0] != L'\0') {
        folder = std::filesystem::path(documents) / L"lpdacalc";
    }
    // The path holds its own copy by now; the shell's string must be freed even after a failed
    // call, and null is accepted.
    CoTaskMemFree(documents);
    return folder;
}

}  // namespace lpda
