// The table of the run's stops: each row belongs to its stop, and each stop
// ends the run the way its messages say; the texts the program's end writes.
#include <gtest/gtest.h>

#include <string>

#include "base/floatingflags.hpp"
#include "base/runending.hpp"
#include "vortlin/limits.hpp"

namespace base {
namespace {

constexpr Stop every[] = {Stop::toomanypoints, Stop::noterms, Stop::sizeoverflow,
                          Stop::outofmemory, Stop::endofinput};

TEST(StopTable, EachStopFindsItsOwnRow) {
  for (const Stop stop : every) EXPECT_EQ(stopmessage(stop).stop, stop);
}

// An error termination's report shows its one line; the console's stops
// end the run without a message of the error report.
TEST(StopTable, AnErrorTerminationCarriesItsLineAsTheMessage) {
  for (const Stop stop : every) {
    const StopMessage& row = stopmessage(stop);
    ASSERT_FALSE(row.lines.empty());
    if (row.outcome.ending == Ending::errortermination) {
      EXPECT_EQ(row.lines.size(), 1u);
      EXPECT_EQ(row.outcome.message, row.lines.front());
    } else {
      EXPECT_TRUE(row.outcome.message.empty());
    }
  }
}

TEST(StopTable, TheEndingsAndStatuses) {
  EXPECT_EQ(stopmessage(Stop::toomanypoints).outcome.ending, Ending::datastop);
  EXPECT_EQ(stopmessage(Stop::toomanypoints).outcome.status, 2);
  EXPECT_EQ(stopmessage(Stop::noterms).outcome.ending, Ending::normalstop);
  EXPECT_EQ(stopmessage(Stop::sizeoverflow).outcome.status, 2);
  EXPECT_FALSE(stopmessage(Stop::sizeoverflow).outcome.systemerror);
  EXPECT_EQ(stopmessage(Stop::outofmemory).outcome.status, 1);
  EXPECT_TRUE(stopmessage(Stop::outofmemory).outcome.systemerror);
  EXPECT_EQ(stopmessage(Stop::endofinput).outcome.status, 2);
  EXPECT_EQ(arrayfailurestop(vortlindrag::ArrayFailure::sizeoverflow), Stop::sizeoverflow);
  EXPECT_EQ(arrayfailurestop(vortlindrag::ArrayFailure::outofmemory), Stop::outofmemory);
}

// The deck's stops are raised in Python as the deck's errors, the others as
// the machine's.
TEST(StopTable, OnlyTheTableAndTheTermsAreTheDecks) {
  for (const Stop stop : every) {
    EXPECT_EQ(stopmessage(stop).fromdeck, stop == Stop::toomanypoints || stop == Stop::noterms);
  }
}

// The one-line text the Python package raises: the console's lines joined.
TEST(StopTable, TheTextInOneLineJoinsTheLines) {
  EXPECT_EQ(stoptext(Stop::noterms),
            "There are no Fourier terms to fit: the deck gives no loading points and no "
            "positive TERMS. Nothing was computed.");
  EXPECT_EQ(stoptext(Stop::toomanypoints),
            "The loading table holds at most 1000 points; this deck has more.");
  EXPECT_EQ(stopmessage(Stop::toomanypoints).advice,
            "Nothing was computed. Split the table or thin it out to 1000 points.");
}

TEST(RunOutcomeText, TheNoteNamesTheFiveFlagsInItsOrderAndNeverInexact) {
  namespace flag = vortlindrag::floatingflags;
  EXPECT_EQ(floatingpointnote(0), "");
  EXPECT_EQ(floatingpointnote(flag::inexact), "");
  EXPECT_EQ(floatingpointnote(flag::all),
            "Note: The following floating-point exceptions are signalling: IEEE_INVALID_FLAG "
            "IEEE_DIVIDE_BY_ZERO IEEE_OVERFLOW_FLAG IEEE_UNDERFLOW_FLAG IEEE_DENORMAL");
  EXPECT_EQ(floatingpointnote(flag::denormal | flag::dividebyzero),
            "Note: The following floating-point exceptions are signalling: IEEE_DIVIDE_BY_ZERO "
            "IEEE_DENORMAL");
}

TEST(RunOutcomeText, AnOperatingSystemErrorIsPrecededByTheSystemsText) {
  const RunOutcome memory = arrayfailureoutcome(vortlindrag::ArrayFailure::outofmemory);
  EXPECT_EQ(memory.status, 1);
  EXPECT_EQ(errorreport(memory),
            "Operating system error: Cannot allocate memory\n"
            "Allocation would exceed memory limit\n\nError termination. Backtrace:\n");
  const RunOutcome size = arrayfailureoutcome(vortlindrag::ArrayFailure::sizeoverflow);
  EXPECT_EQ(size.status, 2);
  EXPECT_EQ(errorreport(size),
            "Integer overflow when calculating the amount of memory to allocate\n\n"
            "Error termination. Backtrace:\n");
}

}  // namespace
}  // namespace base
