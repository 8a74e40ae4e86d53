// Fits an elliptic loading with the installed libraries and checks CL
// against the elliptic wing's: CL = pi AR c1, where the loading
// ccl = c0 sqrt(1 - (2y/span)^2) has the one coefficient c1 = c0 / (4 span).
// Exit status 0 when both fits give it.
#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

#include "vortlin/deck.hpp"
#include "vortlin/precisefit.hpp"
#include "vortlin/vortlindrag.hpp"

int main() {
  constexpr double c0 = 1.5;
  vortlin::DeckRecord deck;
  deck.span = 12.0f;
  deck.sref = 14.0f;
  for (int i = 0; i < 10; ++i) {
    const double eta = std::cos(std::numbers::pi / 2 * (i + 0.5) / 10);  // cosine spacing
    deck.y.push_back(static_cast<float>(eta * deck.span / 2));
    deck.ccl.push_back(static_cast<float>(c0 * std::sqrt(1 - eta * eta)));
  }
  deck.npts = static_cast<int>(deck.y.size());
  deck.nterms = deck.npts;

  const double aspectratio = double{deck.span} * deck.span / deck.sref;
  const double elliptic = std::numbers::pi * aspectratio * c0 / (4 * deck.span);

  std::vector<float> coeff(static_cast<std::size_t>(deck.nterms));
  vortlindrag::computefouriercoefficients(deck.y, deck.ccl, deck.span, deck.symloading, coeff);
  const double single = std::numbers::pi * aspectratio * coeff[0];

  const std::vector<double> y(deck.y.begin(), deck.y.end());
  const std::vector<double> ccl(deck.ccl.begin(), deck.ccl.end());
  const vortlinprecise::PreciseFit fit =
      vortlinprecise::precisefit({y, ccl, deck.span, deck.sref, true}, deck.nterms);

  std::printf("CL elliptic %.7f, single precision %.7f, double precision %.7f\n", elliptic, single,
              fit.cl);
  const bool agree = std::abs(single - elliptic) < 1e-5 * elliptic &&
                     std::abs(fit.cl - elliptic) < 1e-6 * elliptic;
  return agree ? 0 : 1;
}
