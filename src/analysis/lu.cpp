// The dense LU factorisation with condition estimate, and its solve: the
// reference, as the plain statement of the arithmetic.
//
// Every stored value is a float; each update, sum and quotient is carried in
// extended precision and rounded once at its store; every sum starts at zero
// and runs in increasing index order. The fast path (analysis/fast/) gives
// the same bits, pivots, estimate and floating-point flags by other means;
// ludecompose and solve below choose between the two by the context's kernel.
//
// The denormal flag: the elimination, the estimate and the solve raise it
// exactly when one of the arithmetic operations written below takes a
// subnormal float operand: an element updated, a multiplier or a pivot-row
// value s of an update made (none where s is zero, none in a step whose
// pivot is zero), a pivot inverted, an element scaled into a multiplier, a
// term of a sum or of a dot product, a value divided or a divisor, a right-
// hand side value updated or divided, save a value divided by a zero pivot,
// which raises division by zero alone. Each float enters the arithmetic
// through operand() or, divided, dividedby() (extended.hpp, base/
// operand.hpp), so that this holds whatever shape the compiler gives the
// instructions, a quiet NaN in the same operation included. The comparisons (the pivot search, the zero
// tests, the estimate's sign and the norm's maximum) and the interchanges
// are bookkeeping and raise nothing of their own: a comparison here meets a
// subnormal only when an operation of its step takes that value as well.
#include "analysis/lu.hpp"

#include <cmath>
#include <utility>
#include <vector>

#include "analysis/extended.hpp"
#include "analysis/fast/kernelset.hpp"
#include "analysis/fast/lufast.hpp"
#include "analysis/helperthreads.hpp"
#include "analysis/referencesteps.hpp"
#include "analysis/workarrays.hpp"
#include "base/runarray.hpp"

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

// a(i, j) += a(i, k) * s below the pivot row (at least one row), one
// rounding per element: referencestep with s loaded once.
void updatecolumn(Matrix& a, std::int32_t k, std::int32_t j, float s) {
  const std::int32_t n = a.order();
  const extended multiple = operand(s);
  for (std::int32_t i = k + 1; i <= n; ++i) {
    a(i, j) = single(operand(a(i, j)) + operand(a(i, k)) * multiple);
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
  const extended r = -(1.0L / operand(t));
  for (std::int32_t i = k + 1; i <= n; ++i) a(i, k) = single(operand(a(i, k)) * r);
  for (std::int32_t j = k + 1; j <= n; ++j) {
    std::swap(a(m, j), a(k, j));
    const float s = a(k, j);
    if (s != 0.0f) updatecolumn(a, k, j, s);
  }
}

}  // namespace

// --- The elimination ----------------------------------------------------------------

void eliminate(Matrix& a, std::span<std::int32_t> ipvt) {
  const std::int32_t n = a.order();
  ipvt[n - 1] = 1;
  for (std::int32_t k = 1; k <= n - 1; ++k) eliminationstep(a, ipvt, k);
}

// --- The condition estimate -------------------------------------------------------

float columnsumnorm(const Matrix& a) {
  const std::int32_t n = a.order();
  float norm = 0.0f;
  for (std::int32_t j = 1; j <= n; ++j) {
    const std::span<const float> column = a.column(j);  // elements where they are held
    extended sum = 0.0L;
    for (std::int32_t i = 1; i <= n; ++i) sum += std::fabs(operand(column[i - 1]));
    const float columnsum = single(sum);
    if (columnsum > norm) norm = columnsum;
  }
  return norm;
}

bool firstsweep(const Matrix& a, std::span<float> work) {
  const std::int32_t n = a.order();
  for (std::int32_t k = 1; k <= n; ++k) {
    const float diagonal = a(k, k);
    if (diagonal == 0.0f) return false;
    const std::span<const float> column = a.column(k);
    extended sum = 0.0L;
    for (std::int32_t i = 1; i <= k - 1; ++i) sum += operand(column[i - 1]) * operand(work[i - 1]);
    const float t = single(sum);
    const extended e = t < 0.0f ? -1.0L : 1.0L;
    work[k - 1] = single((e + operand(t)) / operand(diagonal));
  }
  return true;
}

void secondsweep(const Matrix& a, std::span<const std::int32_t> ipvt, std::span<float> work) {
  const std::int32_t n = a.order();
  for (std::int32_t k = n - 1; k >= 1; --k) {
    const std::span<const float> column = a.column(k);
    extended sum = 0.0L;
    for (std::int32_t i = k + 1; i <= n; ++i) sum += operand(column[i - 1]) * operand(work[i - 1]);
    work[k - 1] = single(sum);
    const std::int32_t m = ipvt[k - 1];
    if (m != k) std::swap(work[m - 1], work[k - 1]);
  }
}

float absolutesum(std::span<const float> v) {
  extended sum = 0.0L;
  for (const float& element : v) sum += std::fabs(operand(element));
  return single(sum);
}

// --- The solve ---------------------------------------------------------------------

// Not inlined, so that every substitution runs this same code.
[[gnu::noinline]] float quotient(float b, float d) { return single(dividedby(b, operand(d))); }

// Not inlined: the fast kernels' declined elements run this same code.
// t is loaded once, and only for an update that is made.
[[gnu::noinline]] void addmultiple(float* b, const float* a, std::int32_t count, float t) {
  if (count <= 0) return;
  const extended multiple = operand(t);
  for (std::int32_t i = 0; i < count; ++i) b[i] = single(operand(b[i]) + operand(a[i]) * multiple);
}

void substitute(const Matrix& a, std::span<const std::int32_t> ipvt, std::span<float> b) {
  const std::int32_t n = a.order();
  for (std::int32_t k = 1; k <= n - 1; ++k) {
    const std::int32_t m = ipvt[k - 1];
    const float t = b[m - 1];
    b[m - 1] = b[k - 1];
    b[k - 1] = t;
    addmultiple(b.data() + k, a.column(k).data() + k, n - k, t);
  }
  for (std::int32_t k = n; k >= 1; --k) {
    b[k - 1] = quotient(b[k - 1], a(k, k));
    addmultiple(b.data(), a.column(k).data(), k - 1, -b[k - 1]);
  }
}

// --- The procedures, reference or fast ------------------------------------------------
//
// The kernel set is looked up once per call; no set means the reference.

namespace {

void solvewith(const KernelSet* kernels, const Matrix& a, std::span<const std::int32_t> ipvt,
               std::span<float> b) {
  if (!sizesmatch(a, b.size()) || !sizesmatch(a, ipvt.size())) {
    for (float& element : b) element = notanumber;
    return;
  }
  if (kernels) {
    substituteintiles(a, ipvt, b, *kernels);
  } else {
    substitute(a, ipvt, b);
  }
}

float conditionestimate(const KernelSet* kernels, const Matrix& a,
                        std::span<const std::int32_t> ipvt, float norm, std::span<float> work) {
  if (!(kernels ? firstsweepwith(*kernels, a, work) : firstsweep(a, work)))
    return singularcondition;
  if (kernels) {
    secondsweepwith(*kernels, a, ipvt, work);
  } else {
    secondsweep(a, ipvt, work);
  }
  const float firstnorm = absolutesum(work);
  solvewith(kernels, a, ipvt, work);
  const float secondnorm = absolutesum(work);
  return single(operand(norm) * operand(secondnorm) / operand(firstnorm));
}

// ludecompose, then, with b, solve for it: the estimate and the solve only
// read the factors, so on the fast path with a second thread they run side
// by side.
void decompose(Matrix& a, std::span<std::int32_t> ipvt, float* cond, const Context& ctx,
               HelperTeam& team, std::span<float>* b) {
  const KernelSet* kernels = kernelset(ctx.kernel);
  const std::int32_t n = a.order();
  const auto solveb = [&] {
    if (b) solvewith(kernels, a, ipvt, *b);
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
  // The reference eliminates on one thread whatever the team.
  if (ctx.runrecord) ctx.runrecord({kernelof(kernels), kernels ? team.size() : 1});
  const float norm = kernels ? fastnorm(a, team) : columnsumnorm(a);
  if (kernels) {
    eliminatefast(a, ipvt, *kernels, team);
  } else {
    eliminate(a, ipvt);
  }

  FactorisationArrays<Storage::filled> arrays;
  if (!arrays.obtain(n, ctx.arrayfailure)) {
    if (cond) *cond = notanumber;
    solveb();
    return;
  }
  std::vector<float>& work = arrays.work;
  float estimate = 0.0f;
  if (b && team.size() > 1 && kernels) {
    spreadover(team, 2, 1, [&](std::int32_t first, std::int32_t last) {
      for (std::int32_t part = first; part < last; ++part) {
        if (part == 0) estimate = conditionestimate(kernels, a, ipvt, norm, work);
        if (part == 1) solveb();
      }
    });
  } else {
    estimate = conditionestimate(kernels, a, ipvt, norm, work);
    solveb();
  }
  if (cond) *cond = estimate;
}

}  // namespace

void ludecompose(Matrix& a, std::span<std::int32_t> ipvt, float* cond, const Context& ctx) {
  ludecompose(a, ipvt, cond, ctx,
              ctx.kernel == Kernel::reference ? 1 : helperthreads(a.order(), ctx.threads));
}

void ludecompose(Matrix& a, std::span<std::int32_t> ipvt, float* cond, const Context& ctx,
                 std::int32_t threads) {
  HelperTeam team(threads);
  decompose(a, ipvt, cond, ctx, team, nullptr);
}

void ludecompose(Matrix& a, std::span<std::int32_t> ipvt, float* cond, const Context& ctx,
                 HelperTeam& team) {
  decompose(a, ipvt, cond, ctx, team, nullptr);
}

void ludecomposeandsolve(Matrix& a, std::span<std::int32_t> ipvt, float* cond, const Context& ctx,
                         HelperTeam& team, std::span<float> b) {
  decompose(a, ipvt, cond, ctx, team, &b);
}

void ludecomposeandsolve(Matrix& a, std::span<std::int32_t> ipvt, float* cond, const Context& ctx,
                         std::int32_t threads, std::span<float> b) {
  HelperTeam team(threads);
  decompose(a, ipvt, cond, ctx, team, &b);
}

void solve(const Matrix& a, std::span<const std::int32_t> ipvt, std::span<float> b, Kernel kernel) {
  solvewith(kernelset(kernel), a, ipvt, b);
}

}  // namespace vortlindrag::detail
