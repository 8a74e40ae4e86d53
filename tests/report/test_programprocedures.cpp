// The opening dialogue's endings and the console error note, on a console
// made of two scratch files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "report/programprocedures.hpp"

namespace programprocedures {
namespace {

// The console input holds the given bytes; what is written on the console
// output is read back with written().
class ScratchConsole {
public:
  explicit ScratchConsole(const std::string& input) {
    infd_ = scratchfile();
    outfd_ = scratchfile();
    EXPECT_EQ(::write(infd_, input.data(), input.size()), static_cast<ssize_t>(input.size()));
    ::lseek(infd_, 0, SEEK_SET);
  }
  ~ScratchConsole() {
    ::close(infd_);
    ::close(outfd_);
  }
  ScratchConsole(const ScratchConsole&) = delete;
  ScratchConsole& operator=(const ScratchConsole&) = delete;

  int in() const { return infd_; }
  int out() const { return outfd_; }
  std::string written() const {
    std::string text(static_cast<std::size_t>(::lseek(outfd_, 0, SEEK_END)), '\0');
    EXPECT_EQ(::pread(outfd_, text.data(), text.size(), 0), static_cast<ssize_t>(text.size()));
    return text;
  }

private:
  static int scratchfile() {
    char name[] = "/tmp/vortlin-console-XXXXXX";
    const int fd = ::mkstemp(name);
    ::unlink(name);
    return fd;
  }
  int infd_ = -1;
  int outfd_ = -1;
};

// The console after the greeting: the four greeting records are fixed apart
// from the clock and the credit line, so only what follows them is compared.
std::string afterthegreeting(const std::string& console) {
  std::size_t at = 0;
  for (int record = 0; record < 4; ++record) at = console.find("\r\n", at) + 2;
  return console.substr(at);
}

constexpr const char* prompt = " Enter the name of the input file:\r\n";

TEST(Welcome, AnEmptyNameEndsTheDialogueWithNothingOpened) {
  for (const char* typed : {"\n", "      \n"}) {
    ScratchConsole console(typed);
    records::Units units(console.in(), console.out());
    EXPECT_EQ(welcome(units, records::deckunit, records::reportunit), WelcomeOutcome::emptyname);
    EXPECT_EQ(afterthegreeting(console.written()), prompt);
    EXPECT_FALSE(units.isconnected(records::deckunit));
    EXPECT_FALSE(units.isconnected(records::reportunit));
  }
}

TEST(Welcome, TheEndOfConsoleInputIsToldAfterEveryFailedName) {
  ScratchConsole console("/nonexistent/wing\n");
  records::Units units(console.in(), console.out());
  EXPECT_EQ(welcome(units, records::deckunit, records::reportunit), WelcomeOutcome::endofinput);
  EXPECT_EQ(afterthegreeting(console.written()),
            std::string(prompt) + " Unable to open this file. Try again.\r\n" + prompt);
  EXPECT_FALSE(units.isconnected(records::reportunit));
}

// No run calls it, but it belongs to the module: "Error" and two codes,
// each an I11 field after one separating blank.
TEST(ErrorHandler, WritesTheTwoCodesAsOneFreeFormRecord) {
  ScratchConsole console("");
  {
    records::Units units(console.in(), console.out());
    errorhandler(units, 7, -12);
    errorhandler(units, INT32_MIN, 2147483647);
  }
  EXPECT_EQ(console.written(),
            " Error           7         -12\r\n"
            " Error -2147483648  2147483647\r\n");
}

// "(I2.2,A1,I2.2,I3,A3,I4)": hours and minutes with their leading zero, the
// day right-justified in three columns.
TEST(DateTime, TheFifteenCharactersOfAGivenTime) {
  EXPECT_EQ(datetimestr(2023, 12, 21, 14, 5), "14:05 21Dec2023");
  EXPECT_EQ(datetimestr(2009, 1, 2, 0, 0), "00:00  2Jan2009");
  EXPECT_EQ(getdatetimestr().size(), 15u);
}

}  // namespace
}  // namespace programprocedures
