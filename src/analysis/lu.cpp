#include "analysis/lu.hpp"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <new>
#include <utility>
#include <vector>

#include "analysis/extended.hpp"
#include "analysis/floatingflags.hpp"
#include "analysis/helperthreads.hpp"
#include "analysis/kernels/nansum.hpp"
#include "analysis/lufast.hpp"
#include "analysis/prefetch.hpp"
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
// Columns a thread sums at a time.
constexpr std::int32_t normcolumns = 4 * sidebyside;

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
  spreadover(threads, a.order(), normcolumns, [&](std::int32_t first, std::int32_t last) {
    const std::uint32_t part = std::bit_cast<std::uint32_t>(largestcolumnsum(a, first, last));
    std::uint32_t seen = largest.load();
    while (part > seen && !largest.compare_exchange_weak(seen, part)) {
    }
  });
  return std::bit_cast<float>(largest.load());
}

// --- Chains that become not-a-number ------------------------------------------------

// The keys and kinds of the work values (kernels/nansum.hpp), kept up to
// date as the sweeps change them.
class NanWork {
public:
  // False when the storage cannot be had.
  bool make(std::size_t n) {
    try {
      key_.resize(n);
      kind_.resize(n);
    } catch (const std::bad_alloc&) {
      return false;
    }
    return true;
  }
  void set(std::size_t i, float value) {
    const auto bits = std::bit_cast<std::uint32_t>(value);
    key_[i] = kernels::nankey(bits);
    kind_[i] = kernels::kindof(bits);
  }
  const std::uint32_t* key() const { return key_.data(); }
  const std::uint32_t* kind() const { return kind_.data(); }

private:
  std::vector<std::uint32_t> key_;
  std::vector<std::uint32_t> kind_;
};

// How a sweep finishes a chain that has become a quiet NaN; with no work
// keys it never does.
struct NanFinish {
  kernels::NanSumUpdate nansum = nullptr;
  NanWork* nanwork = nullptr;
};

// Terms of a chain before its second look at whether it is not-a-number,
// and between later looks.
constexpr std::int32_t firstlook = 8;
constexpr std::int32_t stretch = 64;

// sum plus column(i) work(i) for rows from .. to-1 (from 0): the reference's
// chain, rounded as the reference rounds it. A chain found to be a quiet NaN
// is finished on the bits, unless a term must meet the extended arithmetic,
// when the chain goes on to the end.
float finishchain(const NanFinish& finish, const float* column, std::span<const float> work, std::int32_t from,
                  std::int32_t to, extended sum) {
  bool looking = finish.nanwork != nullptr;
  std::int32_t terms = firstlook;
  for (std::int32_t i = from;;) {
    if (looking && i < to && std::isnan(sum)) {
      const kernels::NanSum rest = finish.nansum(std::bit_cast<std::uint32_t>(single(sum)), column + i,
                                                 finish.nanwork->key() + i, finish.nanwork->kind() + i, to - i);
      if (rest.done) {
        if (rest.invalid) floatingflags::raise(floatingflags::invalid);
        return std::bit_cast<float>(rest.bits);
      }
      looking = false;
    }
    if (i == to) break;
    const std::int32_t end = std::min(to, i + terms);
    terms = stretch;
    for (; i < end; ++i) sum += static_cast<extended>(column[i]) * work[static_cast<std::size_t>(i)];
  }
  return single(sum);
}

// Cache lines asked for ahead of a sweep's next column (or columns).
constexpr std::int32_t sweeplines = 16;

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

template <std::int32_t Width>
bool allnan(const extended* sum) {
  bool all = true;
  for (std::int32_t w = 0; w < Width; ++w) all = all && std::isnan(sum[w]);
  return all;
}

// The sums of columns j .. j+Width-1 over rows 1 .. k-1, whose work values
// are known, side by side. Returns the row (from 0) where they stopped:
// k-1, or earlier where every sum has become a NaN that may be finished on
// the bits.
template <std::int32_t Width>
std::int32_t commonprefix(const Matrix& a, std::int32_t j, std::int32_t k, std::span<const float> work,
                          const NanFinish& finish, extended* sum) {
  const float* column[Width];
  for (std::int32_t w = 0; w < Width; ++w) column[w] = a.column(j + w).data();
  std::int32_t i = 0;
  while (i < k - 1) {
    const std::int32_t end = std::min(k - 1, i + stretch);
    for (; i < end; ++i) {
#pragma GCC unroll 8
      for (std::int32_t w = 0; w < Width; ++w) sum[w] += static_cast<extended>(column[w][i]) * work[static_cast<std::size_t>(i)];
    }
    if (finish.nanwork && allnan<Width>(sum)) break;
  }
  return i;
}

// Columns k .. k+count-1, none with a zero on the diagonal: the common
// prefix, then each column's own rows from k on, in turn, each sum going on
// in increasing row order.
void sweepblock(const NanFinish& finish, const Matrix& a, std::int32_t k, std::int32_t count, std::span<float> work) {
  extended sum[sidebyside] = {};
  std::int32_t stop[sidebyside];
  if (count == sidebyside) {
    std::fill(stop, stop + sidebyside, commonprefix<sidebyside>(a, k, k, work, finish, sum));
  } else {
    for (std::int32_t w = 0; w < count; ++w) stop[w] = commonprefix<1>(a, k + w, k, work, finish, sum + w);
  }
  for (std::int32_t w = 0; w < count; ++w) {
    const std::int32_t c = k + w;
    const float t = finishchain(finish, a.column(c).data(), work, stop[w], c - 1, sum[w]);
    const float e = t < 0.0f ? -1.0f : 1.0f;
    work[c - 1] = single((static_cast<extended>(e) + t) / a(c, c));
    if (finish.nanwork) finish.nanwork->set(static_cast<std::size_t>(c - 1), work[c - 1]);
  }
}

// Blocks of columns up to the first zero diagonal, whose column (like every
// later one) is not summed, as in the reference.
bool fastfirstsweep(const NanFinish& finish, const Matrix& a, std::span<float> work) {
  const std::int32_t n = a.order();
  std::int32_t k = 1;
  while (k <= n) {
    std::int32_t count = 0;
    while (count < sidebyside && k + count <= n && a(k + count, k + count) != 0.0f) ++count;
    if (count == 0) return false;
    for (std::int32_t j = k + count; j < std::min(n + 1, k + 2 * count); ++j) {
      prefetchlines(a.column(j).data(), j - 1, sweeplines);
    }
    sweepblock(finish, a, k, count, work);
    k += count;
  }
  return true;
}

// --- The second sweep of the estimate ---------------------------------------------

void referencesecondsweep(const Matrix& a, std::span<const std::int32_t> ipvt, std::span<float> work) {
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

void fastsecondsweep(const NanFinish& finish, const Matrix& a, std::span<const std::int32_t> ipvt,
                     std::span<float> work) {
  const std::int32_t n = a.order();
  if (finish.nanwork) {
    for (std::size_t i = 0; i < work.size(); ++i) finish.nanwork->set(i, work[i]);
  }
  for (std::int32_t k = n - 1; k >= 1; --k) {
    const auto at = static_cast<std::size_t>(k - 1);
    if (k > 1) prefetchlines(a.column(k - 1).data() + k - 1, n - k + 1, sweeplines);
    work[at] = finishchain(finish, a.column(k).data(), work, k, n, 0.0L);
    const auto m = static_cast<std::size_t>(ipvt[at] - 1);
    std::swap(work[m], work[at]);
    if (finish.nanwork) {
      finish.nanwork->set(at, work[at]);
      finish.nanwork->set(m, work[m]);
    }
  }
}

// --- The factorisation -------------------------------------------------------------

float conditionestimate(const Matrix& a, std::span<const std::int32_t> ipvt, float norm, std::span<float> work,
                        Kernel kernel) {
  if (!firstsweep(a, work, kernel)) return singularcondition;
  secondsweep(a, ipvt, work, kernel);
  const float firstnorm = absolutesum(work);
  solve(a, ipvt, work, kernel);
  const float secondnorm = absolutesum(work);
  return single(static_cast<extended>(norm) * secondnorm / firstnorm);
}

// ludecompose, then, with b, solve for it: the estimate and the solve only
// read the factors, so with the fast kernel and a second thread they run
// side by side.
void decompose(Matrix& a, std::span<std::int32_t> ipvt, float* cond, const Context& ctx, std::int32_t threads,
               std::span<float>* b) {
  const std::int32_t n = a.order();
  const auto solveb = [&] {
    if (b) solve(a, ipvt, *b, ctx.kernel);
  };
  if (n == 0) {
    solveb();
    return;
  }
  if (!sizesmatch(a, ipvt.size())) {
    if (cond) *cond = notanumber;
    solveb();
    return;
  }
  const float norm = columnsumnorm(a, ctx.kernel, threads);
  eliminatewith(ctx.kernel, a, ipvt, threads);

  std::vector<float> work;
  if (!makearray(work, n, ctx.arrayfailure)) {
    if (cond) *cond = notanumber;
    solveb();
    return;
  }
  float estimate = 0.0f;
  if (b && threads > 1 && ctx.kernel == Kernel::fast) {
    spreadover(2, 2, 1, [&](std::int32_t first, std::int32_t last) {
      for (std::int32_t part = first; part < last; ++part) {
        if (part == 0) estimate = conditionestimate(a, ipvt, norm, work, ctx.kernel);
        if (part == 1) solveb();
      }
    });
  } else {
    estimate = conditionestimate(a, ipvt, norm, work, ctx.kernel);
    solveb();
  }
  if (cond) *cond = estimate;
}

}  // namespace

void eliminate(Matrix& a, std::span<std::int32_t> ipvt) {
  const std::int32_t n = a.order();
  ipvt[n - 1] = 1;
  for (std::int32_t k = 1; k <= n - 1; ++k) eliminationstep(a, ipvt, k);
}

void eliminatewith(Kernel kernel, Matrix& a, std::span<std::int32_t> ipvt, std::int32_t threads) {
  switch (kernel) {
    case Kernel::fast: {
      FastOptions options;
      options.threads = threads;
      eliminatefast(a, ipvt, options);
      return;
    }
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
      return firstsweepwith(kernels::choosenansum(kernels::KernelChoice::automatic), a, work);
    case Kernel::reference:
      break;
  }
  return referencefirstsweep(a, work);
}

bool firstsweepwith(kernels::NanSumUpdate nansum, const Matrix& a, std::span<float> work) {
  NanWork nanwork;
  const bool keys = nanwork.make(work.size());
  return fastfirstsweep({nansum, keys ? &nanwork : nullptr}, a, work);
}

void secondsweep(const Matrix& a, std::span<const std::int32_t> ipvt, std::span<float> work, Kernel kernel) {
  switch (kernel) {
    case Kernel::fast:
      secondsweepwith(kernels::choosenansum(kernels::KernelChoice::automatic), a, ipvt, work);
      return;
    case Kernel::reference:
      break;
  }
  referencesecondsweep(a, ipvt, work);
}

void secondsweepwith(kernels::NanSumUpdate nansum, const Matrix& a, std::span<const std::int32_t> ipvt,
                     std::span<float> work) {
  NanWork nanwork;
  const bool keys = nanwork.make(work.size());
  fastsecondsweep({nansum, keys ? &nanwork : nullptr}, a, ipvt, work);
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
  decompose(a, ipvt, cond, ctx, threads, nullptr);
}

void ludecomposeandsolve(Matrix& a, std::span<std::int32_t> ipvt, float* cond, const Context& ctx,
                         std::int32_t threads, std::span<float> b) {
  decompose(a, ipvt, cond, ctx, threads, &b);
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
