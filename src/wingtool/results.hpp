// The wing's results as a table for people, one JSON object and CSV rows for
// scripts, and the written deck's summary.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vortlin/wing.hpp"
#include "wingtool/wingfile.hpp"

namespace vortlinwingtool {

// A written deck: what vortlin's own fit makes of it, and the check.
struct DeckSummary {
  std::string path;
  std::int32_t stations = 0;
  std::int32_t terms = 0;
  float cl = 0.0f;  // the report's "CL=" and "CD=" of the deck
  float cd = 0.0f;
  bool agree = false;   // the checker's verdict on that report
  std::string verdict;  // its text
};

struct WingResults {
  std::string name;  // the wing file as given
  WingFile file;
  std::int64_t points = 0;  // collocation points
  bool converged = false;
  double clalpha = 0.0;        // per radian
  double alphazerolift = 0.0;  // degrees, every control at zero
  std::vector<vortlinwing::Solution> solutions;  // one per angle, in order
  std::optional<vortlinwing::Stall> stall;       // where the file gives a cl_max
  std::optional<DeckSummary> deck;
};

// The zero-lift angle of the wing with its controls as the file sets them,
// in degrees, from a solution and the lift slope (the lift is linear in the
// angle).
double zeroliftwithcontrols(const WingResults& results);

// The deck's summary: its stations and terms, vortlin's CL and CD of it,
// and the checker's verdict.
DeckSummary summariseddeck(const std::string& path, const vortlin::DeckRecord& deck);

// The table: the file, the wing (and a warning where the solution has not
// converged), CL alpha and the zero-lift angle, the
// controls, a row per angle (alpha, CL, CDi, e, and the rolling moment of
// an asymmetric wing), where the wing stalls and the deck.
std::string resulttable(const WingResults& results);

// The same as one JSON object (pretty-printed, newline at the end). Keys:
//   file, title, span, area, aspect_ratio, symmetric, points, converged,
//   cl_alpha (per radian), alpha_zero_lift (degrees, controls at zero),
//   alpha_zero_lift_controls_as_set, controls: [{name, deflection}],
//   angles: [{alpha, cl, cdi, e, rolling_moment, coefficients}],
//   stall: null or {cl_max, y, alpha, cl},
//   deck: null or {file, stations, terms, cl, cd, agree, verdict}.
// A value that is not finite is written as null.
std::string resultjson(const WingResults& results);

// The CSV of --csv: a header line and one row per angle, columns
//   alpha,cl,cdi,e,rolling_moment
// with the shortest digits that read back as the same double.
std::string resultcsv(const WingResults& results);

}  // namespace vortlinwingtool
