/*
 * Runs the opening dialogue on the console and writes the report's header and coefficient table.
 * The dialogue greets, loops until a deck opens or a reason to stop appears, and then opens the
 * report, so an existing report is left alone when no deck was opened. One date-and-time text,
 * taken at the start, serves both greeting and header. All output goes through the units table,
 * and the deck's name is read back from it after the open.
 */
#include "report/programprocedures.hpp"

#include <ctime>
#include <string_view>

#include "vortlin/series.hpp"

namespace programprocedures {

namespace {

// Three letters a month with no separators, so datetimestr can cut a name out by position.
constexpr std::string_view monthtable = "JanFebMarAprMayJunJulAugSepOctNovDec";
constexpr std::string_view creditline = " Written by the vortlin developers after the 2009 design.";
// Pins the length of the credit line at compile time; a change to its text that alters the length
// must change this number too.
static_assert(creditline.size() == 57);
constexpr std::string_view reportname = "vortlin.out";

// A text of blanks alone gives an empty string, which opendeck takes as an empty name.
std::string trimtrailingblanks(std::string_view text) {
  const auto last = text.find_last_not_of(' ');
  return std::string(last == std::string_view::npos ? std::string_view()
                                                    : text.substr(0, last + 1));
}

void console(records::Units& units, const records::FreeRecord& record) {
  units.write(records::consoleoutput, record.str());
}

void greet(records::Units& units, const std::string& datetime) {
  console(units, records::FreeRecord().text("It is now " + datetime));
  console(units,
          records::FreeRecord().text("vortlin - A program to compute lift and induced drag."));
  console(units, records::FreeRecord().text(versionline));
  console(units, records::FreeRecord().text(creditline));
}

// The given name as the "(A)" read of the line "name" would take it: up to
// the line's end, its first 80 characters, blank-filled.
std::string asread(std::string_view given) {
  // Without a line end find_first_of gives npos, and substr then keeps the whole text. "wing\r\nx"
  // becomes "wing" followed by 76 blanks.
  const std::string_view line = given.substr(0, given.find_first_of("\r\n"));
  std::string typedline(line.substr(0, decknamelength));
  typedline.resize(decknamelength, ' ');
  return typedline;
}

// A deck's name as the dialogue and the header show it.
std::string shownname(std::string_view name) {
  // A name of 80 characters that opened with ".ccl" added has 84, so the cut can drop the suffix
  // from what is shown.
  return std::string(name.substr(0, decknamelength));
}

// The prompt loop: ends with the deck open on deckunit, or tells why no
// deck was opened.
WelcomeOutcome opendeck(records::Units& units, int deckunit,
                        std::optional<std::string_view> givenname) {
  for (;;) {
    console(units, records::FreeRecord().text("Enter the name of the input file:"));
    std::string typedline(decknamelength, ' ');
    if (givenname) {
      typedline = asread(*givenname);
    } else if (units.reada(records::consoleinput, typedline, decknamelength) != records::readok) {
      // Any status other than readok ends the dialogue here, not just the end of the input.
      return WelcomeOutcome::endofinput;
    }
    const std::string typed = trimtrailingblanks(typedline);
    if (typed.empty()) return WelcomeOutcome::emptyname;
    // The name as typed has precedence: "wing" tries the file wing first and wing.ccl only if that
    // fails.
    if (units.openread(deckunit, typed) == 0) return WelcomeOutcome::deckopen;
    if (units.openread(deckunit, typed + ".ccl") == 0) return WelcomeOutcome::deckopen;
    if (givenname) {  // no one to ask again
      console(units, records::FreeRecord().text("Unable to open " + typed + " or " + typed +
                                                ".ccl; nothing was computed."));
      return WelcomeOutcome::givennotopened;
    }
    console(units, records::FreeRecord().text("Unable to open this file. Try again."));
  }
}

}  // namespace

std::string datetimestr(int year, int month, int day, int hour, int minute) {
  std::string text;
  // At least two digits, so 5 minutes past 9 reads "09:05".
  records::editI(text, hour, 2, 2);
  records::editA(text, ":", 1);
  records::editI(text, minute, 2, 2);
  // Width 3 for a day of at most two digits leaves the blank between time and date.
  records::editI(text, day, 3);
  // December gives offset 3 * 12 - 3 = 33, the last three of 36 characters. The month must be in
  // range: 14 would give offset 39, past the end, and substr would throw.
  records::editA(text, monthtable.substr(3 * month - 3, 3), 3);
  records::editI(text, year, 4);
  return text;
}

std::string getdatetimestr() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // tm_year counts from 1900 and tm_mon from 0, while datetimestr wants the full year and months
  // from 1.
  return datetimestr(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                     local.tm_min);
}

// Cuts the name itself, so a caller that has not been through the dialogue may pass one of any
// length. The report unit must already be connected, or the records are dropped.
void writeheader(records::Units& units, int reportunit, const std::string& deckname,
                 const std::string& datetime) {
  auto report = [&](const records::FreeRecord& record) { units.write(reportunit, record.str()); };
  report(records::FreeRecord().text("INDUCED DRAG FROM SPAN LOADING"));
  report(records::FreeRecord().text("   Program version 0.9 (28 January 2009)"));
  report(records::FreeRecord().text("   Input file: ").text(shownname(deckname)));
  report(records::FreeRecord().text("   Computed on " + datetime));
  report(records::FreeRecord().text(" "));
}

WelcomeOutcome welcome(records::Units& units, int deckunit, int reportunit,
                       std::optional<std::string_view> givenname) {
  // Taken before the prompt, so the header carries the time of the greeting however long the user
  // takes to answer.
  const std::string datetime = getdatetimestr();
  greet(units, datetime);
  const WelcomeOutcome outcome = opendeck(units, deckunit, givenname);
  if (outcome != WelcomeOutcome::deckopen) return outcome;
  // The unit holds the name that really opened, so ".ccl" shows here when the second try
  // succeeded.
  const std::string deckname = shownname(units.name(deckunit));
  console(units, records::FreeRecord().text("Reading from " + deckname));
  // Replacing the report must never destroy the deck the user just named.
  if (units.samefile(deckunit, std::string(reportname)) ||
      units.openreplace(reportunit, std::string(reportname)) != 0) {
    // The deck stays connected on this path; it is closed when the units table closes it or is
    // destroyed.
    console(units, records::FreeRecord().text("Unable to open output file"));
    return WelcomeOutcome::noreport;
  }
  writeheader(units, reportunit, deckname, datetime);
  return WelcomeOutcome::deckopen;
}

void printcoefficients(records::Units& units, int unit, std::int32_t symmetric,
                       std::span<const float> coefficients) {
  units.write(unit, records::FreeRecord().text("Fourier Coefficients of Sine Series").str());
  for (std::size_t i = 1; i <= coefficients.size(); ++i) {
    // The third coefficient is labelled 5 for a symmetric loading and 3 otherwise. The number is
    // kept in 64 bits so that it can be compared with the 32-bit limit before it is narrowed.
    const std::int64_t harmonic =
        vortlin::harmonic(vortlin::issymmetric(symmetric), static_cast<std::int64_t>(i));
    std::string record;
    // A harmonic number beyond the 32-bit range could not fit the field anyway.
    records::editI(record, harmonic > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(harmonic),
                   4);
    records::editF(record, coefficients[i - 1], 12, 7);
    units.write(unit, record);
  }
}

void errorhandler(records::Units& units, std::int32_t first, std::int32_t second) {
  console(units, records::FreeRecord().text("Error").integer(first).integer(second));
}

}  // namespace programprocedures
