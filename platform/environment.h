// Setting the environment that children started afterwards inherit. One source for each
// system.
#pragma once

namespace lpda {

void setEnvironmentVariable(const char* name, const char* value);
void unsetEnvironmentVariable(const char* name);

}  // namespace lpda
