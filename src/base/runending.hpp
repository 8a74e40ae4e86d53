// How a run ends, in one place: the endings as data, the one table of the
// messages with which a run ends short of its results, and the texts the
// program's end writes (the floating-point note, the error report). The
// program's main sequence returns a RunOutcome instead of ending the
// process, so that a run can also be made inside another program; only the
// program's entry (driver/runend.hpp) ends the process on it, and the Python
// package raises the same messages (python/problem.hpp).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "vortlin/arrayfailure.hpp"

namespace base {

enum class Ending {
  normalstop,        // the floating-point note, then exit status 0
  errortermination,  // the error report, then exit status 2 or 1
  datastop,          // the console said why; exit status 2, nothing on standard error
};

struct RunOutcome {
  Ending ending = Ending::normalstop;
  int status = 0;            // the process's exit status
  std::string_view message;  // an error termination's message (of static storage)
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

// Why a run ends before its results.
enum class Stop {
  toomanypoints,  // the deck's loading table has more points than it holds
  noterms,        // the deck gives no loading points and no positive TERMS
  sizeoverflow,   // an array's size in bytes does not fit in 32 bits
  outofmemory,    // an array's memory cannot be had
  endofinput,     // the console's input ended at the prompt
};

// A stop's words: what the console or the error report says, line by line,
// and the advice the console adds after them (empty when none).
// fromdeck tells a stop the deck caused (its table, its terms) from one the
// machine or the console caused.
struct StopMessage {
  Stop stop;
  RunOutcome outcome;
  std::span<const std::string> lines;
  std::string_view advice;
  bool fromdeck;
};

// The table's row for the stop. An error termination's outcome carries its
// one line as the message.
const StopMessage& stopmessage(Stop stop);

// The stop's lines joined by blanks: the message in one line, as the Python
// package raises it.
std::string stoptext(Stop stop);

// The stop for an array that could not be had.
constexpr Stop arrayfailurestop(vortlindrag::ArrayFailure failure) {
  return failure == vortlindrag::ArrayFailure::sizeoverflow ? Stop::sizeoverflow
                                                            : Stop::outofmemory;
}

// How the run ends for the stop: its row's outcome.
RunOutcome stopoutcome(Stop stop);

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

}  // namespace base
