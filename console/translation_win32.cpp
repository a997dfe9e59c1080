// Windows builds have no catalogue runtime: every text stays English.
#include "console/translation.h"

namespace lpda {

void setUpTranslation() {}

std::string tr(const char* english) {
    return english;
}

std::string trn(const char* singular, const char* plural, unsigned long count) {
    return count == 1 ? singular : plural;
}

}  // namespace lpda
