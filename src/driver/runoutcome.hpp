// How a run ended, as data (base/runending.hpp): the main sequence and
// everything it calls return it instead of ending the process. Only the
// program's entry turns it into the process's end, with the texts made here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/runending.hpp"
#include "vortlin/arrayfailure.hpp"

namespace vortlinrun {

using base::Ending;
using base::RunOutcome;

// How the run ends for the stop (base/runending.hpp's table).
RunOutcome stopoutcome(base::Stop stop);

// The error termination for an array sized at run time that could not be had.
RunOutcome arrayfailureoutcome(vortlindrag::ArrayFailure failure);

// The normal stop's note on the given flags, without its line end: ""
// when none of invalid, division by zero, overflow, underflow and denormal
// is raised.
std::string floatingpointnote(std::uint32_t flags);

// The error report of an error termination up to its call trace: the
// system's error text for an operating-system error, the message, an empty
// line and "Error termination. Backtrace:".
std::string errorreport(const RunOutcome& outcome);

}  // namespace vortlinrun
