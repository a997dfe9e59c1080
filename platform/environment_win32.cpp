#include <stdlib.h>

#include "platform/environment.h"

namespace lpda {

// _putenv_s changes the C run time's copy (getenv) and the process's own (what
// CreateProcessW hands on) together; an empty value removes the variable.
void setEnvironmentVariable(const char* name, const char* value) {
    ::_putenv_s(name, value);
}

void unsetEnvironmentVariable(const char* name) {
    ::_putenv_s(name, "");
}

}  // namespace lpda
