// The main sequence made inside the test's own process, as another program
// makes it: the console on two scratch files, the deck and the report in a
// scratch directory (not the current one), the run's end returned instead
// of ending the process.
#pragma once

#include <string>

#include "base/runending.hpp"
#include "scratchdir.hpp"

namespace vortlintest {

struct InProcessRun {
  base::RunOutcome outcome;
  std::string console;
  std::string report;
};

// One run in dir (the report's directory) with typed as the console input.
InProcessRun runinprocess(const ScratchDir& dir, const std::string& typed);

}  // namespace vortlintest
