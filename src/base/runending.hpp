// How a run ends, as data, and the one table of the messages with which it
// ends short of its results. The program's main sequence returns a
// RunOutcome instead of ending the process, so that a run can also be made
// inside another program; the Python package raises the same messages.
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
struct StopMessage {
  Stop stop;
  RunOutcome outcome;
  std::span<const std::string> lines;
  std::string_view advice;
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

}  // namespace base
