// The wing file: a straight wing in TOML, read into the solver's Wing.
//
//   title = "Tapered wing"          optional: the table's heading, the deck's title
//   span = 10.0                     the whole span
//   symmetric = true                default: stations over the half span, 0 to span/2;
//                                   false: the whole span, -span/2 to span/2
//   alpha = [0.0, 5.0]              optional: angles of attack, degrees (or one number)
//   cl_max = 1.4                    optional: a section cl_max, for where the wing stalls
//   chord = 1.0                     optional constants for every station that gives
//   twist = 0.0                     none of its own: twist and zero_lift_angle in
//   lift_slope = 6.283185307179586  degrees (default 0), lift_slope per radian
//   zero_lift_angle = 0.0           (default 2 pi); chord has no default
//
//   [[station]]                     one table a station, y increasing; a y given
//   y = 0.0                         twice is a jump, the first values holding up
//   chord = 1.2                     to it and the second from it on
//   ...
//
//   [[control]]                     a flap or an aileron over from <= y <= to:
//   name = "flap"                   its zero-lift angle changes by zero_lift_change
//   from = 0.0                      degrees per degree of deflection, or by minus
//   to = 2.0                        effectiveness (one of the two); deflection in
//   effectiveness = 0.5             degrees, trailing edge down positive (default 0)
//   deflection = 10.0
//
// A control's edges inside the span become jumps of the wing: a station is
// added there (or a given one doubled), its values the wing's between its
// neighbours.
//
// docs/reference/wing-file.md is the user's description.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vortlin/wing.hpp"

namespace vortlinwingtool {

// Where a control lies along the span, as the file gives it.
struct ControlRange {
  double from = 0.0;
  double to = 0.0;
};

struct WingFile {
  std::string title;
  vortlinwing::Wing wing;
  std::vector<double> alphas;       // degrees, as the file lists them; may be empty
  std::vector<double> deflections;  // degrees, one per control of the wing
  std::vector<ControlRange> ranges;  // one per control of the wing
  std::optional<double> clmax;      // the section cl_max, where given
};

struct WingRead {
  WingFile file;
  // Empty when the file was read, else "NAME:LINE:COLUMN: reason" (or
  // "NAME: reason" where the reason has no place in the file).
  std::string error;
  std::string name;  // the file read: as given, or with ".toml" appended
};

// Reads the wing from the text of a file; name is what the errors call it.
WingRead readwingtext(std::string_view text, std::string_view name);

// Reads the file at path, else at path.toml, as vortlin tries a deck's name
// with ".ccl" appended; an error of the system is "NAME: reason", the first
// that is not a missing file, else the name as given.
WingRead readwingfile(const std::string& path);

}  // namespace vortlinwingtool
