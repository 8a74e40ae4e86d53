// The wing file reader: what a good file becomes, and what a bad one is told,
// with the line and column a user looks at.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

#include "scratchdir.hpp"
#include "wingtool/wingfile.hpp"

namespace vortlinwingtool {
namespace {

using Doubles = std::vector<double>;

// Reads text that ought to be good, under the name "wing.toml", and hands back the file for the
// caller's checks. GoogleTest's ASSERT macros need a function returning void, so this uses EXPECT:
// after an error the caller still goes on with whatever file was returned, and a test that indexes
// into it should check the sizes first. The text is printed on failure because many tests build it
// from pieces.
WingFile goodwing(const std::string& text) {
  const WingRead read = readwingtext(text, "wing.toml");
  EXPECT_EQ(read.error, "") << text;
  return read.file;
}

TEST(WingFile, ConstantsFillTheStationsThatGiveNoneAndTheirOwnValuesWin) {
  // The order of the text matters: in TOML a key after a [[station]] header belongs to that
  // station, so the constants for the whole wing must come before the first header. Here the first
  // station gives only its own chord and the second gives everything but the chord, so each
  // constant is used once and overridden once.
  const WingFile f = goodwing(
      "title = \"Two stations\"\n"
      "span = 10\n"  // an integer is a number
      "chord = 1.5\n"
      "twist = -1.0\n"
      "lift_slope = 5.5\n"
      "zero_lift_angle = -2\n"
      "[[station]]\n"
      "y = 0.0\n"
      "chord = 2.0\n"
      "[[station]]\n"
      "y = 5.0\n"
      "twist = -3.0\n"
      "lift_slope = 6.0\n"
      "zero_lift_angle = 0.5\n");
  EXPECT_EQ(f.title, "Two stations");
  EXPECT_EQ(f.wing.span, 10.0);
  // The text has no symmetric key, so this is the default. It is also why the stations may run
  // from 0 to span/2 = 5 and not over both halves.
  EXPECT_TRUE(f.wing.symmetric);
  // The station values are parallel lists: index k of y, chord, twist, liftslope and zeroliftangle
  // describes the same station. The chord of {2.0, 1.5} is the first station's own value followed
  // by the constant.
  EXPECT_EQ(f.wing.y, (Doubles{0.0, 5.0}));
  EXPECT_EQ(f.wing.chord, (Doubles{2.0, 1.5}));
  EXPECT_EQ(f.wing.twist, (Doubles{-1.0, -3.0}));
  EXPECT_EQ(f.wing.liftslope, (Doubles{5.5, 6.0}));
  EXPECT_EQ(f.wing.zeroliftangle, (Doubles{-2.0, 0.5}));
  // Optional keys that are left out stay empty and get no made-up value, so a caller can tell an
  // absent cl_max from a given one.
  EXPECT_TRUE(f.alphas.empty());
  EXPECT_FALSE(f.clmax.has_value());
  EXPECT_TRUE(f.wing.controls.empty());
}

TEST(WingFile, DefaultsAreAnUntwistedThinSection) {
  const WingFile f = goodwing("span = 4\nchord = 1\nstation = [{ y = 0 }, { y = 2 }]\n");
  EXPECT_EQ(f.wing.twist, (Doubles{0.0, 0.0}));
  // The default slope is the thin-aerofoil value of 2 pi per radian. It is compared exactly, so
  // the reader's default must be the very same double.
  EXPECT_EQ(f.wing.liftslope, (Doubles{2 * std::numbers::pi, 2 * std::numbers::pi}));
  EXPECT_EQ(f.wing.zeroliftangle, (Doubles{0.0, 0.0}));
}

TEST(WingFile, AlphaIsOneAngleOrAListAndClMaxIsKept) {
  // A single number and a list end up in the same field, so code that uses alphas needs no
  // separate path for one angle.
  EXPECT_EQ(goodwing("span = 4\nchord = 1\nalpha = 5\nstation = [{ y = 0 }, { y = 2 }]\n").alphas,
            (Doubles{5.0}));
  const WingFile f = goodwing(
      "span = 4\nchord = 1\nalpha = [-2, 0.5, 10]\ncl_max = 1.3\n"
      "station = [{ y = 0 }, { y = 2 }]\n");
  EXPECT_EQ(f.alphas, (Doubles{-2.0, 0.5, 10.0}));
  // An empty optional compares unequal to any number, so this one check covers both that the value
  // is there and that it is right.
  EXPECT_EQ(f.clmax, 1.3);
}

// Two stations at the same y are allowed, though going back is an error. Their order carries
// meaning: at y = 1 the first has the chord on the inner side, 2, and the second the chord on the
// outer side, 1. Sorting or merging equal stations would lose the step.
TEST(WingFile, AStationGivenTwiceIsAJumpKeptInOrder) {
  const WingFile f = goodwing(
      "span = 8\nsymmetric = true\n"
      "station = [{ y = 0, chord = 2 }, { y = 1, chord = 2 }, { y = 1, chord = 1 },"
      " { y = 4, chord = 0.5 }]\n");
  EXPECT_EQ(f.wing.y, (Doubles{0.0, 1.0, 1.0, 4.0}));
  EXPECT_EQ(f.wing.chord, (Doubles{2.0, 2.0, 1.0, 0.5}));
}

// A control's edges inside the span become jumps, with the wing's values
// there; the surface acts from its inner edge's second station to its outer
// edge's first.
struct ControlCase {
  const char* name;
  std::string stations;  // the [[station]] part of the file
  std::string control;   // the [[control]] part
  // The stations expected after the control's edges have been put in, which can be more than the
  // file gives. chord and values have one entry for each of these.
  Doubles y;
  Doubles chord;
  // An effectiveness of e is expected as -e, while a zero_lift_change is expected unchanged.
  // Stations outside the control have 0.
  Doubles values;  // the control's change of the zero-lift angle per degree
  // Expected as 0 when the control gives no deflection.
  double deflection;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ControlCase. The cases are numbered in the test names, and this is what shows which one failed.
void PrintTo(const ControlCase& c, std::ostream* os) { *os << c.name; }

class Controls : public ::testing::TestWithParam<ControlCase> {};

TEST_P(Controls, BecomeJumpsOfTheWingAndActBetweenTheirEdges) {
  const ControlCase& c = GetParam();
  // The control's text goes last, so its keys fall into the [[control]] table opened here. The
  // stations text must therefore end with a newline.
  const WingFile f = goodwing(c.stations + "[[control]]\nname = \"surface\"\n" + c.control);
  EXPECT_EQ(f.wing.y, c.y);
  // A wrong size stops the test here, before the loop reads past the end of the shorter list.
  ASSERT_EQ(f.wing.chord.size(), c.chord.size());
  for (std::size_t k = 0; k < c.chord.size(); ++k) {
    // Chords at added stations are interpolated, so a few units of rounding in the last place are
    // allowed.
    EXPECT_DOUBLE_EQ(f.wing.chord[k], c.chord[k]) << "station " << k;
  }
  ASSERT_EQ(f.wing.controls.size(), 1u);
  EXPECT_EQ(f.wing.controls[0].name, "surface");
  EXPECT_EQ(f.wing.controls[0].alpha0perdegree, c.values);
  EXPECT_EQ(f.deflections, (Doubles{c.deflection}));
}

// Linear between root and tip, so values at an added station are easy to work out: the chord is 2
// - y/4 and the twist is -y.
const std::string tapered =
    "span = 8\n[[station]]\ny = 0\nchord = 2\ntwist = 0\n[[station]]\ny = 4\nchord = 1\n"
    "twist = -4\n";
// Without symmetry the stations cover the whole span, from -4 to 4, so a control can lie on one
// side only.
const std::string asymmetric =
    "span = 8\nsymmetric = false\nchord = 1\n[[station]]\ny = -4\n[[station]]\ny = 0\n"
    "[[station]]\ny = 4\n";

// In the first case the edges at 1 and 2 are each doubled, giving six stations with chords 2 - 1/4
// = 1.75 and 2 - 2/4 = 1.5; the effect -0.5 sits at indices 2 and 3 only. Edges at the ends of the
// wing add no station, an edge on a single station doubles it, and one on a jump adds nothing.
// Beside a jump, interpolation starts from its second chord: between 1 at y = 1 and 4 at y = 4,
// the chord at y = 2 is 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, Controls,
    ::testing::Values(
        ControlCase{"between_stations",
                    tapered,
                    "from = 1\nto = 2\neffectiveness = 0.5\ndeflection = 10\n",
                    {0, 1, 1, 2, 2, 4},
                    {2, 1.75, 1.75, 1.5, 1.5, 1},
                    {0, 0, -0.5, -0.5, 0, 0},
                    10.0},
        ControlCase{"from_the_root_to_the_tip",
                    tapered,
                    "from = 0\nto = 4\nzero_lift_change = -0.4\n",
                    {0, 4},
                    {2, 1},
                    {-0.4, -0.4},
                    0.0},
        ControlCase{"an_edge_on_a_station_doubles_it",
                    "span = 8\nstation = [{ y = 0, chord = 2 }, { y = 2, chord = 1.5 },"
                    " { y = 4, chord = 1 }]\n",
                    "from = 2\nto = 4\nzero_lift_change = 0.25\n",
                    {0, 2, 2, 4},
                    {2, 1.5, 1.5, 1},
                    {0, 0, 0.25, 0.25},
                    0.0},
        ControlCase{"an_edge_on_a_jump_keeps_it",
                    "span = 8\nstation = [{ y = 0, chord = 2 }, { y = 2, chord = 2 },"
                    " { y = 2, chord = 1 }, { y = 4, chord = 1 }]\n",
                    "from = 0\nto = 2\neffectiveness = 0.6\n",
                    {0, 2, 2, 4},
                    {2, 2, 1, 1},
                    {-0.6, -0.6, 0, 0},
                    0.0},
        ControlCase{"beside_a_jump_the_outer_values_are_the_jumps_second",
                    "span = 8\nstation = [{ y = 0, chord = 2 }, { y = 1, chord = 2 },"
                    " { y = 1, chord = 1 }, { y = 4, chord = 4 }]\n",
                    "from = 2\nto = 3\neffectiveness = 1\n",
                    {0, 1, 1, 2, 2, 3, 3, 4},
                    {2, 2, 1, 2, 2, 3, 3, 4},
                    {0, 0, 0, 0, -1, -1, 0, 0},
                    0.0},
        ControlCase{"an_aileron_on_the_left_wing",
                    asymmetric,
                    "from = -4\nto = -3\neffectiveness = 0.45\ndeflection = -7.5\n",
                    {-4, -3, -3, 0, 4},
                    {1, 1, 1, 1, 1},
                    {-0.45, -0.45, 0, 0, 0},
                    -7.5}));

TEST(WingFile, EachControlHasItsDeflectionAndRangeAndAnUnnamedOneItsNumber) {
  // The edges at 0 and 4 fall on the ends and add nothing; those at 1 and 3 are inside and are
  // doubled, which makes six stations from two.
  const WingFile f = goodwing(tapered +
                              "[[control]]\nfrom = 0\nto = 1\neffectiveness = 0.5\n"
                              "deflection = 5\n"
                              "[[control]]\nname = \"aileron\"\nfrom = 3\nto = 4\n"
                              "effectiveness = 0.4\ndeflection = -3\n");
  ASSERT_EQ(f.wing.controls.size(), 2u);
  // Numbers for unnamed controls count from one, while the list itself is indexed from zero.
  EXPECT_EQ(f.wing.controls[0].name, "control 1");
  EXPECT_EQ(f.wing.controls[1].name, "aileron");
  // Deflections and ranges are lists beside the wing's controls, in the same order, so index k
  // means the same control in all three.
  EXPECT_EQ(f.deflections, (Doubles{5.0, -3.0}));
  ASSERT_EQ(f.ranges.size(), 2u);
  EXPECT_EQ(f.ranges[1].from, 3.0);
  EXPECT_EQ(f.ranges[1].to, 4.0);
  EXPECT_EQ(f.wing.y, (Doubles{0, 1, 1, 3, 3, 4}));
  // This control has six entries although the stations at y = 3 come from the other one: every
  // control's list must match the stations as they are once all edges are in.
  EXPECT_EQ(f.wing.controls[0].alpha0perdegree, (Doubles{-0.5, -0.5, 0, 0, 0, 0}));
  EXPECT_EQ(f.wing.controls[1].alpha0perdegree, (Doubles{0, 0, 0, 0, -0.4, -0.4}));
  // The added stations have the wing's twist there, linear between its own.
  EXPECT_EQ(f.wing.twist, (Doubles{0, -1, -1, -3, -3, -4}));
}

// A bad file: the message a user reads, with the place to look at.
struct BadCase {
  const char* name;
  std::string text;
  // The whole message, compared exactly, so a change of wording in the reader has to be made here
  // too.
  std::string error;
};

void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

class BadFile : public ::testing::TestWithParam<BadCase> {};

// Calls the reader directly, since goodwing would count the expected error as a failure.
TEST_P(BadFile, IsToldWithItsPlace) {
  const BadCase& c = GetParam();
  const WingRead read = readwingtext(c.text, "wing.toml");
  EXPECT_EQ(read.error, c.error);
  EXPECT_TRUE(read.file.wing.y.empty());  // nothing of a bad file is kept
}

const std::string twostations = "[[station]]\ny = 0\n[[station]]\ny = 2\n";

// Lines and columns count from one. A value of the wrong kind is placed at the value: in "chord =
// nan" it starts at column 9. An unknown key is placed at the key, after any indent, and something
// missing from a table at that table's header. Faults of the file as a whole, such as no span or
// stations that stop short of the tip, carry the file name alone. In the case of the zero chord,
// station 2 is named and not station 3, because a chord of zero is allowed at a tip.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadFile,
    ::testing::Values(
        BadCase{"no_span", "chord = 1\n" + twostations, "wing.toml: no span given"},
        BadCase{"span_a_string", "span = \"four\"\nchord = 1\n" + twostations,
                "wing.toml:1:8: span must be a number"},
        BadCase{"span_not_positive", "span = -4\nchord = 1\n" + twostations,
                "wing.toml: the span must be a positive number (it is -4)"},
        BadCase{"a_misspelt_key",
                "span = 4\n  chrod = 1\n" + twostations,
                "wing.toml:2:3: unknown key 'chrod' in the wing file (title, span, symmetric, "
                "alpha, cl_max, chord, twist, lift_slope, zero_lift_angle, station, control)"},
        BadCase{"a_misspelt_station_key",
                "span = 4\nchord = 1\n[[station]]\ny = 0\n[[station]]\ny = 2\ntwsit = 1\n",
                "wing.toml:7:1: unknown key 'twsit' in a station (y, chord, twist, lift_slope, "
                "zero_lift_angle)"},
        BadCase{"a_station_without_y", "span = 4\nchord = 1\n[[station]]\ny = 0\n[[station]]\n",
                "wing.toml:5:1: a station needs its y"},
        BadCase{"a_station_without_chord",
                "span = 4\n[[station]]\ny = 0\nchord = 1\n[[station]]\ny = 2\n",
                "wing.toml:5:1: a station needs its chord, or the file one chord for all"},
        BadCase{"one_station", "span = 4\nchord = 1\n[[station]]\ny = 0\n",
                "wing.toml:3:1: a wing needs at least two stations ([[station]] tables)"},
        BadCase{"no_station", "span = 4\nchord = 1\n",
                "wing.toml: a wing needs at least two stations ([[station]] tables)"},
        BadCase{"station_a_table", "span = 4\nchord = 1\n[station]\ny = 0\n",
                "wing.toml:3:1: 'station' must be an array of tables ([[station]])"},
        BadCase{"stations_going_back",
                "span = 4\nchord = 1\nstation = [\n  { y = 0 },\n  { y = 2 },\n  { y = 1 },\n]\n",
                "wing.toml:6:3: the stations must increase: station 3, y = 1 comes after y = 2"},
        BadCase{"a_chord_of_zero_inside",
                "span = 4\n[[station]]\ny = 0\nchord = 1\n[[station]]\ny = 1\nchord = 0\n"
                "[[station]]\ny = 2\nchord = 0\n",
                "wing.toml:5:1: the chord must be positive inside the span and not negative at "
                "a tip (station 2, y = 1, chord 0)"},
        BadCase{"short_of_the_tip", "span = 4\nchord = 1\nstation = [{ y = 0 }, { y = 1.5 }]\n",
                "wing.toml: a symmetric wing's stations end at the tip, y = span/2 = 2 (the last "
                "is y = 1.5)"},
        BadCase{"not_a_number", "span = 4\nchord = nan\n" + twostations,
                "wing.toml:2:9: chord must be finite"},
        BadCase{"infinite_twist", "span = 4\nchord = 1\n[[station]]\ny = 0\ntwist = -inf\n"
                "[[station]]\ny = 2\n",
                "wing.toml:5:9: twist must be finite"},
        BadCase{"symmetric_a_word", "span = 4\nsymmetric = \"yes\"\nchord = 1\n" + twostations,
                "wing.toml:2:13: symmetric must be true or false"},
        BadCase{"a_title_of_two_lines", "title = \"one\\ntwo\"\nspan = 4\nchord = 1\n" + twostations,
                "wing.toml:1:9: title must be one line of printable characters"},
        BadCase{"no_angle_in_alpha", "span = 4\nchord = 1\nalpha = []\n" + twostations,
                "wing.toml:3:9: alpha needs at least one angle"},
        BadCase{"an_angle_a_string", "span = 4\nchord = 1\nalpha = [1, \"2\"]\n" + twostations,
                "wing.toml:3:13: an angle of alpha must be a number"},
        BadCase{"a_control_beyond_the_tip",
                "span = 4\nchord = 1\n" + twostations +
                    "[[control]]\nfrom = 1\nto = 2.5\neffectiveness = 0.5\n",
                "wing.toml:9:6: a control's edge lies outside the wing (the wing's stations go "
                "from 0 to 2)"},
        BadCase{"a_control_the_wrong_way",
                "span = 4\nchord = 1\n" + twostations +
                    "[[control]]\nfrom = 1.5\nto = 0.5\neffectiveness = 0.5\n",
                "wing.toml:9:6: a control's to must be greater than its from"},
        BadCase{"a_control_both_ways",
                "span = 4\nchord = 1\n" + twostations +
                    "[[control]]\nfrom = 0\nto = 1\neffectiveness = 0.5\nzero_lift_change = -1\n",
                "wing.toml:11:20: a control takes effectiveness or zero_lift_change, not both"},
        BadCase{"a_control_without_effect",
                "span = 4\nchord = 1\n" + twostations + "[[control]]\nfrom = 0\nto = 1\n",
                "wing.toml:7:1: a control needs its effectiveness or its zero_lift_change"},
        BadCase{"a_control_without_its_range",
                "span = 4\nchord = 1\n" + twostations + "[[control]]\nfrom = 0\neffectiveness = 1\n",
                "wing.toml:7:1: a control needs from and to"}));

TEST(WingFile, MalformedTomlIsToldAtItsPlaceWithTheLibrarysReason) {
  const WingRead read = readwingtext("span = 4\nchord = = 1\n", "wing.toml");
  EXPECT_TRUE(read.error.starts_with("wing.toml:2:9: ")) << read.error;
  EXPECT_GT(read.error.size(), std::string("wing.toml:2:9: ").size());
}

TEST(WingFile, AFileThatDoesNotOpenIsToldWithTheSystemsReason) {
  const vortlintest::ScratchDir scratch;
  const std::string folder = scratch.slash() + "a folder with spaces";
  // Without this folder the later checks would fail for the wrong reason, so the test stops here.
  // The spaces in its name check that a path is used and reported whole.
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  EXPECT_EQ(readwingfile(folder + "/none.toml").error,
            folder + "/none.toml: No such file or directory");
  // The name given does exist but is a folder, so its own reason is told, not that of the name
  // with ".toml" added.
  EXPECT_EQ(readwingfile(folder).error, folder + ": Is a directory");
  scratch.write("a folder with spaces/wing.toml", "span = 4\nchord = 1\n" + twostations);
  const WingRead read = readwingfile(folder + "/wing.toml");
  EXPECT_EQ(read.error, "");
  EXPECT_EQ(read.file.wing.y, (Doubles{0.0, 2.0}));
  // A name that does not open is tried with ".toml" appended.
  const WingRead appended = readwingfile(folder + "/wing");
  EXPECT_EQ(appended.error, "");
  // The result carries the name that was opened, not the one asked for, so later messages can
  // point to the real file.
  EXPECT_EQ(appended.name, folder + "/wing.toml");
  EXPECT_EQ(appended.file.wing.y, (Doubles{0.0, 2.0}));
  // Where neither name opens, the reason told is the first that is not a
  // missing file: here the folder's.
  ASSERT_EQ(mkdir((folder + "/flap.toml").c_str(), 0755), 0);
  EXPECT_EQ(readwingfile(folder + "/flap").error, folder + "/flap.toml: Is a directory");
  // A bad file read from disk is named by its path.
  scratch.write("a folder with spaces/bad.toml", "span = 4\n");
  // The text has a span but no station, so the message has no line or column, just as in the
  // no_station case; only the name in front differs.
  EXPECT_EQ(readwingfile(folder + "/bad.toml").error,
            folder + "/bad.toml: a wing needs at least two stations ([[station]] tables)");
}

}  // namespace
}  // namespace vortlinwingtool
