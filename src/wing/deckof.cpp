// A deck of a solution's loading that vortlin's own fit reproduces.
//
// vortlin's single-precision fit with as many terms as points interpolates
// the loads by a sine series of that many terms; at stations even in theta
// and clear of the tips (theta(i) = (i - 1/2) pi / (2 stations) on the half
// span, or (i - 1/2) pi / stations over the whole span) that interpolation
// is the series' own first terms, apart from the higher harmonics folded
// onto them, which fall off as the loading is smooth. The stations are the
// first of a rising list for which the fit, made here by the fits module as
// a run makes it, gives the solution's CL within 0.01 % and its CDi within
// 0.05 %, a tenth of what the deck promises, so that the double-precision
// checker, which reads the same loads, finds the same. Measured on
// rectangular, tapered, pointed, flapped and aileron wings, the fit's
// error falls as the stations are doubled (on a jump not evenly) and stays
// below 1e-5 up to the table's 1000 points.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "fits/runfits.hpp"
#include "vortlin/limits.hpp"
#include "vortlin/wing.hpp"
#include "wing/factors.hpp"

namespace vortlinwing {

namespace {

// The stations tried, fewest first: smooth loadings pass on the first, a
// loading with jumps, whose folded terms fall off slowly, on more.
constexpr std::array<std::int32_t, 12> stationcounts = {16, 24, 32, 48, 64, 96, 128, 192, 256, 384, 512, 768};
constexpr double liftmargin = 1e-4, dragmargin = 5e-4;

vortlin::DeckRecord deckat(const Wing& wing, const Solution& solution, std::int32_t stations,
                           std::int32_t terms, const std::string& title) {
  vortlin::DeckRecord deck;
  deck.title = " " + title;
  deck.title.resize(vortlin::decklinelength, ' ');
  deck.span = static_cast<float>(wing.span);
  deck.sref = static_cast<float>(solution.area);
  deck.symloading = wing.symmetric ? 1 : 0;
  deck.nterms = terms;
  deck.npts = stations;
  const double reach = wing.symmetric ? std::numbers::pi / 2 : std::numbers::pi;
  for (std::int32_t i = stations; i >= 1; --i) {  // from the left, or from the root
    const double theta = reach * (i - 0.5) / stations;
    const float y = static_cast<float>(0.5 * wing.span * std::cos(theta));
    deck.y.push_back(y);
    deck.ccl.push_back(static_cast<float>(spanvalue(solution.coeff, wing, y).ccl));
  }
  return deck;
}

// Within the fraction of the solution's value, or of nothing when that is
// zero.
bool within(double value, double wanted, double fraction) {
  return std::fabs(value - wanted) <= fraction * std::fabs(wanted) + (wanted == 0.0 ? 1e-7 : 0.0);
}

bool reproduces(const vortlin::DeckRecord& deck, const Solution& solution) {
  vortlinfits::FitSettings settings;
  settings.simplefit = false;
  settings.shared = true;
  const vortlinfits::RunFits fits = vortlinfits::makefits(deck, settings);
  return within(fits.result.cl, solution.cl, liftmargin) && within(fits.result.cd, solution.cdi, dragmargin);
}

}  // namespace

vortlin::DeckRecord deckof(const WingSystem& system, const Solution& solution, const DeckChoice& choice) {
  const Wing& wing = system.wing();
  const auto count = [](std::int64_t n) {
    return static_cast<std::int32_t>(std::min<std::int64_t>(n, vortlin::maxloadingpoints));
  };
  if (choice.stations > 0) {
    const std::int32_t stations = count(choice.stations);
    return deckat(wing, solution, stations, choice.terms > 0 ? static_cast<std::int32_t>(choice.terms) : stations, choice.title);
  }
  vortlin::DeckRecord deck;
  for (const std::int32_t stations : stationcounts) {
    const std::int32_t terms = choice.terms > 0 ? static_cast<std::int32_t>(choice.terms) : stations;
    deck = deckat(wing, solution, stations, terms, choice.title);
    if (reproduces(deck, solution)) break;
  }
  return deck;
}

}  // namespace vortlinwing
