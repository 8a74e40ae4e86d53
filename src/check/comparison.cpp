#include "check/comparison.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <optional>
#include <span>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "base/runarray.hpp"
#include "fits/runfits.hpp"
#include "precisefit/inparts.hpp"
#include "records/records.hpp"
#include "vortlin/vortlindrag.hpp"

namespace vortlincheck {

namespace {

std::vector<double> todouble(std::span<const float> values) {
  return std::vector<double>(values.begin(), values.end());
}

std::string scientific(double value, int decimals) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  char text[32];
  std::snprintf(text, sizeof text, "%.*E", decimals, value);
  return text;
}

std::string percent(double fraction) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2g %%", 100.0 * fraction);
  return text;
}

// One printed result against its double-precision value; none when the two
// print alike or lie within the tolerance, and are finite.
std::optional<Reason> disagreement(const char* name, float printed, double precise,
                                   double tolerance) {
  if (!std::isfinite(printed)) return Reason{ReasonKind::notfinite, name, printed, precise, 0.0};
  const double relative = relativedifference(printed, precise);
  if (reportdigits(printed) == reportdigits(static_cast<float>(precise))) return std::nullopt;
  if (relative <= tolerance) return std::nullopt;
  return Reason{ReasonKind::differs, name, printed, precise, relative};
}

// The first station with no spanwise angle, which makes both fits NaN.
std::optional<Reason> stationbeyondtip(const vortlin::DeckRecord& deck) {
  for (float y : deck.y) {
    if (!(std::abs(2.0 * y / deck.span) <= 1.0)) {
      return Reason{ReasonKind::beyondtip, {}, y, 0.0, 0.0};
    }
  }
  return std::nullopt;
}

// The report's series standing far from the deck's own points.
std::optional<Reason> missedloads(double singleresidual, double largest) {
  if (!(singleresidual > missfraction * largest)) return std::nullopt;
  return Reason{ReasonKind::missesloads, {}, singleresidual, largest, singleresidual / largest};
}

void addreason(std::vector<Reason>& reasons, std::optional<Reason> reason) {
  if (reason) reasons.push_back(std::move(*reason));
}

// The double-precision fit on a thread of its own while this one makes the
// report's on the cores the other leaves, and then the report's series'
// misses, which the double fit, usually the longer, leaves time for; one
// after the other where no thread can be had. Sharing the cores out keeps
// the single-precision elimination, whose threads meet at every step, from
// waiting on a thread that LAPACK has pushed off its core.
void bothfits(const vortlin::DeckRecord& deck, SingleFit& single,
              vortlinprecise::PreciseFit& precise, double& singleresidual) {
  std::thread helper;
  try {
    helper = std::thread([&deck, &precise] { precise = doublefit(deck); });
  } catch (const std::system_error&) {
    precise = doublefit(deck);
  }
  const auto taken = static_cast<std::int32_t>(vortlinprecise::fitthreads(deck.y.size()));
  const std::int32_t left = std::max(vortlindrag::defaultthreads() - taken, 1);
  single = singlefit(deck, helper.joinable() ? left : 0);
  singleresidual =
      largestresidual(deck, single.coeff, helper.joinable() ? static_cast<unsigned int>(left) : 0);
  if (helper.joinable()) helper.join();
}

}  // namespace

std::string trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

bool reportfitpossible(const vortlin::DeckRecord& deck) {
  const std::int64_t order = static_cast<std::int64_t>(deck.y.size()) + std::max(deck.nterms, 0);
  return vortlindrag::arraysizefits(order * order, sizeof(float));
}

SingleFit singlefit(const vortlin::DeckRecord& deck, std::int32_t threads) {
  vortlinfits::FitSettings settings;
  settings.kernel = vortlindrag::Kernel::automatic;  // the elimination vortlin runs
  settings.threads = threads;
  settings.simplefit = false;
  settings.shared = true;  // the decks of a batch with the same stations share one factorisation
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
  const vortlinprecise::Loading loading{y, ccl, deck.span, deck.sref, deck.symloading != 0};
  // The decks of a batch with the same stations share the system's factorisation.
  return vortlinprecise::sharedprecisefit(loading, deck.nterms);
}

// The stations are shared out over the cores when the series is long;
// each part's largest miss, or its first not-a-number, is its own.
double largestresidual(const vortlin::DeckRecord& deck, std::span<const float> coeff,
                       unsigned int threads) {
  const std::vector<double> c = todouble(coeff);
  const auto stations = static_cast<std::int64_t>(std::min(deck.y.size(), deck.ccl.size()));
  const unsigned int helpers =
      vortlinprecise::helpersforseries(stations, static_cast<std::int64_t>(c.size()),
                                       threads > 0 ? threads : vortlinprecise::allthecores());
  std::vector<double> largest(helpers + 1, 0.0);
  vortlinprecise::inranges(
      stations, helpers, [&](std::int64_t first, std::int64_t last, unsigned int part) {
        for (std::int64_t i = first; i < last; ++i) {
          const auto k = static_cast<std::size_t>(i);
          const double fitted =
              vortlinprecise::seriesloading(c, deck.span, deck.symloading != 0, deck.y[k]);
          const double miss = std::abs(fitted - deck.ccl[k]);
          if (std::isnan(miss)) {
            largest[part] = miss;
            return;
          }
          largest[part] = std::max(largest[part], miss);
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

double largestload(const vortlin::DeckRecord& deck) {
  double largest = 0.0;
  for (float load : deck.ccl) {
    if (std::isnan(load)) return load;
    largest = std::max(largest, std::abs(static_cast<double>(load)));
  }
  return largest;
}

double relativedifference(double report, double precise) {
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
    case ReasonKind::missesloads:
      return "misses_loads";
    case ReasonKind::silentcondition:
      return "condition_gave_no_warning";
  }
  return "unknown";
}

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
      return reason.quantity + " " + reportdigits(single) + " should be " +
             reportdigits(static_cast<float>(reason.precise)) + " (relative difference " +
             scientific(reason.relative, 1) + ")";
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

Verdict judge(const vortlin::DeckRecord& deck, const SingleFit& single,
              const vortlinprecise::PreciseFit& precise, double singleresidual, double tolerance) {
  Verdict verdict;
  std::vector<Reason>& reasons = verdict.reasons;
  if (deck.nterms < 1) {
    reasons.push_back({ReasonKind::noterms, {}, 0.0, 0.0, 0.0});
  } else {
    addreason(reasons, stationbeyondtip(deck));
    addreason(reasons, disagreement("CL", single.cl, precise.cl, tolerance));
    addreason(reasons, disagreement("CD", single.cd, precise.cdi, tolerance));
    addreason(reasons, missedloads(singleresidual, largestload(deck)));
  }
  if (!reasons.empty() && !std::isfinite(single.condition)) {
    reasons.push_back({ReasonKind::silentcondition, {}, single.condition, 0.0, 0.0});
  }
  verdict.agree = reasons.empty();
  return verdict;
}

Comparison compare(const vortlin::DeckRecord& deck, double tolerance, Spanwise spanwise) {
  Comparison c;
  bothfits(deck, c.single, c.precise, c.singleresidual);
  c.aspectratio = c.precise.aspectratio;
  c.singlee = vortlinprecise::spanefficiency(c.single.cl, c.single.cd, c.aspectratio);
  c.singleellipticcd = vortlinprecise::ellipticdrag(c.single.cl, c.aspectratio);
  c.preciseellipticcd = vortlinprecise::ellipticdrag(c.precise.cl, c.aspectratio);
  c.largestload = largestload(deck);
  c.tolerance = tolerance;
  c.clrelative = relativedifference(c.single.cl, c.precise.cl);
  c.cdrelative = relativedifference(c.single.cd, c.precise.cdi);
  c.verdict = judge(deck, c.single, c.precise, c.singleresidual, tolerance);
  c.moments = vortlinprecise::spanmoments(c.precise.coeff, deck.symloading != 0, c.aspectratio);
  c.bending = vortlinprecise::bendingoptimum(c.precise.coeff, deck.symloading != 0, c.aspectratio);
  if (spanwise == Spanwise::included) {
    c.distributions = vortlincheck::spanwise(deck, c.single.coeff, c.precise.coeff);
  }
  return c;
}

}  // namespace vortlincheck
