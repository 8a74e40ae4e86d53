#include "base/runending.hpp"

#include <array>

#include "vortlin/limits.hpp"

namespace base {

namespace {

// Made on first use, so that no other file's start-up meets it unmade.
struct Table {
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
      {Stop::toomanypoints, RunOutcome::datastop(), toomanypoints, toomanypointsadvice},
      {Stop::noterms, RunOutcome::normalstop(), noterms, {}},
      {Stop::sizeoverflow, RunOutcome::runtimeerror(sizeoverflow[0]), sizeoverflow, {}},
      {Stop::outofmemory, RunOutcome::systemfailure(outofmemory[0]), outofmemory, {}},
      {Stop::endofinput, RunOutcome::runtimeerror(endofinput[0]), endofinput, {}},
  }};

  Table() = default;
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;
};

const Table& table() {
  static const Table made;
  return made;
}

}  // namespace

const StopMessage& stopmessage(Stop stop) { return table().rows[static_cast<std::size_t>(stop)]; }

std::string stoptext(Stop stop) {
  std::string text;
  for (const std::string& line : stopmessage(stop).lines) {
    if (!text.empty()) text += ' ';
    text += line;
  }
  return text;
}

}  // namespace base
