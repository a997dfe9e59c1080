// Running a child process with its output drained through a pipe while it runs: the
// console's child program interface, provided here for each system.
#pragma once

#include "console/child_program.h"
