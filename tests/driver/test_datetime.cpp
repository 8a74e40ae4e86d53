// The date-and-time text of the greeting and the report header, with the
// local clock moved through the time zone so that the hour and the minute
// take the values wanted, single digits among them.
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "runvortlin.hpp"
#include "setclock.hpp"

namespace {

struct ClockCase {
  int hour;
  int minute;
};

void PrintTo(const ClockCase& c, std::ostream* os) { *os << c.hour << "h" << c.minute; }

// A POSIX time zone "VTZ+hh:mm": local time is universal time minus the
// offset, here chosen so that local time is hour:minute at the moment now.
int offsetminutes(std::time_t now, const ClockCase& wanted) {
  std::tm utc{};
  gmtime_r(&now, &utc);
  return (utc.tm_hour * 60 + utc.tm_min) - (wanted.hour * 60 + wanted.minute);
}

std::string zonesetting(int offset) {
  const int magnitude = offset < 0 ? -offset : offset;
  char text[32];
  std::snprintf(text, sizeof text, "TZ=VTZ%c%02d:%02d", offset < 0 ? '-' : '+', magnitude / 60,
                magnitude % 60);
  return text;
}

// The text as the record format (I2.2,A1,I2.2,I3,A3,I4) lays it out.
std::string datetimetext(std::time_t now, int offset) {
  const std::time_t local = now - static_cast<std::time_t>(offset) * 60;
  std::tm t{};
  gmtime_r(&local, &t);
  static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d%3d%s%4d", t.tm_hour, t.tm_min, t.tm_mday,
                months[t.tm_mon], t.tm_year + 1900);
  return text;
}

class DateTimeText : public testing::TestWithParam<ClockCase> {};

TEST_P(DateTimeText, HasTwoDigitHourAndMinuteWithLeadingZeros) {
  vortlintest::ScratchDir dir;
  dir.write("d.ccl", "TERMS 1\n");
  const std::time_t before = std::time(nullptr);
  const int offset = offsetminutes(before, GetParam());
  const vortlintest::RunResult run =
      vortlintest::runvortlin(dir.path(), "d.ccl\n", zonesetting(offset));
  const std::time_t after = std::time(nullptr);
  const auto console = vortlintest::crlflines(run.console);
  const auto report = vortlintest::crlflines(run.report);
  ASSERT_GE(console.size(), 1u);
  ASSERT_GE(report.size(), 4u);
  // The minute may have turned while the program started.
  const std::string text = console[0].substr(std::string(" It is now ").size());
  EXPECT_TRUE(text == datetimetext(before, offset) || text == datetimetext(after, offset))
      << "greeting " << console[0] << ", expected " << datetimetext(before, offset);
  EXPECT_EQ(text.size(), 15u);
  EXPECT_EQ(report[3], "    Computed on " + text);
}

INSTANTIATE_TEST_SUITE_P(Clock, DateTimeText,
                         testing::Values(ClockCase{7, 5}, ClockCase{0, 0}, ClockCase{9, 30},
                                         ClockCase{13, 4}, ClockCase{23, 59}));



// The whole text with the clock set by faketime: days of one digit (written
// blank-padded) and of two, hours and minutes of one digit.
struct DateCase {
  const char* clock;  // local time as faketime takes it
  const char* text;   // the 15 characters the program writes
};

// Named by the clock's date and time, without blanks or colons.
void PrintTo(const DateCase& c, std::ostream* os) {
  for (const char* at = c.clock; *at != '\0'; ++at) {
    if (*at != ':' && *at != '-') *os << (*at == ' ' ? 'T' : *at);
  }
}

class DateText : public testing::TestWithParam<DateCase> {};

TEST_P(DateText, IsTheClocksDateWithTheDayBlankPadded) {
  if (!vortlintest::clockcanbeset) GTEST_SKIP() << "faketime hangs in a sanitized build";
  vortlintest::ScratchDir dir;
  dir.write("d.ccl", "TERMS 1\n");
  // The sanitizers' runtime must come first among the preloaded libraries
  // unless told otherwise; faketime comes before it here.
  const std::string clock = std::string("TZ=UTC0 ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}"
                                        "verify_asan_link_order=0 faketime '") +
                            GetParam().clock + "'";
  const vortlintest::RunResult run = vortlintest::runvortlin(dir.path(), "d.ccl\n", clock);
  const auto console = vortlintest::crlflines(run.console);
  const auto report = vortlintest::crlflines(run.report);
  ASSERT_GE(console.size(), 1u) << run.errors;
  ASSERT_GE(report.size(), 4u) << run.errors;
  EXPECT_EQ(console[0], std::string(" It is now ") + GetParam().text);
  EXPECT_EQ(report[3], std::string("    Computed on ") + GetParam().text);
  EXPECT_EQ(run.status, 0);
}

INSTANTIATE_TEST_SUITE_P(Clock, DateText,
                         testing::Values(DateCase{"2027-01-04 07:05:00", "07:05  4Jan2027"},
                                         DateCase{"2027-02-09 00:00:30", "00:00  9Feb2027"},
                                         DateCase{"2026-12-30 21:18:00", "21:18 30Dec2026"},
                                         DateCase{"2027-10-10 10:10:00", "10:10 10Oct2027"}));

}  // namespace
