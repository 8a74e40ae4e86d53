/*
 * Checks how values become the characters of a record and how records travel to and from files,
 * descriptors and texts in memory. The formatting tests are mostly tables: a small struct holds
 * the input and the expected characters, a PrintTo makes a failing row readable, and one
 * parameterised body runs over the rows. The reading tests pass raw bytes through a temporary
 * file, while the unit tests compare the exact bytes that arrive, line ends included. The last
 * group clears the floating-point flags, runs one operation and looks at the denormal flag alone.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "base/floatingflags.hpp"
#include "records/freeread.hpp"
#include "records/records.hpp"
#include "scratchdir.hpp"

namespace {

constexpr float inf = std::numeric_limits<float>::infinity();
const float nan = std::numeric_limits<float>::quiet_NaN();

// The edit functions append to the record they are given, so starting from an empty one leaves
// just the field to compare.
std::string fieldF(float value, int w, int d) {
  std::string record;
  records::editF(record, value, w, d);
  return record;
}

// The default m of -1 stands for no minimum number of digits: 7 in width 4 gives three blanks and
// a 7, whereas 5 with w = 2 and m = 2 gives 05.
std::string fieldI(std::int32_t value, int w, int m = -1) {
  std::string record;
  records::editI(record, value, w, m);
  return record;
}

struct FCase {
  float value;
  int w, d;
  const char* field;
};

// GoogleTest finds this overload by the argument's type; without it a failing case would be shown
// as raw bytes.
void PrintTo(const FCase& c, std::ostream* os) { *os << c.value << " F" << c.w << "." << c.d; }

class FixedPointField : public testing::TestWithParam<FCase> {};

TEST_P(FixedPointField, MatchesTheEditRules) {
  const FCase& c = GetParam();
  EXPECT_EQ(fieldF(c.value, c.w, c.d), c.field) << "value " << c.value;
}

// A value that does not fit fills its field with asterisks: 1000.0 in F9.5 needs ten characters,
// while 999.9999f, stored as about 999.99988, needs just nine. The zero before the point is given
// up first, so 0.5 in F4.3 becomes .500. Infinity is spelled out where the width allows, 8
// characters or 9 with a minus sign, and is shortened to Inf below that.
INSTANTIATE_TEST_SUITE_P(
    EditItemF, FixedPointField,
    testing::Values(
        FCase{0.5f, 9, 5, "  0.50000"}, FCase{-0.000001f, 9, 5, " -0.00000"},
        FCase{0.015625f, 9, 5, "  0.01562"},  // halfway, to even
        FCase{0.046875f, 9, 5, "  0.04688"},  // halfway, to even
        FCase{12345.678f, 9, 5, "*********"}, FCase{-9999.99f, 9, 5, "*********"},
        FCase{0.5f, 5, 3, "0.500"}, FCase{0.5f, 4, 3, ".500"}, FCase{-0.5f, 5, 3, "-.500"},
        FCase{1.0f, 12, 7, "   1.0000000"}, FCase{-0.00000004f, 12, 7, "  -0.0000000"},
        FCase{0.3333333f, 13, 5, "      0.33333"}, FCase{-12.5f, 13, 5, "    -12.50000"},
        FCase{inf, 9, 5, " Infinity"}, FCase{-inf, 9, 5, "-Infinity"},
        FCase{nan, 9, 5, "      NaN"}, FCase{1000.0f, 9, 5, "*********"},
        FCase{999.9999f, 9, 5, "999.99988"}, FCase{-0.0f, 9, 5, " -0.00000"},
        FCase{0.0f, 9, 5, "  0.00000"}, FCase{0.0f, 1, 0, "*"}, FCase{-0.4f, 2, 0, "**"},
        FCase{0.4f, 2, 0, "0."}, FCase{2.5f, 3, 0, " 2."},  // halfway, to even
        FCase{inf, 7, 2, "    Inf"}, FCase{-inf, 8, 2, "    -Inf"}, FCase{-inf, 3, 1, "***"},
        FCase{inf, 3, 1, "Inf"}, FCase{nan, 2, 1, "**"}, FCase{-inf, 4, 1, "-Inf"}));

TEST(IntegerField, MatchesTheEditRules) {
  EXPECT_EQ(fieldI(5, 2, 2), "05");
  EXPECT_EQ(fieldI(0, 2, 2), "00");
  EXPECT_EQ(fieldI(21, 3), " 21");
  EXPECT_EQ(fieldI(7, 4), "   7");
  EXPECT_EQ(fieldI(-12, 4), " -12");
  EXPECT_EQ(fieldI(12345, 4), "****");
  // Two digits are required and the sign needs a third column, so the field overflows although -5
  // alone would fit.
  EXPECT_EQ(fieldI(-5, 2, 2), "**");
  EXPECT_EQ(fieldI(10000, 4), "****");
  // The least integer has no positive counterpart in 32 bits, so its digits cannot come from plain
  // negation. Its sign and ten digits fill the width of 11 exactly.
  EXPECT_EQ(fieldI(std::numeric_limits<std::int32_t>::min(), 11), "-2147483648");
  EXPECT_EQ(fieldI(2024, 4), "2024");
}

// The three calls add to one record: abc is padded to five columns, abcdef is cut to its first two
// characters, and xyz without a width goes in whole.
TEST(TextField, AwPadsOnTheLeftAndCuts) {
  std::string record;
  records::editA(record, "abc", 5);
  records::editA(record, "abcdef", 2);
  records::editA(record, "xyz");
  EXPECT_EQ(record, "  abcabxyz");
}

struct RealCase {
  float value;
  const char* chars;
};

void PrintTo(const RealCase& c, std::ostream* os) { *os << c.value; }

class FreeFormReal : public testing::TestWithParam<RealCase> {};

// The width stays at 16 in either form: the fixed form ends in four blanks, just where the other
// form has its exponent.
TEST_P(FreeFormReal, SixteenCharacters) {
  const RealCase& c = GetParam();
  const std::string got = records::freeformreal(c.value);
  EXPECT_EQ(got, c.chars) << "value " << c.value;
  EXPECT_EQ(got.size(), 16u);
}

INSTANTIATE_TEST_SUITE_P(
    Boundaries, FreeFormReal,
    testing::Values(RealCase{1.0f, "  1.00000000    "}, RealCase{0.5f, " 0.500000000    "},
                    RealCase{0.1f, " 0.100000001    "}, RealCase{12.3456f, "  12.3456001    "},
                    RealCase{1234.5678f, "  1234.56775    "},
                    RealCase{3.3333333f, "  3.33333325    "},
                    RealCase{123456792.0f, "  123456792.    "}, RealCase{0.0f, "  0.00000000    "},
                    RealCase{-0.0f, " -0.00000000    "}, RealCase{-1.5f, " -1.50000000    "},
                    RealCase{0.099999994f, "  9.99999940E-02"}, RealCase{0.01f, "  9.99999978E-03"},
                    RealCase{1.0e9f, "  1.00000000E+09"}, RealCase{1.0e32f, "  1.00000003E+32"},
                    RealCase{999999.94f, "  999999.938    "},
                    RealCase{-1.0e-40f, " -9.99994610E-41"},
                    RealCase{999999936.0f, "  999999936.    "}, RealCase{inf, "        Infinity"},
                    RealCase{-inf, "       -Infinity"}, RealCase{nan, "             NaN"}));

struct ExponentCase {
  double value;
  int decimals;
  const char* chars;
};

void PrintTo(const ExponentCase& c, std::ostream* os) { *os << c.value << " to " << c.decimals; }

class ExponentForm : public testing::TestWithParam<ExponentCase> {};

// Unlike the free form, the result has no padding. The exponent has at least two digits and grows
// to three when needed, as in 1.0E-300, and with no decimals the point is dropped too, as in
// 2E+00.
TEST_P(ExponentForm, RoundsTheExactValueTiesToEven) {
  const ExponentCase& c = GetParam();
  EXPECT_EQ(records::exponentform(c.value, c.decimals), c.chars);
}

// 1.0625 and 1.1875 are exact binary ties at three decimals; 0.00125 lies
// just above its decimal text; 9.9996 carries into the next power of ten.
INSTANTIATE_TEST_SUITE_P(
    ByHand, ExponentForm,
    testing::Values(ExponentCase{1.0625, 3, "1.062E+00"}, ExponentCase{1.1875, 3, "1.188E+00"},
                    ExponentCase{-0.00125, 3, "-1.250E-03"}, ExponentCase{9.9996, 3, "1.000E+01"},
                    ExponentCase{123456.0, 1, "1.2E+05"}, ExponentCase{0.0, 3, "0.000E+00"},
                    ExponentCase{-0.0, 1, "-0.0E+00"}, ExponentCase{1e-300, 1, "1.0E-300"},
                    ExponentCase{5e-324, 3, "4.941E-324"}, ExponentCase{2.5, 0, "2E+00"},
                    ExponentCase{1e100, 8, "1.00000000E+100"}));

// A record opens with one blank. Two texts in a row are joined directly, but a number is set off
// by one blank from a text or number beside it. The three blanks before 1.00000003E+32 are that
// separator plus the two that pad the real to 16 characters; an integer fills 11 columns after its
// separator.
TEST(FreeRecord, SeparatorsFollowTheKindsOfValues) {
  EXPECT_EQ(records::FreeRecord().text("ab").text("cd").str(), " abcd");
  EXPECT_EQ(records::FreeRecord().text("Condition number=").real(1.0e32f).str(),
            " Condition number=   1.00000003E+32");
  EXPECT_EQ(records::FreeRecord().real(1.0f).text("x").str(), "   1.00000000     x");
  EXPECT_EQ(records::FreeRecord().text("Error").integer(3).integer(-4).str(),
            " Error           3          -4");
  EXPECT_EQ(records::FreeRecord().text(" ").str(), "  ");
  // A text of 132 characters stays in one record and gains just the opening blank.
  EXPECT_EQ(records::FreeRecord().text(std::string(132, ' ')).str().size(), 133u);
}

// Reads every record of the given bytes with "(A)" into a text of n.
std::vector<std::string> readall(const std::string& bytes, std::size_t n, int* laststatus) {
  // An array and not a pointer to a literal, because mkstemp writes the chosen name over the X
  // characters.
  char name[] = "/tmp/vortlin-records-XXXXXX";
  const int fd = mkstemp(name);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  // Writing left the file offset at the end; without going back the reader would meet the end of
  // the file at once.
  lseek(fd, 0, SEEK_SET);
  records::RecordReader reader(fd);
  std::vector<std::string> got;
  // A marker that shows whether a read that meets the end leaves the caller's variable alone; the
  // check after the loop relies on it.
  std::string variable = "unchanged";
  int status;
  while ((status = reader.reada(variable, n)) == records::readok) got.push_back(variable);
  *laststatus = status;
  EXPECT_EQ(variable, got.empty() ? "unchanged" : got.back());
  close(fd);
  unlink(name);
  return got;
}

TEST(ReadA, AllThreeTerminatorsAndAnUnterminatedLastLine) {
  int status = 0;
  // CR LF, a lone CR and a lone LF each end one record. The second of the two LFs therefore yields
  // an empty record, padded to four blanks, and gh counts as a record although nothing ends it.
  const auto got = readall("ab\r\ncd\ref\n\ngh", 4, &status);
  const std::vector<std::string> expected{"ab  ", "cd  ", "ef  ", "    ", "gh  "};
  EXPECT_EQ(got, expected);
  EXPECT_LT(status, 0);
}

TEST(ReadA, LongRecordsAreCutAndTheNextReadStartsAtTheNextLine) {
  int status = 0;
  // The reader takes three characters of the 200000 and must skip the rest of that line, or the
  // second read would return more of the x characters.
  const auto got = readall(std::string(200000, 'x') + "\r\nnext\r\n", 3, &status);
  const std::vector<std::string> expected{"xxx", "nex"};
  EXPECT_EQ(got, expected);
}

TEST(ReadA, EmptyInputMeetsTheEndAtOnce) {
  int status = 0;
  EXPECT_TRUE(readall("", 5, &status).empty());
  EXPECT_LT(status, 0);
}

TEST(ReadA, TabsCommasAndNulBytesAreTakenAsTheyAre) {
  int status = 0;
  // The length is passed because the text holds a NUL, at which a plain C string would stop. Of
  // the two CRs the first ends the record with the NUL and the second ends an empty one.
  const auto got = readall(std::string("a\t,\0b\r\r\n", 7), 6, &status);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], std::string("a\t,\0b ", 6));
  EXPECT_EQ(got[1], "      ");
}

TEST(Units, RecordsEndInCrLfAndReplaceTruncates) {
  const vortlintest::ScratchDir dir;
  const std::string path = (dir.path() / "report.out").string();
  {
    // The temporary stream is closed at the end of this statement, so the old text is in the file
    // before the unit opens it.
    std::ofstream(path) << "old contents that must go\n";
    // The units live in an inner scope so that they are gone, and their file closed, before the
    // bytes are read back.
    records::Units units;
    ASSERT_EQ(units.openreplace(records::reportunit, path), 0);
    units.write(records::reportunit, " first");
    units.write(records::reportunit, "");
    EXPECT_TRUE(units.samefile(records::reportunit, path));
  }
  std::ifstream in(path, std::ios::binary);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes, " first\r\n\r\n");
}

// A unit connected to a text in memory: the records land there with their
// CR LF, the console among them, and nothing reaches the descriptor the
// console had; the text stays the caller's when the unit is closed.
TEST(Units, AMemorySinkTakesTheRecordsInsteadOfTheDescriptor) {
  int ends[2];
  // Non-blocking, so that the read at the end returns at once from an empty pipe instead of
  // waiting.
  ASSERT_EQ(::pipe2(ends, O_NONBLOCK), 0);
  // Starts with some text to show that connecting a sink adds to the string and does not clear it.
  std::string report = "kept ";
  std::string console;
  {
    records::Units units(STDIN_FILENO, ends[1]);
    units.connect(records::reportunit, records::Sink::memory(report));
    units.connect(records::consoleoutput, records::Sink::memory(console));
    EXPECT_TRUE(units.isconnected(records::reportunit));
    EXPECT_FALSE(units.samefile(records::reportunit, "/"));
    units.write(records::reportunit, " first");
    units.write(records::consoleoutput, " Condition number=");
    units.write(records::reportunit, "");
    // Writing to a unit that is not connected is dropped without harm, as is the write after the
    // close below; neither text may turn up in the report or on the console.
    units.write(records::deckunit, "to no unit");
    units.close(records::reportunit);
    units.write(records::reportunit, "after the close");
  }
  EXPECT_EQ(report, "kept  first\r\n\r\n");
  EXPECT_EQ(console, " Condition number=\r\n");
  char byte = 0;
  // The write end is still open here, so -1 means an empty pipe; had it been closed, the read
  // would return 0.
  EXPECT_EQ(::read(ends[0], &byte, 1), -1) << "a record reached the console's descriptor";
  ::close(ends[0]);
  ::close(ends[1]);
}

// A descriptor gets each record, its CR LF included, in one system call: a
// pipe in packet mode gives back one write per read.
TEST(Units, ADescriptorGetsEachRecordInOneWrite) {
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_DIRECT | O_NONBLOCK), 0);
  {
    records::Units units;
    units.connect(records::reportunit, records::Sink::descriptor(ends[1]));
    units.write(records::reportunit, " CL=  0.50000");
    units.write(records::reportunit, "");
  }
  std::vector<std::string> packets;
  char buffer[4096];
  // Each read takes one packet, and the buffer is large enough for a whole one. The loop ends when
  // the emptied non-blocking pipe returns -1.
  for (ssize_t got; (got = ::read(ends[0], buffer, sizeof buffer)) > 0;)
    packets.emplace_back(buffer, static_cast<std::size_t>(got));
  EXPECT_EQ(packets, (std::vector<std::string>{" CL=  0.50000\r\n", "\r\n"}));
  // F_GETFD gives 0 for an open descriptor without the close-on-exec flag, and -1 if the units had
  // closed it.
  EXPECT_EQ(::fcntl(ends[1], F_GETFD), 0) << "the descriptor stays the caller's";
  ::close(ends[0]);
  ::close(ends[1]);
}

// The system lets a directory be opened for reading, so /tmp has to be refused as well as a
// missing path. A failed open must leave the unit unconnected.
TEST(Units, ADirectoryOrAMissingFileDoesNotOpen) {
  records::Units units;
  EXPECT_NE(units.openread(records::deckunit, "/tmp"), 0);
  EXPECT_NE(units.openread(records::deckunit, "/nonexistent/deck.ccl"), 0);
  EXPECT_FALSE(units.isconnected(records::deckunit));
}

}  // namespace

// --- The denormal flag: writing a value is an operation on it, reading one is not.

struct FlagCase {
  const char* what;
  float value;
  bool denormal;  // whether writing it raises the denormal flag
};

void PrintTo(const FlagCase& c, std::ostream* os) { *os << c.what; }

class WrittenValueFlags : public ::testing::TestWithParam<FlagCase> {};

// Clears the flags first, so that nothing raised earlier is counted, and again afterwards, so that
// nothing leaks into the next measurement. The mask drops the other flags, such as inexact, which
// rounding may well raise.
std::uint32_t denormalraisedby(const auto& operation) {
  namespace floatingflags = vortlindrag::floatingflags;
  floatingflags::clear();
  operation();
  const std::uint32_t raised = floatingflags::raised() & floatingflags::denormal;
  floatingflags::clear();
  return raised;
}

TEST_P(WrittenValueFlags, RaiseTheDenormalFlagExactlyForASubnormal) {
  const float value = GetParam().value;
  const std::uint32_t expected = GetParam().denormal ? vortlindrag::floatingflags::denormal : 0;
  std::string record;
  EXPECT_EQ(denormalraisedby([&] { records::editF(record, value, 13, 5); }), expected) << "F13.5";
  EXPECT_EQ(denormalraisedby([&] { record = records::freeformreal(value); }), expected)
      << "free form";
}

// The largest subnormal and the least normal are neighbouring floats, so this pair pins the
// boundary exactly. Zeros, infinity and NaN are not subnormal and must leave the flag down.
INSTANTIATE_TEST_SUITE_P(
    Values, WrittenValueFlags,
    testing::Values(FlagCase{"the least subnormal", 0x1p-149f, true},
                    FlagCase{"a negative subnormal", -1.0e-40f, true},
                    FlagCase{"the largest subnormal", 0x1.fffffcp-127f, true},
                    FlagCase{"the least normal", 0x1p-126f, false},
                    FlagCase{"zero", 0.0f, false}, FlagCase{"minus zero", -0.0f, false},
                    FlagCase{"one and a half", 1.5f, false},
                    FlagCase{"infinity", std::numeric_limits<float>::infinity(), false},
                    FlagCase{"not a number", std::numeric_limits<float>::quiet_NaN(), false}),
    [](const testing::TestParamInfo<FlagCase>& info) {
      // GoogleTest accepts only letters, digits and underscores in a parameter's name, so the
      // blanks of the description are replaced.
      std::string name = info.param.what;
      for (char& c : name) {
        if (c == ' ') c = '_';
      }
      return name;
    });

// A subnormal read and then discarded: the read raises what its rounding
// raises (underflow), never the denormal flag.
TEST(ReadValueFlags, ASubnormalReadIsNoOperationOnIt) {
  float value = 0.0f;
  // An exponent may be given by its sign alone: 1-40 reads as 1.0e-40, well below the least normal
  // float of about 1.2e-38.
  EXPECT_EQ(denormalraisedby([&] { records::freeread("1-40", value); }), 0u);
  // Looks at the exponent bits, which are zero below the least normal, so the check does no
  // floating-point arithmetic on the value.
  EXPECT_EQ(std::bit_cast<std::uint32_t>(value) & 0x7f800000u, 0u) << "not a subnormal";
}
