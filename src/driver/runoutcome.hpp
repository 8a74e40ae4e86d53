// How a run ended, as data: the main sequence and everything it calls return
// this instead of ending the process, so that a run can also be made inside
// another program. Only the program's entry turns it into the process's end.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "vortlin/arrayfailure.hpp"

namespace vortlinrun {

enum class Ending {
  normalstop,        // the floating-point note, then exit status 0
  errortermination,  // the error report, then exit status 2 or 1
  datastop,          // the console said why; exit status 2, nothing on standard error
};

struct RunOutcome {
  Ending ending = Ending::normalstop;
  int status = 0;            // the process's exit status
  std::string_view message;  // an error termination's message (a literal)
  bool systemerror = false;  // an operating-system error: its text goes first
  std::uint32_t flags = 0;   // the floating-point flags the run raised

  static RunOutcome normalstop() { return {}; }
  static RunOutcome runtimeerror(std::string_view message) {
    return {Ending::errortermination, 2, message, false, 0};
  }
  static RunOutcome systemfailure(std::string_view message) {
    return {Ending::errortermination, 1, message, true, 0};
  }
  static RunOutcome datastop() { return {Ending::datastop, 2, {}, false, 0}; }
};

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
