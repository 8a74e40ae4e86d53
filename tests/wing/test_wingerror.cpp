// A wing's tables refused, one fault a row, and what the user reads of it.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "vortlin/wing.hpp"

namespace {

using vortlinwing::Wing;

// A sound symmetric wing of three stations: a taper, a root flap edge.
Wing threestations() {
  // The wing's symmetric flag is not set here, yet the rows below count on it being on:
  // AsymmetricOneHalf has to turn it off, and the Symmetric rows expect the rules of a half-span
  // table.
  Wing wing;
  wing.span = 8.0;
  // The last station must equal span/2, here 8/2 = 4, so changing span or the last y alone breaks
  // every test that starts from this wing. Entry k of each table belongs to station k, and the
  // messages count from 1: y[1] is their station 2.
  wing.y = {0.0, 2.0, 4.0};
  wing.chord = {1.2, 1.0, 0.6};
  wing.twist = {0.0, -1.0, -2.0};
  wing.liftslope = {6.2, 6.2, 6.0};
  wing.zeroliftangle = {-2.0, -2.0, -1.0};
  return wing;
}

struct Fault {
  const char* name;
  // Edits a sound wing in place and should break the rule the row is about. Where it breaks a
  // second one too, the row also fixes which is reported first.
  std::function<void(Wing&)> make;
  // The whole text expected, numbers included, so a change of wording or number format in
  // wingerror must be made here as well.
  const char* message;
};

// Carries only the parameter. The plain TEST cases further down share the suite's name but do not
// use this class; the rows run under the prefix Tables.
class WingError : public testing::TestWithParam<Fault> {};

TEST_P(WingError, NamesTheFault) {
  Wing wing = threestations();
  // Stops the row if the starting wing is itself refused, since the message compared below could
  // then come from the wing and not from the row's fault.
  ASSERT_EQ(vortlinwing::wingerror(wing), "");
  GetParam().make(wing);
  EXPECT_EQ(vortlinwing::wingerror(wing), GetParam().message);
}

// Every ordered comparison with not-a-number is false, so a check written as span <= 0 would let
// it pass; SpanNotANumber holds wingerror to refusing it.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

// Several rows depend on the order of the checks. StationNotFinite leaves y = 0, inf, 4, which
// also decreases at station 3, but the infinite value must be reported first. SpanZero likewise no
// longer matches the tip at 4, and the span is named.
INSTANTIATE_TEST_SUITE_P(
    Tables, WingError,
    testing::Values(
        Fault{"SpanZero", [](Wing& w) { w.span = 0.0; }, "the span must be a positive number (it is 0)"},
        Fault{"SpanNegative", [](Wing& w) { w.span = -8.0; }, "the span must be a positive number (it is -8)"},
        Fault{"SpanNotANumber", [](Wing& w) { w.span = nan; }, "the span must be a positive number (it is nan)"},
        Fault{"OneStation",
              [](Wing& w) {
                // All five tables shrink to one value, so their lengths agree and the number of
                // stations is what gets reported, ahead of the zero lift slope set below.
                w.y = {0.0};
                w.chord = {1.0};
                w.twist = w.liftslope = w.zeroliftangle = {0.0};
              },
              "a wing needs at least two stations (it has 1)"},
        Fault{"ChordTableShort", [](Wing& w) { w.chord.pop_back(); },
              "the chord table has 2 values for 3 stations"},
        Fault{"ControlTableLong",
              [](Wing& w) { w.controls.push_back({"flap", {0.5, 0.5, 0.0, 0.0}}); },
              "the control 'flap' table has 4 values for 3 stations"},
        Fault{"StationNotFinite", [](Wing& w) { w.y[1] = infinity; },
              "station 2 is not a finite number (inf)"},
        Fault{"TwistNotANumber", [](Wing& w) { w.twist[2] = nan; },
              "the twist is not a finite number at station 3, y = 4 (nan)"},
        Fault{"Decreasing", [](Wing& w) { w.y[1] = 4.5; },
              "the stations must increase: station 3, y = 4 comes after y = 4.5"},
        Fault{"ThreeTimes",
              [](Wing& w) {
                // Two stations at y = 2 would be a legal jump; the third makes the fault. The
                // other tables grow to five values so that no length error comes first.
                w.y = {0.0, 2.0, 2.0, 2.0, 4.0};
                w.chord = {1, 1, 1, 1, 1};
                w.twist = w.zeroliftangle = {0, 0, 0, 0, 0};
                w.liftslope = {6, 6, 6, 6, 6};
              },
              "y = 2 is given more than twice (a station given twice is a jump)"},
        Fault{"SymmetricNotFromRoot", [](Wing& w) { w.y[0] = 0.5; },
              "a symmetric wing's stations start at the root, y = 0 (the first is y = 0.5)"},
        Fault{"SymmetricShortOfTip", [](Wing& w) { w.y[2] = 3.9; },
              "a symmetric wing's stations end at the tip, y = span/2 = 4 (the last is y = 3.9)"},
        Fault{"SymmetricBeyondTip", [](Wing& w) { w.span = 7.0; },
              "a symmetric wing's stations end at the tip, y = span/2 = 3.5 (the last is y = 4)"},
        Fault{"AsymmetricOneHalf", [](Wing& w) { w.symmetric = false; },
              "an asymmetric wing's stations run from tip to tip, y = -4 to 4 (they run from 0 to 4)"},
        Fault{"ChordZeroInside", [](Wing& w) { w.chord[1] = 0.0; },
              "the chord must be positive inside the span and not negative at a tip (station 2, y = 2, chord 0)"},
        Fault{"ChordNegativeAtTip", [](Wing& w) { w.chord[2] = -0.1; },
              "the chord must be positive inside the span and not negative at a tip (station 3, y = 4, chord -0.1)"},
        Fault{"LiftSlopeZero", [](Wing& w) { w.liftslope[0] = 0.0; },
              "the lift slope must be positive (station 1, y = 0, lift slope 0)"}),
    [](const testing::TestParamInfo<Fault>& info) { return std::string(info.param.name); });

// What is allowed: no chord at a tip, a jump, an asymmetric wing tip to tip.
TEST(WingError, AcceptsAPointedTipAJumpAndBothHalves) {
  Wing wing = threestations();
  // Zero is allowed here because station 3 is the tip; the same chord at station 2 is refused in
  // ChordZeroInside.
  wing.chord[2] = 0.0;
  EXPECT_EQ(vortlinwing::wingerror(wing), "");
  // Four stations now, so every table is replaced. The pair at y = 2 lets the zero-lift angle jump
  // from -5 to 0 there.
  wing.y = {0.0, 2.0, 2.0, 4.0};
  wing.chord = {1.2, 1.0, 1.0, 0.6};
  wing.twist = {0, 0, 0, 0};
  wing.liftslope = {6, 6, 6, 6};
  wing.zeroliftangle = {-5, -5, 0, 0};
  EXPECT_EQ(vortlinwing::wingerror(wing), "");
  wing.symmetric = false;
  // Only y changes: with the span still 8 the stations must run from -4 to 4, and the jump moves
  // to y = 0.
  wing.y = {-4.0, 0.0, 0.0, 4.0};
  EXPECT_EQ(vortlinwing::wingerror(wing), "");
}

// A wing refused gives not-a-number, never a loading.
TEST(WingError, ARefusedWingSolvesToNotANumber) {
  Wing wing = threestations();
  wing.chord[1] = -1.0;
  // Building the system from a refused wing is expected to succeed; the refusal shows in
  // converged() and in the results.
  const vortlinwing::WingSystem system(wing);
  EXPECT_FALSE(system.converged());
  const vortlinwing::Solution solution = system.solve(5.0);
  // Not-a-number is unequal even to itself, so isnan is needed where EXPECT_EQ could not pass.
  EXPECT_TRUE(std::isnan(solution.cl));
  EXPECT_TRUE(std::isnan(solution.cdi));
  EXPECT_TRUE(std::isnan(system.clalpha()));
}

}  // namespace
