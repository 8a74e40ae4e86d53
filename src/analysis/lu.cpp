#include "analysis/lu.hpp"

#include <cmath>
#include <utility>
#include <vector>

#include "analysis/extended.hpp"
#include "analysis/lufast.hpp"
#include "analysis/runarray.hpp"

namespace vortlindrag::detail {

namespace {

bool sizesmatch(const Matrix& a, std::size_t count) {
  return count == static_cast<std::size_t>(a.order());
}

// Step k's pivot row: the strict comparison keeps the earliest of equal
// magnitudes, and a not-a-number never wins.
std::int32_t pivotrow(const Matrix& a, std::int32_t k) {
  const std::int32_t n = a.order();
  std::int32_t m = k;
  for (std::int32_t i = k + 1; i <= n; ++i) {
    if (std::fabs(a(i, k)) > std::fabs(a(m, k))) m = i;
  }
  return m;
}

// a(i, j) += a(i, k) * s below the pivot row, one rounding per element.
void updatecolumn(Matrix& a, std::int32_t k, std::int32_t j, float s) {
  const std::int32_t n = a.order();
  for (std::int32_t i = k + 1; i <= n; ++i) {
    a(i, j) = single(static_cast<extended>(a(i, j)) + static_cast<extended>(a(i, k)) * s);
  }
}

void eliminationstep(Matrix& a, std::span<std::int32_t> ipvt, std::int32_t k) {
  const std::int32_t n = a.order();
  const std::int32_t m = pivotrow(a, k);
  ipvt[k - 1] = m;
  if (m != k) ipvt[n - 1] = -ipvt[n - 1];
  std::swap(a(m, k), a(k, k));
  const float t = a(k, k);
  if (t == 0.0f) return;  // nothing to eliminate with; a NaN pivot goes on

  // The reciprocal is formed once and used unrounded.
  const extended r = -(1.0L / static_cast<extended>(t));
  for (std::int32_t i = k + 1; i <= n; ++i) {
    a(i, k) = single(static_cast<extended>(a(i, k)) * r);
  }
  for (std::int32_t j = k + 1; j <= n; ++j) {
    std::swap(a(m, j), a(k, j));
    const float s = a(k, j);
    if (s != 0.0f) updatecolumn(a, k, j, s);
  }
}

}  // namespace

float columnsumnorm(const Matrix& a) {
  const std::int32_t n = a.order();
  float norm = 0.0f;
  for (std::int32_t j = 1; j <= n; ++j) {
    extended sum = 0.0L;
    for (std::int32_t i = 1; i <= n; ++i) sum += std::fabs(a(i, j));
    const float columnsum = single(sum);
    if (columnsum > norm) norm = columnsum;
  }
  return norm;
}

void eliminate(Matrix& a, std::span<std::int32_t> ipvt) {
  const std::int32_t n = a.order();
  ipvt[n - 1] = 1;
  for (std::int32_t k = 1; k <= n - 1; ++k) eliminationstep(a, ipvt, k);
}

void eliminatewith(Kernel kernel, Matrix& a, std::span<std::int32_t> ipvt) {
  switch (kernel) {
    case Kernel::fast:
      eliminatefast(a, ipvt);
      return;
    case Kernel::reference:
      eliminate(a, ipvt);
      return;
  }
  eliminate(a, ipvt);
}

bool firstsweep(const Matrix& a, std::span<float> work) {
  const std::int32_t n = a.order();
  for (std::int32_t k = 1; k <= n; ++k) {
    const float diagonal = a(k, k);
    if (diagonal == 0.0f) return false;
    extended sum = 0.0L;
    for (std::int32_t i = 1; i <= k - 1; ++i) {
      sum += static_cast<extended>(a(i, k)) * work[i - 1];
    }
    const float t = single(sum);
    const float e = t < 0.0f ? -1.0f : 1.0f;
    work[k - 1] = single((static_cast<extended>(e) + t) / diagonal);
  }
  return true;
}

void secondsweep(const Matrix& a, std::span<const std::int32_t> ipvt, std::span<float> work) {
  const std::int32_t n = a.order();
  for (std::int32_t k = n - 1; k >= 1; --k) {
    extended sum = 0.0L;
    for (std::int32_t i = k + 1; i <= n; ++i) {
      sum += static_cast<extended>(a(i, k)) * work[i - 1];
    }
    work[k - 1] = single(sum);
    const std::int32_t m = ipvt[k - 1];
    if (m != k) std::swap(work[m - 1], work[k - 1]);
  }
}

float absolutesum(std::span<const float> v) {
  extended sum = 0.0L;
  for (const float element : v) sum += std::fabs(element);
  return single(sum);
}

void ludecompose(Matrix& a, std::span<std::int32_t> ipvt, float* cond, const Context& ctx) {
  const std::int32_t n = a.order();
  if (n == 0) return;
  if (!sizesmatch(a, ipvt.size())) {
    if (cond) *cond = notanumber;
    return;
  }
  const float norm = columnsumnorm(a);
  eliminatewith(ctx.kernel, a, ipvt);

  std::vector<float> work;
  if (!makearray(work, n, ctx.arrayfailure)) {
    if (cond) *cond = notanumber;
    return;
  }
  if (!firstsweep(a, work)) {
    if (cond) *cond = singularcondition;
    return;
  }
  secondsweep(a, ipvt, work);
  const float firstnorm = absolutesum(work);
  solve(a, ipvt, work);
  const float secondnorm = absolutesum(work);
  if (cond) *cond = single(static_cast<extended>(norm) * secondnorm / firstnorm);
}

void solve(const Matrix& a, std::span<const std::int32_t> ipvt, std::span<float> b) {
  const std::int32_t n = a.order();
  if (!sizesmatch(a, b.size()) || !sizesmatch(a, ipvt.size())) {
    for (float& element : b) element = notanumber;
    return;
  }
  for (std::int32_t k = 1; k <= n - 1; ++k) {
    const std::int32_t m = ipvt[k - 1];
    const float t = b[m - 1];
    b[m - 1] = b[k - 1];
    b[k - 1] = t;
    for (std::int32_t i = k + 1; i <= n; ++i) {
      b[i - 1] = single(static_cast<extended>(b[i - 1]) + static_cast<extended>(a(i, k)) * t);
    }
  }
  for (std::int32_t k = n; k >= 1; --k) {
    b[k - 1] = single(static_cast<extended>(b[k - 1]) / a(k, k));
    const float t = -b[k - 1];
    for (std::int32_t i = 1; i <= k - 1; ++i) {
      b[i - 1] = single(static_cast<extended>(b[i - 1]) + static_cast<extended>(a(i, k)) * t);
    }
  }
}

}  // namespace vortlindrag::detail
