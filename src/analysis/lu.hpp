// Internal: the dense LU factorisation with condition estimate and its solve.
//
// Private to the library (the Fourier fit is its only user); tests include it
// directly. Matrices are column-major and every inner loop walks down one
// column. The steps below are the reference's (lu.cpp); the fast path's
// (analysis/fast/lufast.hpp) give the same bits and flags.
#pragma once

#include <cstdint>
#include <span>

#include "analysis/helperthreads.hpp"
#include "analysis/matrix.hpp"
#include "vortlin/vortlindrag.hpp"

namespace vortlindrag::detail {

// Estimate stored when an exact zero lies on the diagonal of U.
inline constexpr float singularcondition = 1.0E32f;

// Factorise a in place by Gaussian elimination with partial pivoting.
// Afterwards a(i, j), i <= j, holds U; a(i, k), i > k, the negated
// multipliers of step k in the row positions they had at step k (later
// interchanges touch only the columns to their right). ipvt(k) is the row
// exchanged with row k at step k, ipvt(n) is +1 or -1 (the parity of the
// interchanges). When cond is not null it receives the condition estimate,
// or 1.0E32 when U has an exact zero on its diagonal.
// ipvt must have a.order() elements; otherwise nothing is factorised and
// cond (when given) is not-a-number. An order-0 matrix is left alone and
// cond is not stored. A work vector that cannot be had gives a not-a-number
// estimate (the factors are complete). The arithmetic is ctx.kernel's, on
// the threads ctx.threads allows (helperthreads; one for the reference).
void ludecompose(Matrix& a, std::span<std::int32_t> ipvt, float* cond, const Context& ctx = {});
// The same on `threads` threads (as many as can be started), at any order.
void ludecompose(Matrix& a, std::span<std::int32_t> ipvt, float* cond, const Context& ctx,
                 std::int32_t threads);
// The same with a team already started (the factorised system's).
void ludecompose(Matrix& a, std::span<std::int32_t> ipvt, float* cond, const Context& ctx,
                 HelperTeam& team);

// ludecompose, then solve(a, ipvt, b, ctx.kernel) whatever the estimate:
// on the fast path with two threads or more, the estimate and the solve
// run side by side. Bits and flags are those of one after the other.
void ludecomposeandsolve(Matrix& a, std::span<std::int32_t> ipvt, float* cond, const Context& ctx,
                         std::int32_t threads, std::span<float> b);
// The same with the fit's team.
void ludecomposeandsolve(Matrix& a, std::span<std::int32_t> ipvt, float* cond, const Context& ctx,
                         HelperTeam& team, std::span<float> b);

// Solve the system of the unfactorised matrix for b, in place, from the
// factors and pivots of ludecompose. An exact zero on the diagonal divides
// under IEEE rules. b must have a.order() elements and ipvt must come from
// ludecompose on a; a b of another length becomes all not-a-number. Every
// kernel gives identical bits and flags.
void solve(const Matrix& a, std::span<const std::int32_t> ipvt, std::span<float> b,
           Kernel kernel = Kernel::automatic);

// --- The reference's steps, exposed for tests. ---------------------------------

// The largest column sum of |a(i, j)|, each sum rounded to float once;
// a running maximum from 0, replaced only by a strictly larger sum.
float columnsumnorm(const Matrix& a);

// The elimination: sets ipvt(n) = 1, then runs steps k = 1..n-1 (pivot
// search, interchange, multipliers r = -(1/t) kept in extended precision,
// column updates skipped where the pivot-row element is zero). A zero pivot
// skips its step. ipvt must have a.order() >= 1 elements.
void eliminate(Matrix& a, std::span<std::int32_t> ipvt);

// First sweep of the estimate over U: work(k) = (e + t) / a(k, k) with
// t = sum over i < k of a(i, k) work(i) and e the sign of t (+1 at zero).
// Returns false at the first exact zero on the diagonal (work is then only
// filled before it).
bool firstsweep(const Matrix& a, std::span<float> work);

// Second sweep, k = n-1 down to 1: work(k) = sum over i > k of
// a(i, k) work(i) (replacing the value), then the interchange of step k.
// Each sum is one chain in extended precision.
void secondsweep(const Matrix& a, std::span<const std::int32_t> ipvt, std::span<float> work);

// The substitutions of solve, forward through the multipliers, then back
// through U, every column's update made by addmultiple. The sizes must match.
void substitute(const Matrix& a, std::span<const std::int32_t> ipvt, std::span<float> b);

// Sum of |v(i)| in increasing index order, rounded to float once.
float absolutesum(std::span<const float> v);

}  // namespace vortlindrag::detail
