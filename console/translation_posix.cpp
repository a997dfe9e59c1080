// The catalogue through glibc's libintl.
#include <libintl.h>

#include <clocale>
#include <filesystem>
#include <system_error>

#include "console/translation.h"
#include "console/translation_state.h"

namespace lpda {

namespace {
constexpr const char* domain = "lpda";
}  // namespace

void setUpTranslation() {
    std::setlocale(LC_MESSAGES, "");
    std::setlocale(LC_CTYPE, "");
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        const std::filesystem::path locale = program.parent_path().parent_path() / "share/locale";
        bindtextdomain(domain, locale.c_str());
    }
    // The catalogue's UTF-8 as it is, whatever the locale's character set: lpda writes UTF-8.
    bind_textdomain_codeset(domain, "UTF-8");
}

std::string tr(const char* english) {
    // An empty msgid would fetch the catalogue's header.
    if (translationHeld() || *english == 0) {
        return english;
    }
    return dgettext(domain, english);
}

std::string trn(const char* singular, const char* plural, unsigned long count) {
    if (translationHeld()) {
        return count == 1 ? singular : plural;
    }
    return dngettext(domain, singular, plural, count);
}

}  // namespace lpda
