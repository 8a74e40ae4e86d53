/*
 * Holds the fixed table of early stops and turns its rows, or a run's flags and outcome, into
 * text. Lookups by Stop go through stopmessage(), which indexes that table; arrayfailureoutcome()
 * first maps the array failure to its Stop. The messages and lines handed out are views into
 * strings the table owns, so they last as long as that static table does.
 */
#include "base/runending.hpp"

#include <array>
#include <cerrno>
#include <cstring>

#include "base/floatingflags.hpp"
#include "vortlin/limits.hpp"

namespace base {

namespace {

// Made on first use, so that no other file's start-up meets it unmade.
struct Table {
  // Members are initialised in the order declared, so points must precede the texts built from it,
  // and the strings must precede rows, which views them.
  std::string points = std::to_string(vortlin::maxloadingpoints);
  std::string toomanypoints[1] = {"The loading table holds at most " + points +
                                  " points; this deck has more."};
  std::string toomanypointsadvice =
      "Nothing was computed. Split the table or thin it out to " + points + " points.";
  std::string noterms[2] = {"There are no Fourier terms to fit: the deck gives no loading points",
                            "and no positive TERMS. Nothing was computed."};
  std::string sizeoverflow[1] = {
      "Integer overflow when calculating the amount of memory to allocate"};
  std::string outofmemory[1] = {"Allocation would exceed memory limit"};
  std::string endofinput[1] = {"End of file"};

  // In the order of Stop.
  std::array<StopMessage, 5> rows = {{
      {Stop::toomanypoints, RunOutcome::datastop(), toomanypoints, toomanypointsadvice, true},
      {Stop::noterms, RunOutcome::normalstop(), noterms, {}, true},
      {Stop::sizeoverflow, RunOutcome::runtimeerror(sizeoverflow[0]), sizeoverflow, {}, false},
      {Stop::outofmemory, RunOutcome::systemfailure(outofmemory[0]), outofmemory, {}, false},
      {Stop::endofinput, RunOutcome::runtimeerror(endofinput[0]), endofinput, {}, false},
  }};

  Table() = default;
  // The rows of a copy would still view the strings of the table it was copied from.
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;
};

const Table& table() {
  static const Table made;
  return made;
}

}  // namespace

// The index is not checked: a new Stop needs its row at the same position.
const StopMessage& stopmessage(Stop stop) { return table().rows[static_cast<std::size_t>(stop)]; }

std::string stoptext(Stop stop) {
  std::string text;
  for (const std::string& line : stopmessage(stop).lines) {
    if (!text.empty()) text += ' ';
    text += line;
  }
  return text;
}

RunOutcome stopoutcome(Stop stop) { return stopmessage(stop).outcome; }

RunOutcome arrayfailureoutcome(vortlindrag::ArrayFailure failure) {
  return stopoutcome(arrayfailurestop(failure));
}

std::string floatingpointnote(std::uint32_t flags) {
  std::string note;
  for (const auto& named : vortlindrag::floatingflags::reported) {
    // Each name brings its own leading blank, which also parts the first name from the colon in
    // the returned text.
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
    // Taken from the constant, not from errno, which later calls may have changed.
    report += std::strerror(ENOMEM);
    report += "\n";
  }
  report += outcome.message;
  report += "\n\nError termination. Backtrace:\n";
  return report;
}

}  // namespace base
