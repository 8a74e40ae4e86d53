#include "check/comparison.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <limits>
#include <optional>
#include <span>
#include <string_view>
#include <system_error>
#include <thread>
#include <tuple>
#include <utility>

#include "base/runarray.hpp"
#include "base/threadpolicy.hpp"
#include "check/advice.hpp"
#include "fits/runfits.hpp"
#include "precisefit/inparts.hpp"
#include "records/records.hpp"
#include "vortlin/series.hpp"
#include "vortlin/vortlindrag.hpp"

namespace vortlincheck {

namespace {

// A step between stations this fraction of the largest load, far larger
// than its neighbours, is a jump.
constexpr double jumpfraction = 0.05;
// A station this close to a tip, as a fraction of the half span, is near it.
constexpr double neartipfraction = 0.001;

std::string percent(double fraction) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2g %%", 100.0 * fraction);
  return text;
}

// One printed result against its double-precision value; none when the two
// print alike or lie within the tolerance, and are finite.
std::optional<Reason> disagreement(const char* name, float printed, double precise,
                                   double tolerance) {
  if (!std::isfinite(printed)) return reasonof(ReasonKind::notfinite, name, printed, precise, 0.0);
  const double relative = relativedifference(printed, precise);
  if (reportdigits(printed) == reportdigits(static_cast<float>(precise))) return std::nullopt;
  if (relative <= tolerance) return std::nullopt;
  return reasonof(ReasonKind::differs, name, printed, precise, relative);
}

// How far a value lies outside the loading's interval, relative to the
// loading's value: zero inside, infinite where a value is not-a-number.
double beyondinterval(double value, double loading, vortlinprecise::Interval interval) {
  const double lo = std::isfinite(interval.lo) ? std::min(interval.lo, loading) : loading;
  const double hi = std::isfinite(interval.hi) ? std::max(interval.hi, loading) : loading;
  if (value >= lo && value <= hi) return 0.0;
  const double outside = value < lo ? lo - value : value - hi;
  const double relative = outside / std::abs(loading);
  return std::isnan(relative) ? std::numeric_limits<double>::infinity() : relative;
}

// Which of the two causes make a report's value differ from the loading's:
// with a certified exact fit, the arithmetic where the report is not its
// value and the method where it is not the loading's (the larger gap where
// each alone stays within the tolerance); without one, the method only
// where the deck shows a cause of it.
Causes causesof(float report, double exact, bool certified, double loading,
                vortlinprecise::Interval interval, double tolerance, Method method) {
  Causes causes;
  if (!certified) {
    causes.method = method != Method::unknown;
    return causes;
  }
  causes.arithmetic = disagreement("", report, exact, tolerance).has_value();
  causes.method = beyondinterval(exact, loading, interval) > tolerance;
  if (!causes.arithmetic && !causes.method) {
    const double arithmeticgap = std::abs(report - exact);
    const double methodgap = std::abs(exact - loading);
    (arithmeticgap >= methodgap ? causes.arithmetic : causes.method) = true;
  }
  return causes;
}

// One printed result against the loading's own value; none when it lies
// within the tolerance, widened by the loading's interval, or prints the
// loading's digits.
std::optional<Reason> differsfromloading(const char* name, float printed, double exact,
                                         const Certification& certification, double loading,
                                         vortlinprecise::Interval interval, double tolerance,
                                         Method method) {
  if (!std::isfinite(printed)) return reasonof(ReasonKind::notfinite, name, printed, exact, 0.0);
  if (withinloading(printed, loading, interval, tolerance)) return std::nullopt;
  Reason reason =
      reasonof(ReasonKind::differs, name, printed, exact, relativedifference(printed, loading));
  reason.loading = loading;
  reason.interval = interval;
  reason.certified = certification.certified;
  reason.causes = causesof(printed, exact, certification.certified, loading, interval, tolerance,
                           method);
  reason.method = method;
  return reason;
}

// The loads along the span, in order of y.
std::vector<std::pair<double, double>> loadsbystation(const vortlin::DeckRecord& deck) {
  std::vector<std::pair<double, double>> loads;
  for (std::size_t i = 0; i < deck.y.size() && i < deck.ccl.size(); ++i) {
    loads.emplace_back(deck.y[i], deck.ccl[i]);
  }
  std::sort(loads.begin(), loads.end());
  return loads;
}

// A step between neighbouring stations four times either neighbouring step
// and more than a twentieth of the largest load: a loading with a jump
// (a flap's edge drawn as a step). The stations on either side of it.
std::optional<std::pair<double, double>> loadjump(const vortlin::DeckRecord& deck) {
  const auto loads = loadsbystation(deck);
  const double largest = largestload(deck);
  for (std::size_t i = 1; i + 2 < loads.size(); ++i) {
    const double before = std::abs(loads[i].second - loads[i - 1].second);
    const double step = std::abs(loads[i + 1].second - loads[i].second);
    const double after = std::abs(loads[i + 2].second - loads[i + 1].second);
    if (step > jumpfraction * largest && step > 4.0 * before && step > 4.0 * after) {
      return std::pair{loads[i].first, loads[i + 1].first};
    }
  }
  return std::nullopt;
}

// The station nearest a tip, and its distance from it as a fraction of the
// half span.
std::pair<double, double> nearesttotip(const vortlin::DeckRecord& deck) {
  std::pair<double, double> nearest{0.0, std::numeric_limits<double>::infinity()};
  for (float y : deck.y) {
    // A station at the tip itself is no station near it: its load is the
    // tip's, told apart by the loading's values.
    const double distance = 1.0 - std::abs(2.0 * y / deck.span);
    if (distance > 0.0 && distance < nearest.second) nearest = {y, distance};
  }
  return nearest;
}

// The reason that tells why the exact fit is not the loading's, with the
// values it names.
Reason methodreason(const vortlin::DeckRecord& deck, Method method) {
  Reason reason = reasonof(ReasonKind::method);
  reason.method = method;
  switch (method) {
    case Method::fewterms:
      reason.report = deck.nterms;
      reason.precise = deck.npts;
      break;
    case Method::jump:
      if (const auto at = loadjump(deck)) std::tie(reason.report, reason.precise) = *at;
      break;
    case Method::neartip:
      std::tie(reason.report, reason.precise) = nearesttotip(deck);
      break;
    case Method::tiploaded:
    case Method::unknown:
      break;
  }
  return reason;
}

// The exact fit could not be checked against: its condition, the
// uncertainty that gives, and how far it misses the loads where it does.
Reason uncheckedreason(const vortlinprecise::PreciseFit& precise,
                       const Certification& certification) {
  return reasonof(ReasonKind::unchecked, {}, precise.condition,
                  certification.passes ? 0.0 : precise.largestresidual, certification.uncertainty);
}

// The first station with no spanwise angle, which makes both fits NaN.
std::optional<Reason> stationbeyondtip(const vortlin::DeckRecord& deck) {
  for (float y : deck.y) {
    if (!(std::abs(2.0 * y / deck.span) <= 1.0)) {
      return reasonof(ReasonKind::beyondtip, {}, y, 0.0, 0.0);
    }
  }
  return std::nullopt;
}

// The report's series standing far from the deck's own points.
std::optional<Reason> missedloads(double singleresidual, double largest) {
  if (!(singleresidual > missfraction * largest)) return std::nullopt;
  return reasonof(ReasonKind::missesloads, {}, singleresidual, largest, singleresidual / largest);
}

void addreason(std::vector<Reason>& reasons, std::optional<Reason> reason) {
  if (reason) reasons.push_back(std::move(*reason));
}

// Starts work on a thread of its own, or does it here where no thread can
// be had.
template <typename Work>
std::thread besides(Work work) {
  try {
    return std::thread(work);
  } catch (const std::system_error&) {
    work();
    return {};
  }
}

// The double-precision fit and the loading's own values each on a thread of
// their own while this one makes the report's on the cores the others
// leave, and then the report's series' misses, which the double fit,
// usually the longer, leaves time for; one after the other where no thread
// can be had. Sharing the cores out keeps the single-precision elimination,
// whose threads meet at every step, from waiting on a thread that LAPACK
// has pushed off its core.
void allfits(const vortlin::DeckRecord& deck, Comparison& c, Systems systems) {
  std::thread precise = besides([&deck, &c] { c.precise = doublefit(deck); });
  std::thread loading = besides([&deck, &c] { c.loading = loadingvalues(deck); });
  const int helpers = (precise.joinable() ? 1 : 0) + (loading.joinable() ? 1 : 0);
  const base::Threads taken =
      vortlinprecise::fitthreads(deck.y.size()) + (loading.joinable() ? 1 : 0);
  // A thread for each of the default count's the others leave, at least one.
  const base::Threads left = base::threadsfor(base::defaultthreads() - taken, 1, 0);
  c.single = singlefit(deck, helpers > 0 ? left : 0, systems);
  c.singleresidual = largestresidual(deck, c.single.coeff, helpers > 0 ? left : 0);
  if (loading.joinable()) loading.join();
  if (precise.joinable()) precise.join();
}

}  // namespace

Reason reasonof(ReasonKind kind, std::string quantity, double report, double precise,
                double relative) {
  Reason reason;
  reason.kind = kind;
  reason.quantity = std::move(quantity);
  reason.report = report;
  reason.precise = precise;
  reason.relative = relative;
  return reason;
}

std::string trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  // Only blanks are trimmed, not tabs. For two blanks, AB and one blank, first is 2 and the last
  // is 3, so 3 - 2 + 1 = 2 characters are kept.
  return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

bool reportfitpossible(const vortlin::DeckRecord& deck) {
  // The fit's matrix has one row for each station and each term. The product is formed in 64 bits:
  // order 32767 needs 4294705156 bytes and fits the 32-bit rule, order 32768 needs 4294967296 and
  // does not.
  const std::int64_t order = static_cast<std::int64_t>(deck.y.size()) + std::max(deck.nterms, 0);
  return vortlindrag::arraysizefits(order * order, sizeof(float));
}

SingleFit singlefit(const vortlin::DeckRecord& deck, std::int32_t threads, Systems systems) {
  vortlinfits::FitSettings settings;
  settings.kernel = vortlindrag::Kernel::automatic;  // the elimination vortlin runs
  settings.threads = threads;
  settings.simplefit = false;
  settings.shared = systems == Systems::shared;
  vortlinfits::RunFits fits = vortlinfits::makefits(deck, settings);
  SingleFit fit;
  fit.coeff = std::move(fits.coeff);
  fit.cl = fits.result.cl;
  fit.cd = fits.result.cd;
  fit.condition = fits.conditions.empty() ? std::nanf("") : fits.conditions.back();
  return fit;
}

vortlinprecise::PreciseFit doublefit(const vortlin::DeckRecord& deck) {
  const std::vector<double> y = todouble(deck.y);
  const std::vector<double> ccl = todouble(deck.ccl);
  const vortlinprecise::Loading loading{y, ccl, deck.span, deck.sref,
                                        vortlin::issymmetric(deck.symloading)};
  // The decks of a batch with the same stations share the system's factorisation.
  return vortlinprecise::sharedprecisefit(loading, deck.nterms);
}

// The stations are shared out over the cores when the series is long;
// each part's largest miss, or its first not-a-number, is its own.
double largestresidual(const vortlin::DeckRecord& deck, std::span<const float> coeff,
                       base::Threads threads) {
  const std::vector<double> c = todouble(coeff);
  const auto stations = static_cast<std::int64_t>(std::min(deck.y.size(), deck.ccl.size()));
  const base::Threads helpers =
      vortlinprecise::helpersforseries(stations, static_cast<std::int64_t>(c.size()), threads);
  std::vector<double> largest(static_cast<std::size_t>(helpers) + 1, 0.0);
  vortlinprecise::inranges(
      stations, helpers, [&](std::int64_t first, std::int64_t last, base::Threads part) {
        for (std::int64_t i = first; i < last; ++i) {
          const auto k = static_cast<std::size_t>(i);
          const double fitted = vortlinprecise::seriesloading(
              c, deck.span, vortlin::issymmetric(deck.symloading), deck.y[k]);
          const double miss = std::abs(fitted - deck.ccl[k]);
          if (std::isnan(miss)) {
            largest[static_cast<std::size_t>(part)] = miss;
            return;
          }
          largest[static_cast<std::size_t>(part)] = std::max(largest[static_cast<std::size_t>(part)], miss);
        }
      });
  for (const double miss : largest) {
    if (std::isnan(miss)) return miss;
  }
  return *std::max_element(largest.begin(), largest.end());
}

std::string reportdigits(float value) {
  std::string field;
  records::editF(field, value, 9, 5);
  return trimmed(field);
}

std::string scientific(double value, int decimals) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  return records::exponentform(value, decimals);
}

double largestload(const vortlin::DeckRecord& deck) {
  double largest = 0.0;
  for (float load : deck.ccl) {
    // A NaN load is returned at once, since std::max would pass over it.
    if (std::isnan(load)) return load;
    largest = std::max(largest, std::abs(static_cast<double>(load)));
  }
  return largest;
}

double relativedifference(double report, double precise) {
  // Equal values return early so that two zeros give 0 and not 0/0. A precise value of zero
  // against any other report gives infinity, which no finite tolerance accepts.
  if (report == precise) return 0.0;
  return std::abs(report - precise) / std::abs(precise);
}

const char* kindname(ReasonKind kind) {
  switch (kind) {
    case ReasonKind::noterms:
      return "no_terms";
    case ReasonKind::beyondtip:
      return "station_beyond_tip";
    case ReasonKind::notfinite:
      return "not_finite";
    case ReasonKind::differs:
      return "differs";
    case ReasonKind::method:
      return "method";
    case ReasonKind::unchecked:
      return "arithmetic_unchecked";
    case ReasonKind::missesloads:
      return "misses_loads";
    case ReasonKind::silentcondition:
      return "condition_gave_no_warning";
  }
  return "unknown";
}

const char* methodname(Method method) {
  switch (method) {
    case Method::unknown:
      return "unknown";
    case Method::fewterms:
      return "terms_below_points";
    case Method::tiploaded:
      return "tip_loaded";
    case Method::jump:
      return "jump";
    case Method::neartip:
      return "station_near_tip";
  }
  return "unknown";
}

namespace {

std::string digits(double value) { return reportdigits(static_cast<float>(value)); }

// "; the arithmetic: the exact fit gives 0.22233", "; the method, the exact
// fit not certified", ...
std::string causetext(const Reason& reason) {
  const Causes& c = reason.causes;
  const std::string text = c.arithmetic && c.method ? "; the arithmetic and the method"
                           : c.arithmetic           ? "; the arithmetic"
                           : c.method               ? "; the method"
                                                    : "";
  if (reason.certified) return text + ": the exact fit gives " + digits(reason.precise);
  return text + "; no certified exact fit";
}

std::string methodtext(const Reason& reason) {
  const std::string stem = "the exact fit is not the loading's";
  switch (reason.method) {
    case Method::fewterms:
      return stem + ": TERMS " + std::to_string(static_cast<long>(reason.report)) +
             " is below the " + std::to_string(static_cast<long>(reason.precise)) + " points";
    case Method::jump:
      return stem + ": the loads jump between y = " +
             trimmed(records::freeformreal(static_cast<float>(reason.report))) + " and y = " +
             trimmed(records::freeformreal(static_cast<float>(reason.precise)));
    case Method::neartip:
      return stem + ": the station at y = " +
             trimmed(records::freeformreal(static_cast<float>(reason.report))) + " lies " +
             percent(reason.precise) + " of the half span from a tip";
    case Method::tiploaded:
      return stem + ": the load does not fall to zero at a tip";
    case Method::unknown:
      break;
  }
  return stem;
}

}  // namespace

std::string reasontext(const Reason& reason) {
  const auto single = static_cast<float>(reason.report);
  switch (reason.kind) {
    case ReasonKind::noterms:
      return "the deck gives no Fourier terms to fit";
    case ReasonKind::beyondtip:
      return "the station at y = " + trimmed(records::freeformreal(single)) + " lies beyond a tip";
    case ReasonKind::notfinite:
      return reason.quantity + " is " + reportdigits(single);
    case ReasonKind::differs:
      if (!std::isfinite(reason.loading)) {
        return reason.quantity + " " + reportdigits(single) +
               " cannot be checked: the loading's own value is " + digits(reason.loading);
      }
      return reason.quantity + " " + reportdigits(single) + " should be " +
             digits(reason.loading) + " (relative difference " + scientific(reason.relative, 1) +
             causetext(reason) + ")";
    case ReasonKind::method:
      return methodtext(reason);
    case ReasonKind::unchecked:
      if (reason.precise > 0.0) {
        return "the arithmetic could not be checked: no exact fit passes through every load "
               "(it misses one by " +
               scientific(reason.precise, 1) + ")";
      }
      return "the arithmetic could not be checked: the exact fit's condition " +
             scientific(reason.report, 1) + " leaves it uncertain by " +
             scientific(reason.relative, 1);
    case ReasonKind::missesloads:
      return "the report's series misses a load by " + scientific(reason.report, 3) + ", " +
             percent(reason.relative) + " of the largest";
    case ReasonKind::silentcondition:
      return "its condition estimate " + trimmed(records::freeformreal(single)) +
             " gave no warning";
  }
  return {};
}

std::string verdicttext(const Verdict& verdict) {
  if (verdict.reasons.empty()) return "agree";
  std::string text = "do not trust the report: ";
  for (std::size_t k = 0; k < verdict.reasons.size(); ++k) {
    if (k > 0) text += "; ";
    text += reasontext(verdict.reasons[k]);
  }
  return text;
}

Certification certify(const vortlin::DeckRecord& deck, const vortlinprecise::PreciseFit& precise) {
  Certification c;
  c.uncertainty = precise.condition * roundingunit;
  const double largest = largestload(deck);
  c.passes = precise.largestresidual <= roundingresidual * largest;
  c.certified = deck.nterms >= 1 && std::isfinite(precise.cl) && std::isfinite(precise.cdi) &&
                c.uncertainty <= certifiedlimit && c.passes;
  return c;
}

bool withinloading(float value, double loading, vortlinprecise::Interval interval,
                   double tolerance) {
  if (!std::isfinite(value) || !std::isfinite(loading)) return false;
  if (reportdigits(value) == reportdigits(static_cast<float>(loading))) return true;
  return beyondinterval(value, loading, interval) <= tolerance;
}

vortlinprecise::LoadingValues loadingvalues(const vortlin::DeckRecord& deck) {
  const std::vector<double> y = todouble(deck.y);
  const std::vector<double> ccl = todouble(deck.ccl);
  return vortlinprecise::loadingvalues(
      {y, ccl, deck.span, deck.sref, vortlin::issymmetric(deck.symloading)});
}

Method methodcause(const vortlin::DeckRecord& deck, const vortlinprecise::LoadingValues& loading) {
  if (deck.nterms < deck.npts) return Method::fewterms;
  if (loading.tiploaded) return Method::tiploaded;
  if (loadjump(deck)) return Method::jump;
  if (nearesttotip(deck).second < neartipfraction) return Method::neartip;
  return Method::unknown;
}

Verdict judge(const vortlin::DeckRecord& deck, const SingleFit& single,
              const vortlinprecise::PreciseFit& precise,
              const vortlinprecise::LoadingValues& loading, double singleresidual,
              double tolerance) {
  Verdict verdict;
  std::vector<Reason>& reasons = verdict.reasons;
  if (deck.nterms < 1) {
    reasons.push_back(reasonof(ReasonKind::noterms));
  } else {
    addreason(reasons, stationbeyondtip(deck));
    const Certification exact = certify(deck, precise);
    const Method method = methodcause(deck, loading);
    addreason(reasons, differsfromloading("CL", single.cl, precise.cl, exact, loading.cl,
                                          loading.clinterval, tolerance, method));
    addreason(reasons, differsfromloading("CD", single.cd, precise.cdi, exact, loading.cd,
                                          loading.cdinterval, tolerance, method));
    const bool differs = std::any_of(reasons.begin(), reasons.end(), [](const Reason& r) {
      return r.kind == ReasonKind::differs;
    });
    const bool bymethod = std::any_of(reasons.begin(), reasons.end(), [](const Reason& r) {
      return r.kind == ReasonKind::differs && r.causes.method;
    });
    if (bymethod) reasons.push_back(methodreason(deck, method));
    if (differs && !exact.certified) reasons.push_back(uncheckedreason(precise, exact));
    addreason(reasons, missedloads(singleresidual, largestload(deck)));
  }
  if (!reasons.empty() && !std::isfinite(single.condition)) {
    reasons.push_back(reasonof(ReasonKind::silentcondition, {}, single.condition));
  }
  verdict.agree = reasons.empty();
  return verdict;
}

namespace {

// The arithmetic alone is at fault where some value differs and every
// difference is the arithmetic's, not the method's, with nothing else wrong
// but what follows from it: a series that then misses the loads, a
// condition estimate that gave no warning.
Fault faultof(const Verdict& verdict) {
  bool differs = false;
  for (const Reason& r : verdict.reasons) {
    if (r.kind == ReasonKind::silentcondition || r.kind == ReasonKind::missesloads) continue;
    if (r.kind != ReasonKind::differs || r.causes.method || !r.causes.arithmetic) return Fault::other;
    differs = true;
  }
  return differs ? Fault::arithmetic : Fault::other;
}

}  // namespace

Comparison compare(const vortlin::DeckRecord& deck, double tolerance, Spanwise spanwise,
                   Systems systems) {
  Comparison c;
  allfits(deck, c, systems);
  c.exact = certify(deck, c.precise);
  c.aspectratio = c.precise.aspectratio;
  c.singlee = vortlinprecise::spanefficiency(c.single.cl, c.single.cd, c.aspectratio);
  c.singleellipticcd = vortlinprecise::ellipticdrag(c.single.cl, c.aspectratio);
  c.preciseellipticcd = vortlinprecise::ellipticdrag(c.precise.cl, c.aspectratio);
  c.loadingellipticcd = vortlinprecise::ellipticdrag(c.loading.cl, c.aspectratio);
  c.largestload = largestload(deck);
  c.tolerance = tolerance;
  c.clrelative = relativedifference(c.single.cl, c.precise.cl);
  c.cdrelative = relativedifference(c.single.cd, c.precise.cdi);
  c.clloadingrelative = relativedifference(c.single.cl, c.loading.cl);
  c.cdloadingrelative = relativedifference(c.single.cd, c.loading.cd);
  c.verdict = judge(deck, c.single, c.precise, c.loading, c.singleresidual, tolerance);
  if (!c.verdict.agree) c.advice = advise(deck, c.loading, tolerance, faultof(c.verdict));
  c.moments = vortlinprecise::spanmoments(c.precise.coeff, vortlin::issymmetric(deck.symloading),
                                          c.aspectratio);
  c.bending = vortlinprecise::bendingoptimum(c.precise.coeff, vortlin::issymmetric(deck.symloading),
                                             c.aspectratio);
  if (spanwise == Spanwise::included) {
    c.distributions = vortlincheck::spanwise(deck, c.single.coeff, c.precise.coeff);
  }
  return c;
}

}  // namespace vortlincheck
