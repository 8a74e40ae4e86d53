#include "check/comparison.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <span>
#include <string_view>

#include "analysis/runarray.hpp"
#include "records/records.hpp"
#include "vortlin/vortlindrag.hpp"

namespace vortlincheck {

namespace {

std::vector<double> todouble(std::span<const float> values) {
  return std::vector<double>(values.begin(), values.end());
}

std::string trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

// One printed result against its double-precision value; empty when the two
// print alike and are finite.
std::string disagreement(std::string_view name, float printed, double precise) {
  const std::string report = reportdigits(printed);
  if (!std::isfinite(printed)) return std::string(name) + " is " + report;
  const std::string sound = reportdigits(static_cast<float>(precise));
  if (report == sound) return {};
  return std::string(name) + " " + report + " should be " + sound;
}

// The first station with no spanwise angle, which makes both fits NaN.
std::string stationbeyondtip(const vortlin::DeckRecord& deck) {
  for (float y : deck.y) {
    if (!(std::abs(2.0 * y / deck.span) <= 1.0)) {
      return "the station at y = " + trimmed(records::freeformreal(y)) + " lies beyond a tip";
    }
  }
  return {};
}

void addreason(std::string& reasons, const std::string& reason) {
  if (reason.empty()) return;
  if (!reasons.empty()) reasons += "; ";
  reasons += reason;
}

}  // namespace

bool reportfitpossible(const vortlin::DeckRecord& deck) {
  const std::int64_t order = static_cast<std::int64_t>(deck.y.size()) + std::max(deck.nterms, 0);
  return vortlindrag::arraysizefits(order * order, sizeof(float));
}

SingleFit singlefit(const vortlin::DeckRecord& deck) {
  SingleFit fit;
  fit.coeff.assign(deck.nterms > 0 ? static_cast<std::size_t>(deck.nterms) : 0, 0.0f);
  vortlindrag::Context ctx;
  ctx.conditionrecord = [&fit](float cond) { fit.condition = cond; };
  ctx.kernel = vortlindrag::Kernel::automatic;  // the elimination vortlin runs
  vortlindrag::computefouriercoefficients(deck.y, deck.ccl, deck.span, deck.symloading, fit.coeff,
                                          ctx);
  const vortlindrag::LiftAndDrag result =
      vortlindrag::liftanddrag(deck.symloading, fit.coeff, deck.span, deck.sref, ctx);
  fit.cl = result.cl;
  fit.cd = result.cd;
  return fit;
}

vortlinprecise::PreciseFit doublefit(const vortlin::DeckRecord& deck) {
  const std::vector<double> y = todouble(deck.y);
  const std::vector<double> ccl = todouble(deck.ccl);
  const vortlinprecise::Loading loading{y, ccl, deck.span, deck.sref, deck.symloading != 0};
  return vortlinprecise::precisefit(loading, deck.nterms);
}

double largestresidual(const vortlin::DeckRecord& deck, std::span<const float> coeff) {
  const std::vector<double> c = todouble(coeff);
  double largest = 0.0;
  for (std::size_t i = 0; i < deck.y.size() && i < deck.ccl.size(); ++i) {
    const double fitted =
        vortlinprecise::seriesloading(c, deck.span, deck.symloading != 0, deck.y[i]);
    const double miss = std::abs(fitted - deck.ccl[i]);
    if (std::isnan(miss)) return miss;
    largest = std::max(largest, miss);
  }
  return largest;
}

std::string reportdigits(float value) {
  std::string field;
  records::editF(field, value, 9, 5);
  return trimmed(field);
}

Verdict judge(const vortlin::DeckRecord& deck, const SingleFit& single,
              const vortlinprecise::PreciseFit& precise) {
  std::string reasons;
  if (deck.nterms < 1) {
    addreason(reasons, "the deck gives no Fourier terms to fit");
  } else {
    addreason(reasons, stationbeyondtip(deck));
    addreason(reasons, disagreement("CL", single.cl, precise.cl));
    addreason(reasons, disagreement("CD", single.cd, precise.cdi));
  }
  if (reasons.empty()) return {true, "agree"};
  if (!std::isfinite(single.condition)) {
    addreason(reasons, "its condition estimate " +
                           trimmed(records::freeformreal(single.condition)) + " gave no warning");
  }
  return {false, "do not trust the report: " + reasons};
}

Comparison compare(const vortlin::DeckRecord& deck) {
  Comparison c;
  c.single = singlefit(deck);
  c.precise = doublefit(deck);
  c.aspectratio = c.precise.aspectratio;
  c.singlee = vortlinprecise::spanefficiency(c.single.cl, c.single.cd, c.aspectratio);
  c.singleellipticcd = vortlinprecise::ellipticdrag(c.single.cl, c.aspectratio);
  c.preciseellipticcd = vortlinprecise::ellipticdrag(c.precise.cl, c.aspectratio);
  c.singleresidual = largestresidual(deck, c.single.coeff);
  c.verdict = judge(deck, c.single, c.precise);
  return c;
}

}  // namespace vortlincheck
