// Between the translation's common part and each system's own.
#pragma once

namespace lpda {

/// Whether an EnglishOnly scope holds on this thread.
bool translationHeld();

}  // namespace lpda
