// What is wrong with a wing's tables, in the words a user reads, the first
// fault found: the span, the tables' lengths, values that are not numbers,
// the order of the stations, their range, then the chord and lift slope.
#include <charconv>
#include <cmath>
#include <cstddef>
#include <string>
#include <string_view>

#include "vortlin/wing.hpp"

namespace vortlinwing {

namespace {

// A number as the shortest text that reads back as it (locale-free).
std::string number(double value) {
  // The shortest form of a double takes at most 24 characters, so 32 leave room for any value,
  // "inf" and "nan" included. to_chars writes no terminating zero, which is why the string's end
  // comes from result.ptr.
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

// Messages count stations from 1 while the tables count from 0, so k = 0 reads "station 1".
std::string station(const Wing& wing, std::size_t k) {
  return "station " + std::to_string(k + 1) + ", y = " + number(wing.y[k]);
}

// The pointer refers into the Wing handed to tables(), so a NamedTable must not outlive that wing.
struct NamedTable {
  std::string name;
  const std::vector<double>* values;
};

std::vector<NamedTable> tables(const Wing& wing) {
  std::vector<NamedTable> named = {{"chord", &wing.chord},
                                   {"twist", &wing.twist},
                                   {"lift slope", &wing.liftslope},
                                   {"zero-lift angle", &wing.zeroliftangle}};
  for (const Control& control : wing.controls)
    named.push_back({"control '" + control.name + "'", &control.alpha0perdegree});
  return named;
}

// The later checks index every table by the station numbers of y, so this one has to pass before
// they run.
std::string lengtherror(const Wing& wing) {
  for (const NamedTable& table : tables(wing))
    if (table.values->size() != wing.y.size())
      return "the " + table.name + " table has " + std::to_string(table.values->size()) +
             " values for " + std::to_string(wing.y.size()) + " stations";
  return {};
}

// The stations come before the tables because a table's message quotes the station's y. NaN makes
// every ordering comparison false, so without this check it would slip through ordererror() and
// the sign tests of sectionerror().
std::string finiteerror(const Wing& wing) {
  for (std::size_t k = 0; k < wing.y.size(); ++k)
    if (!std::isfinite(wing.y[k]))
      return "station " + std::to_string(k + 1) + " is not a finite number (" + number(wing.y[k]) + ")";
  for (const NamedTable& table : tables(wing))
    for (std::size_t k = 0; k < wing.y.size(); ++k)
      if (!std::isfinite((*table.values)[k]))
        return "the " + table.name + " is not a finite number at " + station(wing, k) + " (" +
               number((*table.values)[k]) + ")";
  return {};
}

std::string ordererror(const Wing& wing) {
  for (std::size_t k = 1; k < wing.y.size(); ++k) {
    if (wing.y[k] < wing.y[k - 1])
      return "the stations must increase: " + station(wing, k) + " comes after y = " +
             number(wing.y[k - 1]);
    // Two equal stations in a row mark a jump, three are refused: 0, 2, 2, 5 passes, while 0, 2,
    // 2, 2 fails at k = 3 and is reported as y = 2.
    if (k >= 2 && wing.y[k] == wing.y[k - 1] && wing.y[k] == wing.y[k - 2])
      return "y = " + number(wing.y[k]) +
             " is given more than twice (a station given twice is a jump)";
  }
  return {};
}

// The ends are compared exactly, without a tolerance: a span of 10 wants stations from 0 to 5 when
// symmetric, otherwise from -5 to 5. front() and back() rely on wingerror() having refused a wing
// of fewer than two stations.
std::string rangeerror(const Wing& wing) {
  const double tip = wing.span / 2;
  const double first = wing.y.front(), last = wing.y.back();
  if (wing.symmetric) {
    if (first != 0.0)
      return "a symmetric wing's stations start at the root, y = 0 (the first is y = " +
             number(first) + ")";
    if (last != tip)
      return "a symmetric wing's stations end at the tip, y = span/2 = " + number(tip) +
             " (the last is y = " + number(last) + ")";
  } else if (first != -tip || last != tip) {
    return "an asymmetric wing's stations run from tip to tip, y = " + number(-tip) + " to " +
           number(tip) + " (they run from " + number(first) + " to " + number(last) + ")";
  }
  return {};
}

std::string sectionerror(const Wing& wing) {
  const double tip = wing.span / 2;
  for (std::size_t k = 0; k < wing.y.size(); ++k) {
    // A pointed tip may have chord 0. A symmetric wing's root lies at y = 0, which is not a tip,
    // so its chord must be positive.
    const bool attip = std::fabs(wing.y[k]) == tip;
    if (wing.chord[k] < 0.0 || (wing.chord[k] == 0.0 && !attip))
      return "the chord must be positive inside the span and not negative at a tip (" +
             station(wing, k) + ", chord " + number(wing.chord[k]) + ")";
    if (wing.liftslope[k] <= 0.0)
      return "the lift slope must be positive (" + station(wing, k) + ", lift slope " +
             number(wing.liftslope[k]) + ")";
  }
  return {};
}

}  // namespace

std::string wingerror(const Wing& wing) {
  if (!(std::isfinite(wing.span) && wing.span > 0.0))
    return "the span must be a positive number (it is " + number(wing.span) + ")";
  if (wing.y.size() < 2)
    return "a wing needs at least two stations (it has " + std::to_string(wing.y.size()) + ")";
  // The order matters: each check relies on what the earlier ones established, first equal
  // lengths, then finite values, then rising stations whose first and last are the ends. An empty
  // string means the check passed.
  for (const auto check : {&lengtherror, &finiteerror, &ordererror, &rangeerror, &sectionerror}) {
    std::string error = check(wing);
    if (!error.empty()) return error;
  }
  return {};
}

}  // namespace vortlinwing
