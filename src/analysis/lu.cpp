#include "analysis/lu.hpp"

#include <atomic>
#include <bit>
#include <cmath>
#include <utility>
#include <vector>

#include "analysis/extended.hpp"
#include "analysis/helperthreads.hpp"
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


// --- The column-sum norm ---------------------------------------------------------

float referencenorm(const Matrix& a) {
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

// Columns taken side by side: the x87 additions of one column's sum form a
// chain bound by their latency, several chains keep the adder busy.
constexpr std::int32_t sidebyside = 4;

// The running maximum from `norm` over the sums of columns j .. j+Width-1,
// each sum one chain in increasing row order, as in the reference.
template <std::int32_t Width>
float largestcolumnsum(const Matrix& a, std::int32_t j, float norm) {
  const std::int32_t n = a.order();
  const float* column[Width];
  extended sum[Width];
  for (std::int32_t w = 0; w < Width; ++w) {
    column[w] = a.column(j + w).data();
    sum[w] = 0.0L;
  }
  for (std::int32_t i = 0; i < n; ++i) {
#pragma GCC unroll 8
    for (std::int32_t w = 0; w < Width; ++w) sum[w] += std::fabs(column[w][i]);
  }
  for (std::int32_t w = 0; w < Width; ++w) {
    const float columnsum = single(sum[w]);
    if (columnsum > norm) norm = columnsum;
  }
  return norm;
}

// Columns first+1 .. last (a part of the matrix).
float largestcolumnsum(const Matrix& a, std::int32_t first, std::int32_t last) {
  float norm = 0.0f;
  std::int32_t j = first + 1;
  for (; j + sidebyside - 1 <= last; j += sidebyside) norm = largestcolumnsum<sidebyside>(a, j, norm);
  for (; j <= last; ++j) norm = largestcolumnsum<1>(a, j, norm);
  return norm;
}

// The parts' maxima are column sums, never NaN and never -0, so their bit
// patterns order as their values do, and the largest of them is the
// reference's running maximum.
float fastnorm(const Matrix& a, std::int32_t threads) {
  std::atomic<std::uint32_t> largest{0};
  spreadover(threads, a.order(), [&](std::int32_t first, std::int32_t last) {
    const std::uint32_t part = std::bit_cast<std::uint32_t>(largestcolumnsum(a, first, last));
    std::uint32_t seen = largest.load();
    while (part > seen && !largest.compare_exchange_weak(seen, part)) {
    }
  });
  return std::bit_cast<float>(largest.load());
}

// --- The first sweep of the estimate ----------------------------------------------

bool referencefirstsweep(const Matrix& a, std::span<float> work) {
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

// The sums of columns j .. j+Width-1 over rows 1 .. k-1, whose work values
// are known, side by side.
template <std::int32_t Width>
void commonprefix(const Matrix& a, std::int32_t j, std::int32_t k, std::span<const float> work, extended* sum) {
  const float* column[Width];
  for (std::int32_t w = 0; w < Width; ++w) column[w] = a.column(j + w).data();
  for (std::int32_t i = 0; i < k - 1; ++i) {
#pragma GCC unroll 8
    for (std::int32_t w = 0; w < Width; ++w) sum[w] += static_cast<extended>(column[w][i]) * work[static_cast<std::size_t>(i)];
  }
}

// Columns k .. k+count-1, none with a zero on the diagonal: the common
// prefix, then each column's own rows from k on, in turn, each sum going on
// in increasing row order.
void sweepblock(const Matrix& a, std::int32_t k, std::int32_t count, std::span<float> work) {
  extended sum[sidebyside] = {};
  if (count == sidebyside) {
    commonprefix<sidebyside>(a, k, k, work, sum);
  } else {
    for (std::int32_t w = 0; w < count; ++w) commonprefix<1>(a, k + w, k, work, sum + w);
  }
  for (std::int32_t w = 0; w < count; ++w) {
    const std::int32_t c = k + w;
    for (std::int32_t i = k; i <= c - 1; ++i) sum[w] += static_cast<extended>(a(i, c)) * work[i - 1];
    const float t = single(sum[w]);
    const float e = t < 0.0f ? -1.0f : 1.0f;
    work[c - 1] = single((static_cast<extended>(e) + t) / a(c, c));
  }
}

// Blocks of columns up to the first zero diagonal, whose column (like every
// later one) is not summed, as in the reference.
bool fastfirstsweep(const Matrix& a, std::span<float> work) {
  const std::int32_t n = a.order();
  std::int32_t k = 1;
  while (k <= n) {
    std::int32_t count = 0;
    while (count < sidebyside && k + count <= n && a(k + count, k + count) != 0.0f) ++count;
    if (count == 0) return false;
    sweepblock(a, k, count, work);
    k += count;
  }
  return true;
}

}  // namespace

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

float columnsumnorm(const Matrix& a, Kernel kernel, std::int32_t threads) {
  switch (kernel) {
    case Kernel::fast:
      return fastnorm(a, threads);
    case Kernel::reference:
      break;
  }
  return referencenorm(a);
}

bool firstsweep(const Matrix& a, std::span<float> work, Kernel kernel) {
  switch (kernel) {
    case Kernel::fast:
      return fastfirstsweep(a, work);
    case Kernel::reference:
      break;
  }
  return referencefirstsweep(a, work);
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
  ludecompose(a, ipvt, cond, ctx, ctx.kernel == Kernel::fast ? helperthreads(a.order()) : 1);
}

void ludecompose(Matrix& a, std::span<std::int32_t> ipvt, float* cond, const Context& ctx, std::int32_t threads) {
  const std::int32_t n = a.order();
  if (n == 0) return;
  if (!sizesmatch(a, ipvt.size())) {
    if (cond) *cond = notanumber;
    return;
  }
  const float norm = columnsumnorm(a, ctx.kernel, threads);
  eliminatewith(ctx.kernel, a, ipvt);

  std::vector<float> work;
  if (!makearray(work, n, ctx.arrayfailure)) {
    if (cond) *cond = notanumber;
    return;
  }
  if (!firstsweep(a, work, ctx.kernel)) {
    if (cond) *cond = singularcondition;
    return;
  }
  secondsweep(a, ipvt, work);
  const float firstnorm = absolutesum(work);
  solve(a, ipvt, work, ctx.kernel);
  const float secondnorm = absolutesum(work);
  if (cond) *cond = single(static_cast<extended>(norm) * secondnorm / firstnorm);
}

// Not inlined, so that every substitution runs this same code.
[[gnu::noinline]] float quotient(float b, float d) { return single(static_cast<extended>(b) / d); }

// Not inlined: the fast kernels' declined elements run this same code.
[[gnu::noinline]] void addmultiple(float* b, const float* a, std::int32_t count, float t) {
  for (std::int32_t i = 0; i < count; ++i) {
    b[i] = single(static_cast<extended>(b[i]) + static_cast<extended>(a[i]) * t);
  }
}

void substitute(const Matrix& a, std::span<const std::int32_t> ipvt, std::span<float> b,
                kernels::ColumnUpdate update) {
  const std::int32_t n = a.order();
  for (std::int32_t k = 1; k <= n - 1; ++k) {
    const std::int32_t m = ipvt[k - 1];
    const float t = b[m - 1];
    b[m - 1] = b[k - 1];
    b[k - 1] = t;
    update(b.data() + k, a.column(k).data() + k, n - k, t);
  }
  for (std::int32_t k = n; k >= 1; --k) {
    b[k - 1] = quotient(b[k - 1], a(k, k));
    update(b.data(), a.column(k).data(), k - 1, -b[k - 1]);
  }
}

void solve(const Matrix& a, std::span<const std::int32_t> ipvt, std::span<float> b, Kernel kernel) {
  if (!sizesmatch(a, b.size()) || !sizesmatch(a, ipvt.size())) {
    for (float& element : b) element = notanumber;
    return;
  }
  switch (kernel) {
    case Kernel::fast:
      substituteintiles(a, ipvt, b, kernels::choosesolvekernels(kernels::KernelChoice::automatic));
      return;
    case Kernel::reference:
      break;
  }
  substitute(a, ipvt, b, addmultiple);
}

}  // namespace vortlindrag::detail
