// lpda's words as these tests expect them, whatever the language of the desktop they run on:
// English unless a test sets a locale of its own (the German tests do, and put it back).
#include <cstdlib>
#include <initializer_list>

namespace {

const bool englishByDefault = [] {
    setenv("LANG", "C", 1);
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANGUAGE"}) {
        unsetenv(name);
    }
    return true;
}();

}  // namespace
