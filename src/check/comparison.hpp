// The two fits of one deck side by side, the loading's own values, and the
// verdict on the report.
//
// The single-precision fit is made exactly as vortlin makes it, so its CL
// and CD are the digits the report prints. The double-precision fit solves
// the same problem by a sound method: the exact solution of the report's
// own problem, where its condition and residual certify it. The loading's
// own values (loadingvalues.hpp) answer the user's question, whether these
// are the lift and drag of this loading, whatever the deck's TERMS.
//
// The report is trusted when its CL and CD each lie within a relative
// tolerance of the loading's own, widened by the loading's interval, and
// its series passes near the deck's own loads. Otherwise each differing
// value names its causes: the arithmetic (the report is not the exact
// solution of its own problem) and the method (the exact solution is not
// the loading's).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/threadpolicy.hpp"
#include "check/distributions.hpp"
#include "deck/processcommands.hpp"
#include "vortlin/loadingvalues.hpp"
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

// The double-precision fit is the exact solution of the report's problem
// only where rounding cannot have moved the digits the verdict reads: its
// 2-norm condition times the double rounding unit, the relative error its
// coefficients may have, at most this (a hundredth of the default
// tolerance; the measurements in the tests put the error at or below that
// product), and the series through every load to rounding.
inline constexpr double certifiedlimit = 1e-6;
inline constexpr double roundingunit = 0x1p-53;
// A residual this small against the largest |ccl| is rounding.
inline constexpr double roundingresidual = 1e-12;

// Whether the double-precision fit can stand as the exact solution of the
// report's problem.
struct Certification {
  bool certified = false;
  double uncertainty = 0.0;  // condition * rounding unit: the relative error it may carry
  bool passes = false;       // its series passes through every load to rounding
};

// Why the exact solution of the report's problem is not the loading's, as
// far as the deck shows it.
enum class Method {
  unknown,         // no cause the deck shows
  fewterms,        // TERMS below the points: no series of those terms passes every load
  tiploaded,       // a tip's load does not fall to zero
  jump,            // the loads jump between two stations
  neartip,         // a station so close to a tip that its load alone bends the series
};

// The two causes a report's value can have for not being the loading's.
struct Causes {
  bool arithmetic = false;  // the report is not the exact solution of its own problem
  bool method = false;      // the exact solution is not the loading's
};

enum class ReasonKind {
  noterms,          // the deck gives no Fourier terms to fit
  beyondtip,        // report: the station y that has no spanwise angle
  notfinite,        // quantity is NaN or infinite in the report; report: the value
  differs,          // quantity differs from the loading's own: report, loading, exact
                    // (precise, not-a-number where not certified), relative (against
                    // the loading's), causes
  method,           // the exact solution is not the loading's: method says why; report,
                    // precise: its values (the terms and points, the stations of a
                    // jump, the station near a tip and its distance as a fraction of
                    // the half span)
  unchecked,        // the arithmetic could not be checked: report: the condition,
                    // relative: the uncertainty; precise: the exact fit's largest miss
                    // (where it passes the loads, zero)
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
  // differs: the loading's value and interval, the exact (double-precision)
  // value whatever its certification, and the causes.
  double loading = 0.0;
  vortlinprecise::Interval interval;
  bool certified = false;
  Causes causes;
  Method method = Method::unknown;  // method
};

// A reason of a kind with its values, the others left as they start.
Reason reasonof(ReasonKind kind, std::string quantity = {}, double report = 0.0,
                double precise = 0.0, double relative = 0.0);

struct Verdict {
  bool agree = false;           // true exactly when there are no reasons
  std::vector<Reason> reasons;  // in the order the text gives them
};

// The stable name of a kind for scripts: "no_terms", "station_beyond_tip",
// "not_finite", "differs", "method", "arithmetic_unchecked", "misses_loads",
// "condition_gave_no_warning".
const char* kindname(ReasonKind kind);

// The stable name of a method cause: "unknown", "terms_below_points",
// "tip_loaded", "jump", "station_near_tip".
const char* methodname(Method method);

// One reason as the table writes it, e.g. "CL 0.51684 should be 0.51935
// (relative difference 4.8E-03)".
std::string reasontext(const Reason& reason);

// "agree", or "do not trust the report: " and the reasons joined by "; ".
std::string verdicttext(const Verdict& verdict);

// |report - precise| / |precise|; 0 when both are 0, infinite when only the
// double-precision value is.
double relativedifference(double report, double precise);

// One change of the deck tried for the advice, and vortlin's report of the
// changed deck.
struct Trial {
  std::int32_t terms = 0;       // the changed deck's TERMS
  std::vector<float> leaveout;  // the stations y left out, in the deck's order
  std::string change;           // e.g. "TERMS 40", "leave out the outermost 2 stations at each tip"
  float cl = 0.0f;              // the changed deck's report
  float cd = 0.0f;
  double residual = 0.0;  // the largest miss of its series at the changed deck's loads
  bool agrees = false;    // its report agrees with the loading's own values
};

// The deck change that makes vortlin's own report agree with the loading's
// values: searched only when the report cannot be trusted.
struct Advice {
  bool searched = false;     // false when the report can be trusted
  std::vector<Trial> tried;  // in the order tried: least change first, stopped at the first
                             // that agrees
  bool found = false;        // the last trial agrees
  std::string nochange;      // why no change was tried, where none was
};

struct Comparison {
  SingleFit single;
  vortlinprecise::PreciseFit precise;
  Certification exact;                  // whether precise is the exact solution
  vortlinprecise::LoadingValues loading;  // the loading's own values
  double loadingellipticcd = 0.0;       // the elliptic drag of the loading's CL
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
  // The report's CL and CD against the double-precision ones, and against
  // the loading's own.
  double clrelative = 0.0;
  double cdrelative = 0.0;
  double clloadingrelative = 0.0;
  double cdloadingrelative = 0.0;
  Verdict verdict;
  Advice advice;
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

// Whether the report's fit takes its factorised system from the process's
// cache (shared: decks at the same stations, checked one after another,
// factorise it once) or makes its own (fresh: one deck alone, where filling
// the cache's new pages costs a tenth of the check at 1000 stations).
enum class Systems { fresh, shared };

// False when vortlin cannot make the deck's fit at all: its bordered matrix
// of (points + terms)^2 reals would not fit the 32-bit size rule, and
// vortlin ends with an error instead of a report.
bool reportfitpossible(const vortlin::DeckRecord& deck);

// The fit of the report, made as vortlin's main sequence makes it, on at
// most the given number of threads (0: as many as vortlin takes). A deck
// with no terms has no first coefficient: CL is then not-a-number.
SingleFit singlefit(const vortlin::DeckRecord& deck, std::int32_t threads = 0,
                    Systems systems = Systems::shared);

// The double-precision fit of the deck's loading with the deck's terms.
vortlinprecise::PreciseFit doublefit(const vortlin::DeckRecord& deck);

// The largest |series(y(i)) - ccl(i)| of single-precision coefficients, on
// up to threads threads (0: the default count, base/threadpolicy.hpp).
double largestresidual(const vortlin::DeckRecord& deck, std::span<const float> coeff,
                       base::Threads threads = 0);

// text without its leading and trailing blanks.
std::string trimmed(std::string_view text);

// A deck's single-precision values as the double-precision fits take them.
inline std::vector<double> todouble(std::span<const float> values) {
  return std::vector<double>(values.begin(), values.end());
}

// The text the report's F9.5 field shows for a value, blanks trimmed.
std::string reportdigits(float value);

// A condition number, a miss or a relative difference in exponent form with
// the given decimals ("1.234E-05"); NaN, Infinity or -Infinity when not
// finite.
std::string scientific(double value, int decimals);

// The largest |ccl| of the deck; not-a-number when a load is.
double largestload(const vortlin::DeckRecord& deck);

// Whether the double-precision fit of the deck is certified: finite, its
// condition times the rounding unit at most certifiedlimit, its series
// through every load to roundingresidual of the largest.
Certification certify(const vortlin::DeckRecord& deck, const vortlinprecise::PreciseFit& precise);

// Whether a value lies within the relative tolerance of a loading's value,
// widened by its interval, or prints its digits.
bool withinloading(float value, double loading, vortlinprecise::Interval interval,
                   double tolerance);

// The loading's own values of a deck's loads.
vortlinprecise::LoadingValues loadingvalues(const vortlin::DeckRecord& deck);

// What the deck shows of why the exact solution is not the loading's.
Method methodcause(const vortlin::DeckRecord& deck, const vortlinprecise::LoadingValues& loading);

// Agreement when the deck has terms and stations within the span, the
// report's CL and CD are finite and each lies within the relative tolerance
// of the loading's own, widened by the loading's interval (or prints its
// digits), and the report's series misses
// no load by more than missfraction of the largest |ccl|; otherwise the
// reasons. singleresidual is largestresidual() of the report's
// coefficients. The double-precision fit names the causes where certify()
// certifies it, and takes no part otherwise.
Verdict judge(const vortlin::DeckRecord& deck, const SingleFit& single,
              const vortlinprecise::PreciseFit& precise,
              const vortlinprecise::LoadingValues& loading, double singleresidual,
              double tolerance = defaulttolerance);

// Both fits, the derived values and the verdict, and the distributions
// where asked for.
Comparison compare(const vortlin::DeckRecord& deck, double tolerance = defaulttolerance,
                   Spanwise spanwise = Spanwise::included, Systems systems = Systems::shared);

}  // namespace vortlincheck
