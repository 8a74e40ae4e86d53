// The fast norm and sweeps of the condition estimate: the reference's sums,
// each still one chain in increasing row order carried in extended
// precision, several columns side by side so that the adder is kept busy,
// the norm's columns in parts over threads, and a chain that has become a
// quiet NaN finished on the bits (fast/kernels/nansum.hpp).
// Relies on: the order of each chain's additions being the reference's, each
// float loaded on its own as there (operand(), extended.hpp); the NaN
// finishing declining every term whose flags depend on the instructions.
#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <new>
#include <utility>
#include <vector>

#include "analysis/extended.hpp"
#include "analysis/fast/lufast.hpp"
#include "analysis/helperthreads.hpp"
#include "analysis/prefetch.hpp"
#include "base/floatingflags.hpp"

namespace vortlindrag::detail {

namespace {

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
    for (std::int32_t w = 0; w < Width; ++w) sum[w] += std::fabs(operand(column[w][i]));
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
  for (; j + sidebyside - 1 <= last; j += sidebyside)
    norm = largestcolumnsum<sidebyside>(a, j, norm);
  for (; j <= last; ++j) norm = largestcolumnsum<1>(a, j, norm);
  return norm;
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
float finishchain(const NanFinish& finish, const float* column, std::span<const float> work,
                  std::int32_t from, std::int32_t to, extended sum) {
  bool looking = finish.nanwork != nullptr;
  std::int32_t terms = firstlook;
  for (std::int32_t i = from;;) {
    if (looking && i < to && std::isnan(sum)) {
      const kernels::NanSum rest =
          finish.nansum(std::bit_cast<std::uint32_t>(single(sum)), column + i,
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
    for (; i < end; ++i) sum += operand(column[i]) * operand(work[static_cast<std::size_t>(i)]);
  }
  return single(sum);
}

// Cache lines asked for ahead of a sweep's next column (or columns).
constexpr std::int32_t sweeplines = 16;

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
std::int32_t commonprefix(const Matrix& a, std::int32_t j, std::int32_t k,
                          std::span<const float> work, const NanFinish& finish, extended* sum) {
  const float* column[Width];
  for (std::int32_t w = 0; w < Width; ++w) column[w] = a.column(j + w).data();
  // The sums in locals of their own, which the compiler keeps in registers
  // through the loads.
  extended chain[Width];
  for (std::int32_t w = 0; w < Width; ++w) chain[w] = sum[w];
  std::int32_t i = 0;
  while (i < k - 1) {
    const std::int32_t end = std::min(k - 1, i + stretch);
    for (; i < end; ++i) {
      const extended factor = operand(work[static_cast<std::size_t>(i)]);
#pragma GCC unroll 8
      for (std::int32_t w = 0; w < Width; ++w) chain[w] += operand(column[w][i]) * factor;
    }
    if (finish.nanwork && allnan<Width>(chain)) break;
  }
  for (std::int32_t w = 0; w < Width; ++w) sum[w] = chain[w];
  return i;
}

// Columns k .. k+count-1, none with a zero on the diagonal: the common
// prefix, then each column's own rows from k on, in turn, each sum going on
// in increasing row order.
void sweepblock(const NanFinish& finish, const Matrix& a, std::int32_t k, std::int32_t count,
                std::span<float> work) {
  extended sum[sidebyside] = {};
  std::int32_t stop[sidebyside];
  if (count == sidebyside) {
    std::fill(stop, stop + sidebyside, commonprefix<sidebyside>(a, k, k, work, finish, sum));
  } else {
    for (std::int32_t w = 0; w < count; ++w)
      stop[w] = commonprefix<1>(a, k + w, k, work, finish, sum + w);
  }
  for (std::int32_t w = 0; w < count; ++w) {
    const std::int32_t c = k + w;
    const float t = finishchain(finish, a.column(c).data(), work, stop[w], c - 1, sum[w]);
    const extended e = t < 0.0f ? -1.0L : 1.0L;
    work[c - 1] = single((e + operand(t)) / operand(a(c, c)));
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

}  // namespace

// The parts' maxima are column sums, never NaN and never -0, so their bit
// patterns order as their values do, and the largest of them is the
// reference's running maximum.
float fastnorm(const Matrix& a, HelperTeam& team) {
  std::atomic<std::uint32_t> largest{0};
  spreadover(team, a.order(), normcolumns, [&](std::int32_t first, std::int32_t last) {
    const std::uint32_t part = std::bit_cast<std::uint32_t>(largestcolumnsum(a, first, last));
    std::uint32_t seen = largest.load();
    while (part > seen && !largest.compare_exchange_weak(seen, part)) {
    }
  });
  return std::bit_cast<float>(largest.load());
}

bool firstsweepwith(const KernelSet& kernels, const Matrix& a, std::span<float> work) {
  NanWork nanwork;
  const bool keys = nanwork.make(work.size());
  return fastfirstsweep({kernels.nansum, keys ? &nanwork : nullptr}, a, work);
}

void secondsweepwith(const KernelSet& kernels, const Matrix& a, std::span<const std::int32_t> ipvt,
                     std::span<float> work) {
  NanWork nanwork;
  const bool keys = nanwork.make(work.size());
  fastsecondsweep({kernels.nansum, keys ? &nanwork : nullptr}, a, ipvt, work);
}

}  // namespace vortlindrag::detail
