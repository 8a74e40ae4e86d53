// The Fourier sine-series fit of a span loading.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "analysis/extended.hpp"
#include "analysis/fourierfit.hpp"
#include "analysis/helperthreads.hpp"
#include "analysis/lu.hpp"
#include "analysis/repeatedfit.hpp"
#include "analysis/workarrays.hpp"
#include "base/runarray.hpp"
#include "vortlin/series.hpp"
#include "vortlin/vortlindrag.hpp"

namespace vortlindrag {

namespace {

using detail::extended;
using detail::operand;
using detail::single;

void reportcondition(const Context& ctx, float cond) {
  if (ctx.conditionrecord) ctx.conditionrecord(cond);
}

void fillnotanumber(std::span<float> values) {
  for (float& value : values) value = detail::notanumber;
}

// The minimum-norm weight of harmonic n: the exact n^4 made real, times the
// single-precision pi/2 (symmetric) or pi. n stays below 2^16 for any
// matrix that fits the size rule, so n^4 fits 64 bits.
float weight(std::int32_t symloading, std::int64_t n) {
  const auto n2 = static_cast<std::uint64_t>(n) * static_cast<std::uint64_t>(n);
  const float fourthpower = static_cast<float>(n2 * n2);
  const float constant = vortlin::issymmetric(symloading) ? detail::halfpi : detail::pi;
  return single(static_cast<extended>(fourthpower) * constant);
}

}  // namespace

namespace detail {

// theta(i) = arccos(y(i) * q), q = 2/span rounded once. The deck's values
// enter the arithmetic through operand() here and the loads through
// dividedby() in loads(), so that a subnormal one raises the denormal flag
// by the values alone (base/operand.hpp): a subnormal load over a zero span
// raises division by zero alone. The sines need none: n is a whole number
// and an angle from acos is zero or far above the subnormal range.
void stationangles(std::span<const float> y, float span, std::span<float> theta) {
  const float q = single(2.0L / operand(span));
  for (std::size_t i = 0; i < y.size(); ++i)
    theta[i] = std::acos(single(operand(y[i]) * operand(q)));
}

// 4 span is formed once and kept unrounded, like the pivot reciprocal: a
// span above a quarter of the float range must not turn every load into zero.
void loads(std::span<const float> ccl, float span, std::span<float> rhs) {
  const extended f = 4.0L * operand(span);
  for (std::size_t i = 0; i < rhs.size(); ++i) rhs[i] = single(dividedby(ccl[i], f));
}

namespace {

// Columns of sines a thread takes at a time.
constexpr std::int32_t sinecolumns = 8;

// The transpose goes in squares of 64 by 64, read from 64 columns of S and
// written into 64 columns of the lower left, so that both stay in the cache.
constexpr std::int32_t tileside = 64;

// S(i, j) = sin(n(j) theta(i)) in columns npts+first+1 .. npts+last.
void sines(std::span<const float> theta, std::int32_t symloading, std::int32_t first,
           std::int32_t last, Matrix& bmatrix) {
  const auto npts = static_cast<std::int32_t>(theta.size());
  for (std::int32_t j = first + 1; j <= last; ++j) {
    const float n = static_cast<float>(vortlin::harmonic(vortlin::issymmetric(symloading), j));
    float* column = bmatrix.column(npts + j).data();
    for (std::int32_t i = 1; i <= npts; ++i) {
      column[i - 1] = std::sin(single(static_cast<extended>(n) * theta[i - 1]));
    }
  }
}

// The transpose of S into the lower left, columns first+1 .. last of it, a
// tile at a time.
void transposed(std::int32_t npts, std::int32_t nterms, std::int32_t first, std::int32_t last,
                Matrix& bmatrix) {
  for (std::int32_t i0 = first + 1; i0 <= last; i0 += tileside) {
    const std::int32_t i1 = std::min(last, i0 + tileside - 1);
    for (std::int32_t j0 = 1; j0 <= nterms; j0 += tileside) {
      const std::int32_t j1 = std::min(nterms, j0 + tileside - 1);
      for (std::int32_t i = i0; i <= i1; ++i) {
        for (std::int32_t j = j0; j <= j1; ++j) bmatrix(npts + j, i) = bmatrix(i, npts + j);
      }
    }
  }
}

}  // namespace

// The matrix's storage is the system's fresh zero pages, which the system
// fills in when first touched: touched here by the whole team, a few
// columns each, rather than by one thread. Each store writes the zero
// already there.
void touchpages(HelperTeam& team, Matrix& bmatrix) {
  const std::span<float> data = bmatrix.data();
  constexpr std::size_t perpage = 4096 / sizeof(float);
  const std::size_t pages = (data.size() + perpage - 1) / perpage;
  // A large page a part: the system fills one in at once.
  constexpr auto pagespart = static_cast<std::int32_t>(largepagebytes / 4096);
  spreadover(team, static_cast<std::int32_t>(pages), pagespart,
             [&](std::int32_t first, std::int32_t last) {
               for (auto page = static_cast<std::size_t>(first);
                    page < static_cast<std::size_t>(last); ++page)
                 data[page * perpage] = 0.0f;
             });
}

void borderedmatrix(std::span<const float> theta, std::int32_t nterms, std::int32_t symloading,
                    std::int32_t threads, Matrix& bmatrix) {
  HelperTeam team(threads);
  borderedmatrix(theta, nterms, symloading, team, bmatrix);
}

// Every element is made on its own, so any number of threads gives the same
// matrix.
void borderedmatrix(std::span<const float> theta, std::int32_t nterms, std::int32_t symloading,
                    HelperTeam& team, Matrix& bmatrix) {
  const auto npts = static_cast<std::int32_t>(theta.size());
  spreadover(team, nterms, sinecolumns, [&](std::int32_t first, std::int32_t last) {
    sines(theta, symloading, first, last, bmatrix);
  });
  spreadover(team, npts, tileside, [&](std::int32_t first, std::int32_t last) {
    transposed(npts, nterms, first, last, bmatrix);
  });
  for (std::int32_t j = 1; j <= nterms; ++j) {
    bmatrix(npts + j, npts + j) =
        weight(symloading, vortlin::harmonic(vortlin::issymmetric(symloading), j));
  }
}

void buildandfactorise(std::span<const float> y, float span, std::int32_t symloading,
                       std::span<float> theta, Matrix& bmatrix, std::span<std::int32_t> ipvt,
                       float* cond, const Context& ctx, std::span<float>* b) {
  // The matrix fits the size rule, so every count below fits 32 bits.
  const auto nterms = bmatrix.order() - static_cast<std::int32_t>(y.size());
  stationangles(y, span, theta);
  HelperTeam team(helperthreads(bmatrix.order(), ctx.threads));
  touchpages(team, bmatrix);
  borderedmatrix(theta, nterms, symloading, team, bmatrix);
  if (b != nullptr) {
    ludecomposeandsolve(bmatrix, ipvt, cond, ctx, team, *b);  // the solve whatever the estimate
  } else {
    ludecompose(bmatrix, ipvt, cond, ctx, team);
  }
}

}  // namespace detail

void computefouriercoefficients(std::span<const float> y, std::span<const float> ccl, float span,
                                std::int32_t symloading, std::span<float> coeff,
                                const Context& ctx) {
  const auto npts = static_cast<std::int64_t>(y.size());
  const auto nterms = static_cast<std::int64_t>(coeff.size());
  const std::int64_t n = npts + nterms;
  if (ccl.size() < y.size()) {  // a station without a load
    fillnotanumber(coeff);
    reportcondition(ctx, detail::notanumber);
    return;
  }
  if (n == 0) {  // nothing to fit: the transcript still shows its line
    reportcondition(ctx, detail::singularcondition);
    return;
  }

  detail::FitArrays<detail::Storage::filled> arrays;
  if (!arrays.obtain(npts, nterms, ctx.arrayfailure)) {
    fillnotanumber(coeff);
    reportcondition(ctx, detail::notanumber);
    return;
  }
  std::span<float> rhs = arrays.rhs;
  detail::loads(ccl.first(y.size()), span, rhs.first(y.size()));
  float cond = 0.0f;
  detail::buildandfactorise(y, span, symloading, arrays.theta, arrays.bmatrix, arrays.ipvt, &cond,
                            ctx, &rhs);
  for (std::size_t j = 0; j < coeff.size(); ++j) coeff[j] = rhs[y.size() + j];
  reportcondition(ctx, cond);
}

namespace detail {

// computefouriercoefficients' lists, walked as the fit walks them: its own
// arrays, then, with those held, the factorisation's.
bool obtainfitarrays(std::int64_t npts, std::int64_t nterms, const ArrayFailureHandler& onfailure) {
  const std::int64_t n = npts + nterms;
  if (n == 0) return true;
  FitArrays<Storage::untouched> arrays;
  FactorisationArrays<Storage::untouched> factorisation;
  return arrays.obtain(npts, nterms, onfailure) && factorisation.obtain(n, onfailure);
}

}  // namespace detail

}  // namespace vortlindrag
