// The process around a run: the run-time settings fixed at the entry, and
// the end of the process on the run's outcome (base/runending.hpp, where
// the endings and their texts are).
#pragma once

#include "base/runending.hpp"

namespace runend {

// Connect missing standard streams, mask the floating-point traps, install
// the fatal-signal reports.
void fixruntimesettings();

// End the process as the run ended: the normal stop writes the floating-
// point note of the run's flags on standard error and exits with status 0;
// an error termination writes the error report and a trace of the calls and
// exits with status 2 (run-time error) or 1 (operating-system error); a data
// stop exits with its status. Every record already reached its file.
[[noreturn]] void endrun(const base::RunOutcome& outcome);

}  // namespace runend
