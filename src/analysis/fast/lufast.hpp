// Internal: the fast path of the factorisation, the estimate and the solve,
// bit for bit the reference's (analysis/lu.hpp).
//
// Each procedure here leaves exactly what its reference step leaves, for
// every input, and raises the same floating-point flags (invalid, division
// by zero, overflow, underflow and denormal) in the calling thread. The
// processor-specific work goes through the kernel set it is given
// (fast/kernelset.hpp); why the double arithmetic of the kernels is exact is
// set out in fast/exactness.hpp.
#pragma once

#include <cstdint>
#include <span>

#include "analysis/fast/kernelset.hpp"
#include "analysis/helperthreads.hpp"
#include "analysis/matrix.hpp"
#include "vortlin/vortlindrag.hpp"

namespace vortlindrag::detail {

// eliminate, faster. It works on panels of columns: a panel is factorised
// column by column with the exact algorithm, its multipliers are packed once
// as doubles, and its interchanges and updates are then applied to each
// trailing column in turn, so that every element still receives its updates
// in increasing step order, each rounded to float. The trailing columns of a
// panel are spread over the threads while one thread factorises the next
// panel (fast/schedule.cpp).
// The team's members share the work, as many as keep a few passes of
// columns each. ipvt must have a.order() >= 1 elements. When the work
// storage of the panels cannot be had, the reference elimination runs
// instead. From pipelinedfrom threads on, a panel starts as soon as its
// first group of columns has the panel before (fast/schedule.cpp); tests
// ask for it on fewer.
inline constexpr std::int32_t pipelinedthreads = 8;
void eliminatefast(Matrix& a, std::span<std::int32_t> ipvt, const KernelSet& kernels,
                   HelperTeam& team, std::int32_t pipelinedfrom = pipelinedthreads);
// The same with a team of its own: threads 0 takes the default count and one
// thread for systems below smallestthreadedorder; a positive count is
// wanted at any order. For tests and benchmarks.
void eliminatefast(Matrix& a, std::span<std::int32_t> ipvt, const KernelSet& kernels,
                   std::int32_t threads, std::int32_t pipelinedfrom = pipelinedthreads);

// The reference's column-sum norm, several columns side by side and the
// columns in parts over the team.
float fastnorm(const Matrix& a, HelperTeam& team);

// The sweeps of the estimate with several columns side by side through the
// rows they share, chains that have become not-a-number finished on the bits
// by the set's NaN sum (fast/kernels/nansum.hpp).
bool firstsweepwith(const KernelSet& kernels, const Matrix& a, std::span<float> work);
void secondsweepwith(const KernelSet& kernels, const Matrix& a, std::span<const std::int32_t> ipvt,
                     std::span<float> work);

// The substitutions of solve in tiles of a few columns, which the set's
// solve kernels take several steps at a time (see fast/substitution.cpp).
void substituteintiles(const Matrix& a, std::span<const std::int32_t> ipvt, std::span<float> b,
                       const KernelSet& kernels);

}  // namespace vortlindrag::detail
