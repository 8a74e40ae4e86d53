// The two fits of one deck side by side, and the verdict on the report.
//
// The single-precision fit is made exactly as vortlin makes it, so its CL
// and CD are the digits the report prints. The double-precision fit solves
// the same problem by a sound method; where the report's digits differ from
// its digits, the report is not to be trusted.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "deck/processcommands.hpp"
#include "vortlin/precisefit.hpp"

namespace vortlincheck {

// The report's fit: single precision, bordered system, LU.
struct SingleFit {
  std::vector<float> coeff;
  float cl = 0.0f;         // as the report's "CL=" record gets it
  float cd = 0.0f;         // as the report's "CD=" record gets it
  float condition = 0.0f;  // the estimate the console's "Condition number=" shows
};

struct Verdict {
  bool agree = false;
  std::string text;  // "agree", or "do not trust the report: " and the reasons
};

struct Comparison {
  SingleFit single;
  vortlinprecise::PreciseFit precise;
  double aspectratio = 0.0;  // span^2 / sref in double
  // Span efficiency and the drag of the elliptic loading of the same lift,
  // for each fit's CL.
  double singlee = 0.0;
  double singleellipticcd = 0.0;
  double preciseellipticcd = 0.0;
  // Largest miss of the single-precision series at the deck's stations,
  // evaluated in double.
  double singleresidual = 0.0;
  Verdict verdict;
};

// False when vortlin cannot make the deck's fit at all: its bordered matrix
// of (points + terms)^2 reals would not fit the 32-bit size rule, and
// vortlin ends with an error instead of a report.
bool reportfitpossible(const vortlin::DeckRecord& deck);

// The fit of the report, made as vortlin's main sequence makes it. A deck
// with no terms has no first coefficient: CL is then not-a-number.
SingleFit singlefit(const vortlin::DeckRecord& deck);

// The double-precision fit of the deck's loading with the deck's terms.
vortlinprecise::PreciseFit doublefit(const vortlin::DeckRecord& deck);

// The largest |series(y(i)) - ccl(i)| of single-precision coefficients.
double largestresidual(const vortlin::DeckRecord& deck, std::span<const float> coeff);

// The text the report's F9.5 field shows for a value, blanks trimmed.
std::string reportdigits(float value);

// "agree" when the report's CL and CD print the same digits as the
// double-precision ones and are finite; otherwise the reasons.
Verdict judge(const vortlin::DeckRecord& deck, const SingleFit& single,
              const vortlinprecise::PreciseFit& precise);

// Both fits, the derived values and the verdict.
Comparison compare(const vortlin::DeckRecord& deck);

}  // namespace vortlincheck
