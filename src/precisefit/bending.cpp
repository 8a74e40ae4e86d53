// The least induced drag for the same lift and root bending moment.
//
// With the series ccl = 4 span sum c(n) sin(n theta), y = (span/2) cos theta,
// and q the dynamic pressure:
//   lift          L = q pi span^2 c(1)                  (CL = pi AR c(1))
//   drag          D = q pi span^2 sum n c(n)^2          (CDi = pi AR sum n c(n)^2)
//   right root    M = q integral over 0 < y < span/2 of y ccl dy
//                   = q span^3/2 sum c(n) I(n)          (M / (q sref span) = AR/2 sum c I)
// with I(n) of halfintegrals.hpp, and the left half's root moment the same
// with I(n) signed (-1)^(n+1) (|y| for y, so that upward lift bends both
// halves positively, as Moments has it). I(n) vanishes for every even
// harmonic but n = 2, so the two halves' moments are
//   right = m + c(2) pi/4,  left = m - c(2) pi/4,  m = sum over odd n of c(n) I(n),
// I(1) = 2/3, I(3) = 2/5, I(5) = -2/21, ..., and keeping both halves' moments
// keeps m and c(2), the second harmonic being the rolling moment.
//
// Same span. Least sum n c(n)^2 with c(1) = a (the lift) and m given:
// c(2) is kept; the other even harmonics carry neither lift nor moment and
// are zero; the odd ones from 3 on meet sum c(n) I(n) = m - 2a/3 = m' at
// least cost sum n c(n)^2, which by Lagrange (2 n c(n) = lambda I(n)) is
//   c(n) = m' I(n) / (n G),   cost m'^2 / G,   G = sum over odd 3 <= n <= N of I(n)^2 / n,
// N the highest odd harmonic. The partial fractions
//   4 / (n (n^2 - 4)^2) = 1/(4n) - 1/(8(n-2)) - 1/(8(n+2)) + 1/(8(n-2)^2) - 1/(8(n+2)^2)
// telescope over the odd n: the whole sum over odd n >= 1 is 1/2, and the
// part above N is 1 / (2 N^2 (N+2)^2), so
//   G = 1/18 - eps^2 / 2,   eps = 1 / (N (N + 2)),
// (the elliptic loading's I(1)^2 = 4/9 takes the rest of the 1/2), and
//   CDi(least) = pi AR (a^2 + 2 c(2)^2 + m'^2 / G).
// With only the first odd harmonic (N = 1, G = 0) m' is zero already and
// the loading's odd part is its own optimum.
//
// Span free. Hold L, both halves' M and q, and refer CD to the same sref.
// At the span s times the loading's, with u = 1/s, the constraints ask for
//   c(1) = a u^2,   m = m0 u^3,   c(2) = c2 u^3
// (a, m0, c2 the loading's own), and the least drag at that span is
//   D(u) / (q pi span^2) = u^2 (a^2 + (w - p)^2 / G) + 2 c2^2 u^4,   w = m0 u, p = 2a/3.
// For a > 0 (change the sign of every coefficient otherwise: nothing else
// changes) and m0 > 0, dD/du = 0 is, divided by 2u,
//   a^2 G + (w - p)(2w - p) + 4 G c2^2 u^2 = 0,
// a quadratic in w: beta w^2 - 2a w + a^2 (4/9 + G) = 0, beta = 2 + 4 G (c2/m0)^2,
// whose larger root, a minimum of D in u, is
//   w = a (1 + sqrt(Delta)) / beta,   Delta = eps^2 - 4 G (c2/m0)^2 (4/9 + G)
// (1 - beta (4/9 + G) = eps^2 - ..., written so that nothing cancels). The
// span ratio is s = m0 / w. For a symmetric loading (c2 = 0)
//   s = (2 m0 / a) N (N + 2) / (N + 1)^2,
//   CDi = pi AR (3/8) (a^4 / m0^2) (1 + eps)^3 / (1 + 3 eps),
// and with the elliptic loading's m0 = 2a/3 and many harmonics s -> 4/3 and
// CDi -> 27/32 of its own. At that span the least-drag loading meets the
// tips with no slope (sum n c(n) = 0 exactly at one of the two stationary
// spans of the series, which of them by N mod 4): it is bell-shaped. The
// minimum is local: beyond the longer stationary span (the smaller root, a
// maximum) the drag falls again towards zero as the span grows, by a
// loading whose tips bear down, since the root moment alone bounds no span;
// with many harmonics the two stationary spans meet in an inflection. When Delta <= 0 (a rolling moment too large to keep:
// its drag falls with every extra span), without lift, or with m0 of the
// other sign than the lift there is no minimum and both results are
// not-a-number. With N = 1 the constraints fix the span: w = p.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <numbers>

#include "precisefit/halfintegrals.hpp"
#include "vortlin/precisefit.hpp"
#include "vortlin/spanwise.hpp"

namespace vortlinprecise {

namespace {

constexpr double notanumber = std::numeric_limits<double>::quiet_NaN();

// What the least-drag problem needs of the loading.
struct BendingTerms {
  double lift = 0.0;      // a = c(1)
  double moment = 0.0;    // m0 = sum over odd n of c(n) I(n)
  double second = 0.0;    // c(2), zero for a symmetric loading
  double g = 0.0;         // G
  double epsilon = 0.0;   // eps = 1 / (N (N + 2))
  std::int64_t last = 1;  // N, the highest odd harmonic
};

BendingTerms bendingterms(std::span<const double> coeff, bool symmetric) {
  BendingTerms t;
  t.lift = coeff[0];
  for (std::size_t j = 0; j < coeff.size(); ++j) {
    const std::int64_t n = halfspan::harmonicof(symmetric, j);
    if (n % 2 == 1) {
      t.moment += coeff[j] * halfspan::moment(n);
      t.last = n;
    }
    if (n == 2) t.second = coeff[j];
  }
  const auto last = static_cast<double>(t.last);
  t.epsilon = 1.0 / (last * (last + 2.0));
  t.g = t.last == 1 ? 0.0 : 1.0 / 18.0 - t.epsilon * t.epsilon / 2.0;
  return t;
}

// The span ratio and CDi of the least drag with the span free.
void spanfree(BendingTerms t, double aspectratio, BendingOptimum& b) {
  b.spanratio = notanumber;
  b.spanfreecd = notanumber;
  if (!(t.lift != 0.0)) return;
  if (t.lift < 0.0) {
    t.lift = -t.lift;
    t.moment = -t.moment;
    t.second = -t.second;
  }
  if (!(t.moment > 0.0) || !std::isfinite(t.moment) || !std::isfinite(t.lift)) return;
  const double p = 2.0 * t.lift / 3.0;
  double w = p;
  if (t.g > 0.0) {
    const double ratio = t.second / t.moment;
    const double beta = 2.0 + 4.0 * t.g * ratio * ratio;
    const double delta = t.epsilon * t.epsilon - 4.0 * t.g * ratio * ratio * (4.0 / 9.0 + t.g);
    if (!(delta > 0.0)) return;
    w = t.lift * (1.0 + std::sqrt(delta)) / beta;
  }
  const double u = w / t.moment;
  const double odd = t.g > 0.0 ? t.lift * t.lift + (w - p) * (w - p) / t.g : t.lift * t.lift;
  b.spanratio = 1.0 / u;
  b.spanfreecd =
      std::numbers::pi * aspectratio * (u * u * odd + 2.0 * t.second * t.second * u * u * u * u);
}

}  // namespace

BendingOptimum bendingoptimum(std::span<const double> coeff, bool symmetric, double aspectratio) {
  BendingOptimum b;
  b.coeff.assign(coeff.size(), 0.0);
  if (coeff.empty()) {
    b.efficiency = b.spanratio = b.spanfreecd = notanumber;
    return b;
  }
  const BendingTerms t = bendingterms(coeff, symmetric);
  const double excess = t.moment - 2.0 * t.lift / 3.0;  // m'
  for (std::size_t j = 0; j < coeff.size(); ++j) {
    const std::int64_t n = halfspan::harmonicof(symmetric, j);
    if (n == 1) {
      b.coeff[j] = t.lift;
    } else if (n == 2) {
      b.coeff[j] = t.second;
    } else if (n % 2 == 1) {
      b.coeff[j] = excess * halfspan::moment(n) / (static_cast<double>(n) * t.g);
    }
  }
  b.cd = induceddrag(b.coeff, symmetric, aspectratio);
  b.efficiency = b.cd / induceddrag(coeff, symmetric, aspectratio);
  spanfree(t, aspectratio, b);
  return b;
}

}  // namespace vortlinprecise
