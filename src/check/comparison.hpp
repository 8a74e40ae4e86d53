// The two fits of one deck side by side, and the verdict on the report.
//
// The single-precision fit is made exactly as vortlin makes it, so its CL
// and CD are the digits the report prints. The double-precision fit solves
// the same problem by a sound method. The report is trusted when its CL and
// CD each print the double-precision digits or lie within a relative
// tolerance of them, and its series passes near the deck's own loads.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "check/distributions.hpp"
#include "deck/processcommands.hpp"
#include "vortlin/precisefit.hpp"
#include "vortlin/spanwise.hpp"

namespace vortlincheck {

// The report's fit: single precision, bordered system, LU.
struct SingleFit {
  std::vector<float> coeff;
  float cl = 0.0f;         // as the report's "CL=" record gets it
  float cd = 0.0f;         // as the report's "CD=" record gets it
  float condition = 0.0f;  // the estimate the console's "Condition number=" shows
};

// A relative difference of CL or CD this small is rounding, not error: one
// unit in the fifth decimal of a CL of 0.1 or more, or of a CD of 0.1.
inline constexpr double defaulttolerance = 1e-4;

// The report's series may miss the deck's loads by this fraction of the
// largest |ccl| before the miss is a reason of its own.
inline constexpr double missfraction = 0.01;

enum class ReasonKind {
  noterms,          // the deck gives no Fourier terms to fit
  beyondtip,        // report: the station y that has no spanwise angle
  notfinite,        // quantity is NaN or infinite in the report; report: the value
  differs,          // quantity differs: report, precise and relative difference
  missesloads,      // report: the series' largest miss; precise: the largest |ccl|;
                    // relative: their ratio
  silentcondition,  // report: the condition estimate, not finite, so no warning
};

struct Reason {
  ReasonKind kind = ReasonKind::noterms;
  std::string quantity;  // "CL" or "CD" for notfinite and differs, else empty
  double report = 0.0;
  double precise = 0.0;
  double relative = 0.0;
};

struct Verdict {
  bool agree = false;           // true exactly when there are no reasons
  std::vector<Reason> reasons;  // in the order the text gives them
};

// The stable name of a kind for scripts: "no_terms", "station_beyond_tip",
// "not_finite", "differs", "misses_loads", "condition_gave_no_warning".
const char* kindname(ReasonKind kind);

// One reason as the table writes it, e.g. "CL 0.51684 should be 0.51935
// (relative difference 4.8E-03)".
std::string reasontext(const Reason& reason);

// "agree", or "do not trust the report: " and the reasons joined by "; ".
std::string verdicttext(const Verdict& verdict);

// |report - precise| / |precise|; 0 when both are 0, infinite when only the
// double-precision value is.
double relativedifference(double report, double precise);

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
  double largestload = 0.0;  // max |ccl| over the deck's loads
  double tolerance = defaulttolerance;
  // The report's CL and CD against the double-precision ones.
  double clrelative = 0.0;
  double cdrelative = 0.0;
  Verdict verdict;
  // From the double-precision coefficients: the moments, the least drag for
  // the same lift and root bending moment, and the spanwise distributions
  // of both fits (empty unless asked for).
  vortlinprecise::Moments moments;
  vortlinprecise::BendingOptimum bending;
  Distributions distributions;
};

// Whether a comparison includes the spanwise distributions: only the JSON
// and the distributions file show them, and at a thousand stations they
// take about a twentieth of the check.
enum class Spanwise { left, included };

// False when vortlin cannot make the deck's fit at all: its bordered matrix
// of (points + terms)^2 reals would not fit the 32-bit size rule, and
// vortlin ends with an error instead of a report.
bool reportfitpossible(const vortlin::DeckRecord& deck);

// The fit of the report, made as vortlin's main sequence makes it, on at
// most the given number of threads (0: as many as vortlin takes). A deck
// with no terms has no first coefficient: CL is then not-a-number.
SingleFit singlefit(const vortlin::DeckRecord& deck, std::int32_t threads = 0);

// The double-precision fit of the deck's loading with the deck's terms.
vortlinprecise::PreciseFit doublefit(const vortlin::DeckRecord& deck);

// The largest |series(y(i)) - ccl(i)| of single-precision coefficients, on
// up to threads threads (0: every core).
double largestresidual(const vortlin::DeckRecord& deck, std::span<const float> coeff,
                       unsigned int threads = 0);

// text without its leading and trailing blanks.
std::string trimmed(std::string_view text);

// The text the report's F9.5 field shows for a value, blanks trimmed.
std::string reportdigits(float value);

// The largest |ccl| of the deck; not-a-number when a load is.
double largestload(const vortlin::DeckRecord& deck);

// Agreement when the deck has terms and stations within the span, the
// report's CL and CD are finite and each prints the double-precision digits
// or differs from them by at most the relative tolerance, and the report's
// series misses no load by more than missfraction of the largest |ccl|;
// otherwise the reasons. singleresidual is largestresidual() of the
// report's coefficients.
Verdict judge(const vortlin::DeckRecord& deck, const SingleFit& single,
              const vortlinprecise::PreciseFit& precise, double singleresidual,
              double tolerance = defaulttolerance);

// Both fits, the derived values and the verdict, and the distributions
// where asked for.
Comparison compare(const vortlin::DeckRecord& deck, double tolerance = defaulttolerance,
                   Spanwise spanwise = Spanwise::included);

}  // namespace vortlincheck
