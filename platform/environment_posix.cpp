/*
 * Sets and removes variables of the running process through the POSIX calls.
 */
#include <stdlib.h>

#include "platform/environment.h"

namespace lpda {

// The 1 lets setenv replace an existing value.
void setEnvironmentVariable(const char* name, const char* value) {
    ::setenv(name, value, 1);
}

void unsetEnvironmentVariable(const char* name) {
    ::unsetenv(name);
}

}  // namespace lpda
