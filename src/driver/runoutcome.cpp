#include "driver/runoutcome.hpp"

#include <cerrno>
#include <cstring>

#include "analysis/floatingflags.hpp"

namespace vortlinrun {

RunOutcome arrayfailureoutcome(vortlindrag::ArrayFailure failure) {
  if (failure == vortlindrag::ArrayFailure::sizeoverflow) {
    return RunOutcome::runtimeerror(
        "Integer overflow when calculating the amount of memory to allocate");
  }
  return RunOutcome::systemfailure("Allocation would exceed memory limit");
}

std::string floatingpointnote(std::uint32_t flags) {
  namespace flag = vortlindrag::floatingflags;
  struct Named {
    std::uint32_t flag;
    const char* name;
  };
  constexpr Named order[] = {{flag::invalid, " IEEE_INVALID_FLAG"},
                             {flag::dividebyzero, " IEEE_DIVIDE_BY_ZERO"},
                             {flag::overflow, " IEEE_OVERFLOW_FLAG"},
                             {flag::underflow, " IEEE_UNDERFLOW_FLAG"},
                             {flag::denormal, " IEEE_DENORMAL"}};
  std::string note;
  for (const Named& n : order) {
    if (flags & n.flag) note += n.name;
  }
  if (note.empty()) return note;
  return "Note: The following floating-point exceptions are signalling:" + note;
}

std::string errorreport(const RunOutcome& outcome) {
  std::string report;
  // The only operating-system error a run meets is memory not to be had.
  if (outcome.systemerror) {
    report += "Operating system error: ";
    report += std::strerror(ENOMEM);
    report += "\n";
  }
  report += outcome.message;
  report += "\n\nError termination. Backtrace:\n";
  return report;
}

}  // namespace vortlinrun
