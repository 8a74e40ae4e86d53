/*
 * Checks records::freeread, which reads the first item of a text into a float or a 32-bit integer.
 * Tables of cases pair a text with the outcome it must give, and a parameterized test for each
 * table presets the variable, reads once and compares status, null flag and variable. Presetting
 * matters because a null, ended or bad read must leave the variable as it was. A separate table
 * covers floats at the edges of the range, where the floating-point exception flags count as part
 * of the result.
 */
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>

#include "records/freeread.hpp"

namespace {

// The four outcomes of a read. Null means the item is there but empty, as in ",7.5": the read
// succeeds and stores nothing. End means the text held nothing but blanks or tabs, or was empty.
enum class Expect { value, null, end, bad };

// No case spells this number, so finding it after a read shows that nothing was stored.
constexpr float before = -7.25f;  // what the variable holds before each read
constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

struct RealCase {
  const char* text;
  Expect expect;
  float value;  // expected variable after the read (before when unchanged)
};

// GoogleTest finds this overload by argument-dependent lookup when it prints a parameter. The
// quotes make empty and blank texts visible in its output.
void PrintTo(const RealCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

// Exact comparison, with the two cases == gets wrong for this purpose: NaN must match NaN although
// it compares unequal to itself, and -0 must not match +0 although they compare equal.
bool sameReal(float a, float b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return a == b && std::signbit(a) == std::signbit(b);
}

// Only the sign of the status is fixed: zero for success, negative for the end of the input,
// positive for a bad item. Value and null share status 0, so the null flag alone tells them apart.
// It is not checked for the other two outcomes.
void checkStatus(int status, bool wasnull, Expect expect) {
  switch (expect) {
    case Expect::value:
      EXPECT_EQ(status, 0);
      EXPECT_FALSE(wasnull);
      break;
    case Expect::null:
      EXPECT_EQ(status, 0);
      EXPECT_TRUE(wasnull);
      break;
    case Expect::end:
      EXPECT_LT(status, 0);
      break;
    case Expect::bad:
      EXPECT_GT(status, 0);
      break;
  }
}

class FreeReadReal : public ::testing::TestWithParam<RealCase> {};

TEST_P(FreeReadReal, GivesValueAndStatus) {
  const RealCase& c = GetParam();
  float variable = before;
  // Starts false, so a null case passes only if the read itself sets the flag.
  bool wasnull = false;
  const int status = records::freeread(c.text, variable, wasnull);
  checkStatus(status, wasnull, c.expect);
  // Checked for every outcome, so a bad item such as "7.5x" must not leave its readable part 7.5
  // in the variable.
  EXPECT_TRUE(sameReal(variable, c.value)) << "got " << variable;
}

// An item may carry a repeat count: "2*7.5" reads as 7.5, while in "2* 7.5" the blank ends the
// item right after the star, which makes it null, and 7.5 is not reached. The count must be an
// unsigned whole number above zero, so "0*7.5", "+2*7.5" and "1.5*2" are bad. A sign after the
// digits starts an exponent: "-2-1" is -2 times 10^-1, or -0.2.
INSTANTIATE_TEST_SUITE_P(
    Forms, FreeReadReal,
    ::testing::Values(
        // The same number in every written style.
        RealCase{"30", Expect::value, 30.0f}, RealCase{"30.0", Expect::value, 30.0f},
        RealCase{"3e1", Expect::value, 30.0f}, RealCase{"3.0E+01", Expect::value, 30.0f},
        RealCase{"0.3d2", Expect::value, 30.0f}, RealCase{"+30.", Expect::value, 30.0f},
        RealCase{"300Q-1", Expect::value, 30.0f}, RealCase{"3D+1", Expect::value, 30.0f},
        RealCase{"3q1", Expect::value, 30.0f}, RealCase{".5", Expect::value, 0.5f},
        RealCase{"-.5", Expect::value, -0.5f}, RealCase{"12.", Expect::value, 12.0f},
        // The exponent without a letter.
        RealCase{"1.5-3", Expect::value, 1.5e-3f}, RealCase{"1.5+3", Expect::value, 1500.0f},
        RealCase{"-2-1", Expect::value, -0.2f},
        // Negative zero keeps its sign.
        RealCase{"-0", Expect::value, -0.0f}, RealCase{"-0.0e5", Expect::value, -0.0f},
        // The value ends at a blank, tab, comma, semicolon or slash.
        RealCase{"7.5,more text", Expect::value, 7.5f}, RealCase{"7.5 junk", Expect::value, 7.5f},
        RealCase{"7.5\t8", Expect::value, 7.5f}, RealCase{"7.5;8", Expect::value, 7.5f},
        RealCase{"7.5/8", Expect::value, 7.5f}, RealCase{" \t 7.5", Expect::value, 7.5f},
        RealCase{"7.5                ", Expect::value, 7.5f},
        // Repeat counts.
        RealCase{"2*7.5", Expect::value, 7.5f}, RealCase{"10*-1d0", Expect::value, -1.0f},
        RealCase{"2*", Expect::null, before}, RealCase{"2* 7.5", Expect::null, before},
        RealCase{"2*,7.5", Expect::null, before}, RealCase{"0*7.5", Expect::bad, before},
        RealCase{"*7.5", Expect::bad, before}, RealCase{"+2*7.5", Expect::bad, before},
        RealCase{"2*3*4", Expect::bad, before}, RealCase{"1.5*2", Expect::bad, before},
        RealCase{"99999999999*1", Expect::bad, before},
        // Null values.
        RealCase{",7.5", Expect::null, before}, RealCase{"/", Expect::null, before},
        RealCase{"  ;7.5", Expect::null, before},
        // The end of the input.
        RealCase{"", Expect::end, before}, RealCase{"      ", Expect::end, before},
        RealCase{" \t ", Expect::end, before},
        // Words.
        RealCase{"Inf", Expect::value, inf}, RealCase{"-inf", Expect::value, -inf},
        RealCase{"INFINITY", Expect::value, inf}, RealCase{"+InFiNiTy", Expect::value, inf},
        RealCase{"NaN", Expect::value, nan}, RealCase{"nan", Expect::value, nan},
        RealCase{"infinit", Expect::bad, before}, RealCase{"nanx", Expect::bad, before},
        RealCase{"Infinityy", Expect::bad, before},
        // Bad values.
        RealCase{"abc", Expect::bad, before}, RealCase{"7.5x", Expect::bad, before},
        RealCase{"1.2.3", Expect::bad, before}, RealCase{"1e", Expect::bad, before},
        RealCase{"1e+", Expect::bad, before}, RealCase{"1.5-", Expect::bad, before},
        RealCase{"-", Expect::bad, before}, RealCase{".", Expect::bad, before},
        RealCase{"+.e5", Expect::bad, before}, RealCase{"e5", Expect::bad, before},
        RealCase{"--1", Expect::bad, before}, RealCase{"1e5.0", Expect::bad, before},
        RealCase{"1e2e3", Expect::bad, before}, RealCase{"0x1p3", Expect::bad, before},
        RealCase{"1_000", Expect::bad, before}, RealCase{"1x5", Expect::bad, before}));

// Conversion is to the nearest float, whatever the number of digits.
INSTANTIATE_TEST_SUITE_P(
    Rounding, FreeReadReal,
    ::testing::Values(
        RealCase{"0.1000000000000000055511151231257827021181583404541015625", Expect::value, 0.1f},
        RealCase{"1.00000005960464477539062500001", Expect::value, 0x1.000002p0f},  // above a tie
        RealCase{"1.000000059604644775390625", Expect::value, 1.0f},  // a tie, to even
        RealCase{"16777217", Expect::value, 16777216.0f},             // a tie, to even
        RealCase{"3.4028235e38", Expect::value, 0x1.fffffep127f},
        RealCase{"1.17549435e-38", Expect::value, 0x1p-126f}));

// Below the normal range the result is the correctly rounded subnormal.
INSTANTIATE_TEST_SUITE_P(
    Subnormals, FreeReadReal,
    ::testing::Values(
        // 1e-40 / 2^-149 = 71362.38...: 71362 units of 2^-149.
        RealCase{"1e-40", Expect::value, 0x1.16c2p-133f},
        RealCase{"-1e-40", Expect::value, -0x1.16c2p-133f},
        // Exactly 2.5 units of 2^-149: the tie goes to the even 2 units.
        RealCase{
            "3.503246160812042677309323958224790328200654854691289429392670709724477706714651503"
            "716595470905303955078125e-45",
            Expect::value, 0x1p-148f},
        RealCase{"7.1e-46", Expect::value, 0x1p-149f}));

// A flag named in neither mask is left unchecked. "7e-46", for instance, must raise underflow, and
// nothing is said about overflow.
struct RangeCase {
  const char* text;
  float value;
  int raised;     // flags the read must raise
  int notraised;  // flags it must leave clear
};

void PrintTo(const RangeCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class FreeReadRange : public ::testing::TestWithParam<RangeCase> {};

// A real number out of range is not an error here: the status stays 0 and the variable gets
// infinity, zero or a subnormal. The exception flags are what tells the caller.
TEST_P(FreeReadRange, RoundsBeyondTheRangeAndRaisesItsFlags) {
  const RangeCase& c = GetParam();
  float variable = before;
  // The flags are sticky: one raised by earlier arithmetic would stay set and be taken for the
  // read's own.
  std::feclearexcept(FE_ALL_EXCEPT);
  const int status = records::freeread(c.text, variable);
  // Fetched straight after the read, before the assertions can run floating-point code of their
  // own.
  const int flags = std::fetestexcept(FE_OVERFLOW | FE_UNDERFLOW);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(sameReal(variable, c.value)) << "got " << variable;
  // Masking keeps just the required flags, and comparing with the whole mask demands all of them.
  // With a mask of 0 the check passes whatever was raised.
  EXPECT_EQ(flags & c.raised, c.raised);
  EXPECT_EQ(flags & c.notraised, 0);
}

// Half the smallest subnormal is 2^-150, about 7.006e-46, so "7e-46" falls to zero. Near the
// smallest normal, tininess is judged after rounding to 24 bits with an unlimited exponent, where
// floats just below 2^-126 lie 2^-150 apart. 2^-126 - 2^-151 is then a tie that goes up to 2^-126
// and is not tiny, while 2^-126 - 3 * 2^-152 goes down to 2^-126 - 2^-150 and is. A zero with a
// huge exponent and a spelled "inf" are exact and raise nothing checked here.
INSTANTIATE_TEST_SUITE_P(
    Flags, FreeReadRange,
    ::testing::Values(
        RangeCase{"1e39", inf, FE_OVERFLOW, FE_UNDERFLOW},
        RangeCase{"-1d39", -inf, FE_OVERFLOW, FE_UNDERFLOW},
        // Half a unit above the largest float: the tie goes to Infinity.
        RangeCase{"3.40282356779733661637539395458142568448e38", inf, FE_OVERFLOW, 0},
        RangeCase{"1e99999999999999999999", inf, FE_OVERFLOW, 0},
        RangeCase{"1e-50", 0.0f, FE_UNDERFLOW, FE_OVERFLOW},
        RangeCase{"-1q-50", -0.0f, FE_UNDERFLOW, FE_OVERFLOW},
        RangeCase{"7e-46", 0.0f, FE_UNDERFLOW, 0},
        RangeCase{"1e-99999999999999999999", 0.0f, FE_UNDERFLOW, 0},
        RangeCase{"1e-40", 0x1.16c2p-133f, FE_UNDERFLOW, FE_OVERFLOW},
        // The exact value of the smallest subnormal: tiny but exact.
        RangeCase{
            "1.40129846432481707092372958328991613128026194187651577175706828388979108268586060148"
            "663818836212158203125E-45",
            0x1p-149f, 0, FE_UNDERFLOW},
        // Just below the smallest normal, all rounding to it: tiny (and so
        // underflowing) only below 2^-126 - 2^-151, where rounding to full
        // precision would still fall short of it.
        RangeCase{
            "1.17549433330605670390852315067562588669471391576881324805230455931506371083233863927"
            "8304981417022645473480224609375E-38",  // 2^-126 - 2^-152
            0x1p-126f, 0, FE_UNDERFLOW},
        RangeCase{
            "1.17549431578982589984830976412900609557076227476553897459585741235171016220995010570"
            "504746283404529094696044921875E-38",  // 2^-126 - 2^-151
            0x1p-126f, 0, FE_UNDERFLOW},
        RangeCase{
            "1.17549429827359509578809637758238630444681063376226470113941026538835661358756157213"
            "1789944251067936420440673828125E-38",  // 2^-126 - 3 * 2^-152
            0x1p-126f, FE_UNDERFLOW, 0},
        RangeCase{
            "1.17549428075736429172788299103576651332285899275899042768296311842500306496517303855"
            "85324256680905818939208984375E-38",  // 2^-126 - 2^-150, a tie
            0x1p-126f, FE_UNDERFLOW, 0},
        RangeCase{"1e30", 1e30f, 0, FE_OVERFLOW | FE_UNDERFLOW},
        RangeCase{"0e99999999999999", 0.0f, 0, FE_OVERFLOW | FE_UNDERFLOW},
        RangeCase{"inf", inf, 0, FE_OVERFLOW}));

// For a null, end or bad case the expected value is intbefore, since nothing may be stored.
struct IntegerCase {
  const char* text;
  Expect expect;
  std::int32_t value;
};

void PrintTo(const IntegerCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

constexpr std::int32_t intbefore = -77;

class FreeReadInteger : public ::testing::TestWithParam<IntegerCase> {};

// Same procedure as for reals, but a number out of range counts as bad: "2147483648" gives a
// positive status and leaves the variable alone, where a real would become infinity with status 0.
TEST_P(FreeReadInteger, GivesValueAndStatus) {
  const IntegerCase& c = GetParam();
  std::int32_t variable = intbefore;
  bool wasnull = false;
  const int status = records::freeread(c.text, variable, wasnull);
  checkStatus(status, wasnull, c.expect);
  EXPECT_EQ(variable, c.value);
}

// Real forms are refused, not truncated: "12.0", "12." and "1e2" are bad although each is a whole
// number. The lowest value is written -2147483647 - 1 because 2147483648 does not fit a 32-bit int
// before the minus applies to it.
INSTANTIATE_TEST_SUITE_P(
    Forms, FreeReadInteger,
    ::testing::Values(
        IntegerCase{"12", Expect::value, 12}, IntegerCase{"+12", Expect::value, 12},
        IntegerCase{"-12", Expect::value, -12}, IntegerCase{"007", Expect::value, 7},
        IntegerCase{"2147483647", Expect::value, 2147483647},
        IntegerCase{"-2147483648", Expect::value, -2147483647 - 1},
        IntegerCase{"12,5", Expect::value, 12}, IntegerCase{"  12 13", Expect::value, 12},
        IntegerCase{"3*12", Expect::value, 12}, IntegerCase{"3*", Expect::null, intbefore},
        IntegerCase{",12", Expect::null, intbefore}, IntegerCase{"", Expect::end, intbefore},
        IntegerCase{"   ", Expect::end, intbefore}, IntegerCase{"12.0", Expect::bad, intbefore},
        IntegerCase{"12.", Expect::bad, intbefore}, IntegerCase{"1e2", Expect::bad, intbefore},
        IntegerCase{"2147483648", Expect::bad, intbefore},
        IntegerCase{"-2147483649", Expect::bad, intbefore},
        IntegerCase{"+", Expect::bad, intbefore}, IntegerCase{"+-1", Expect::bad, intbefore},
        IntegerCase{"12a", Expect::bad, intbefore}, IntegerCase{"0*12", Expect::bad, intbefore},
        IntegerCase{"inf", Expect::bad, intbefore}, IntegerCase{"3*1.5", Expect::bad, intbefore}));

// Without the null flag, a null item and a stored value both give 0, so the caller can tell them
// apart only by presetting the variable, as done here. The later reads reuse the same variables to
// show that a value does replace the preset.
TEST(FreeRead, OverloadsWithoutNullFlagGiveTheSameStatus) {
  float real = before;
  std::int32_t integer = intbefore;
  EXPECT_EQ(records::freeread(",", real), 0);
  EXPECT_EQ(real, before);
  EXPECT_EQ(records::freeread("2*", integer), 0);
  EXPECT_EQ(integer, intbefore);
  EXPECT_EQ(records::freeread("4.5", real), 0);
  EXPECT_EQ(real, 4.5f);
  EXPECT_EQ(records::freeread("-3", integer), 0);
  EXPECT_EQ(integer, -3);
}

TEST(FreeRead, NoStateCarriesOverBetweenReads) {
  // A read that stops early leaves nothing behind for the next one.
  float first = before;
  // The second read gets the same text, not the rest of it, so it must give 1.5 again. A position
  // kept from the first read would give 2.5.
  float second = before;
  EXPECT_EQ(records::freeread("1.5,2.5", first), 0);
  EXPECT_EQ(records::freeread("1.5,2.5", second), 0);
  EXPECT_EQ(first, 1.5f);
  EXPECT_EQ(second, 1.5f);
}

}  // namespace
