// The backup mark on Windows: a record the program keeps itself, one mark a line, in
// %LOCALAPPDATA%\lpdacalc\backup-marks. An alternate data stream would stay with the file as
// an extended attribute does, but wine keeps such a stream as a file of its own beside the
// named one, which neither a rename nor a second name takes along. The mark names the file
// by its volume and file id, which stay with it through renames and second names, as the
// attribute does on POSIX systems; a copy is another file.
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "console/file_system.h"
#include "dataset/backup_mark.h"

namespace lpda::data_set_io::backup_mark_store {

namespace {

/// The marks kept: far more than the backups one user keeps at a time; the oldest go first.
constexpr std::size_t keptMarks = 1000;

std::filesystem::path recordPath() {
    const wchar_t* base = ::_wgetenv(L"LOCALAPPDATA");
    if (base == nullptr || *base == L'\0') {
        return {};
    }
    return std::filesystem::path(base) / L"lpdacalc" / L"backup-marks";
}

/// The mark as a line of the record: its fields separated by TABs (a data set's name holds
/// no control codes).
std::string lineOf(const std::string& mark) {
    std::string line = mark;
    std::replace(line.begin(), line.end(), '\n', '\t');
    return line;
}

/// What names the file a line marks: the version, the folder's volume and file, the
/// backup's file. A new mark of that file makes an older one of it meaningless.
std::string fileOf(const std::string& line) {
    std::size_t end = 0;
    for (int field = 0; field < 4 && end != std::string::npos; ++field) {
        end = line.find('\t', end == 0 ? 0 : end + 1);
    }
    return line.substr(0, end);
}

std::vector<std::string> recordLines(const std::filesystem::path& record) {
    std::vector<std::string> lines;
    std::ifstream in(record, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) {
            lines.push_back(line);
        }
    }
    return lines;
}

}  // namespace

void attach(const std::filesystem::path&, const std::string& mark) {
    const std::filesystem::path record = recordPath();
    if (record.empty()) {
        return;
    }
    std::error_code ignored;
    std::filesystem::create_directories(record.parent_path(), ignored);
    const std::string line = lineOf(mark);
    std::vector<std::string> lines = recordLines(record);
    std::erase_if(lines, [&](const std::string& kept) { return fileOf(kept) == fileOf(line); });
    lines.push_back(line);
    if (lines.size() > keptMarks) {
        lines.erase(lines.begin(), lines.end() - keptMarks);
    }
    // Written whole beside the record and renamed over it, so a reader never meets half of it.
    std::filesystem::path written = record;
    written += L"." + std::to_wstring(GetCurrentProcessId()) + L".tmp";
    {
        std::ofstream out(written, std::ios::binary | std::ios::trunc);
        for (const std::string& kept : lines) {
            out << kept << '\n';
        }
        if (!out.flush()) {
            out.close();
            removeFile(written);
            return;
        }
    }
    if (replaceByRename(written, record) != 0) {
        removeFile(written);
    }
}

bool carries(const std::filesystem::path&, const std::string& mark) {
    const std::filesystem::path record = recordPath();
    if (record.empty()) {
        return false;
    }
    const std::vector<std::string> lines = recordLines(record);
    return std::find(lines.begin(), lines.end(), lineOf(mark)) != lines.end();
}

}  // namespace lpda::data_set_io::backup_mark_store
