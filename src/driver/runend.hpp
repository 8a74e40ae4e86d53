// The two ways a run ends, and the run-time settings fixed at the entry.
#pragma once

#include <string_view>

#include "vortlin/arrayfailure.hpp"

namespace runend {

enum class ErrorKind { runtime, system };

// Mask the floating-point traps, install the fatal-signal reports.
void fixruntimesettings();

// Report the raised floating-point flags on standard error (invalid,
// division by zero, overflow, underflow, denormal), then exit with status 0.
[[noreturn]] void normalstop();

// Write the error report on standard error and exit with status 2 (run-time
// error) or 1 (operating-system error).
[[noreturn]] void errortermination(std::string_view message, ErrorKind kind);

// The program's handler for the rule on arrays sized at run time.
[[noreturn]] void arrayfailure(vortlindrag::ArrayFailure failure);

// A run that cannot go on because of the user's data: the console message has
// been written; exit with the given non-zero status.
[[noreturn]] void datastop(int status);

}  // namespace runend
