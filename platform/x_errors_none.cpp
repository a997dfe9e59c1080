#include "platform/x_errors.h"

namespace lpda {

// No X server, no X errors.
void tolerateEventsToVanishedWindows() {}

}  // namespace lpda
