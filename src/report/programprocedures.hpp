// The console dialogue, the report header and the coefficient table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "records/records.hpp"

namespace programprocedures {

// The third record of the greeting; `vortlin --version` shows it too.
inline constexpr std::string_view versionline = "Version 0.9 (28 January 2009)";

// The dialogue reads this many characters of a deck name, and the report's
// header shows at most as many.
inline constexpr std::size_t decknamelength = 80;

// The 15-character date-and-time text, "(I2.2,A1,I2.2,I3,A3,I4)": hour,
// colon, minute, day, month abbreviation, year; e.g. "14:05 21Dec2023".
// getdatetimestr takes the local time from the clock; month is 1 to 12.
std::string getdatetimestr();
std::string datetimestr(int year, int month, int day, int hour, int minute);

// The report's header: heading, program version, the deck's name (its
// first decknamelength characters, as the dialogue shows it), the
// date-and-time text and a blank record.
void writeheader(records::Units& units, int reportunit, const std::string& deckname,
                 const std::string& datetime);

// How the opening dialogue ended. Only deckopen lets the run go on; the
// caller ends the run on the others, having nothing more to write.
enum class WelcomeOutcome {
  deckopen,        // the deck is open on the deck unit, the report's header written
  emptyname,       // the user typed an empty name: the normal stop
  endofinput,      // the console input ended at the prompt: error termination, "End of file"
  noreport,        // "Unable to open output file" was written: the normal stop
  givennotopened,  // the given name opened nothing, and the console said so: status 2
};

// Greets the user, asks for the deck until one opens (as typed, then with
// ".ccl"), opens the report "vortlin.out" and writes its header.
//
// A given name (from the command line) answers the first prompt as if typed,
// and console input is not read; when it opens nothing the console says so
// and the dialogue ends (givennotopened) instead of prompting again.
WelcomeOutcome welcome(records::Units& units, int deckunit, int reportunit,
                       std::optional<std::string_view> givenname = std::nullopt);

// The table of Fourier coefficients, each labelled with its harmonic number
// (2i-1 when symmetric is nonzero, i otherwise), one "(I4,F12.7)" row each.
void printcoefficients(records::Units& units, int unit, std::int32_t symmetric,
                       std::span<const float> coefficients);

// A one-line error note with two codes on the console.
void errorhandler(records::Units& units, std::int32_t first, std::int32_t second);

}  // namespace programprocedures
