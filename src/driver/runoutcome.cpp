/*
 * Maps stops and array failures to run outcomes through the base table, and builds the closing
 * texts as strings without writing them.
 */
#include "driver/runoutcome.hpp"

#include <cerrno>
#include <cstring>

#include "base/floatingflags.hpp"

namespace vortlinrun {

RunOutcome stopoutcome(base::Stop stop) { return base::stopmessage(stop).outcome; }

RunOutcome arrayfailureoutcome(vortlindrag::ArrayFailure failure) {
  return stopoutcome(base::arrayfailurestop(failure));
}

std::string floatingpointnote(std::uint32_t flags) {
  std::string note;
  for (const auto& named : vortlindrag::floatingflags::reported) {
    // Each name brings its own leading space, so the list joins directly onto the colon below.
    if (flags & named.flag) (note += ' ') += named.notename;
  }
  if (note.empty()) return note;
  return "Note: The following floating-point exceptions are signalling:" + note;
}

std::string errorreport(const RunOutcome& outcome) {
  std::string report;
  // The only operating-system error a run meets is memory not to be had.
  if (outcome.systemerror) {
    report += "Operating system error: ";
    // The constant is used, not errno, which later calls may have changed since the failure.
    report += std::strerror(ENOMEM);
    report += "\n";
  }
  report += outcome.message;
  report += "\n\nError termination. Backtrace:\n";
  return report;
}

}  // namespace vortlinrun
