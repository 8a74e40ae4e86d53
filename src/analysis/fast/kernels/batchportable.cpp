// The batched solve in portable C++: each lane's update formed in double and
// rounded to float on its bits, every result tested against the batch's
// window and the halfway case (fast/exactness.hpp, parts 1 and 7).
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "analysis/fast/kernels/batchkernel.hpp"

namespace vortlindrag::detail::kernels {

namespace {

constexpr std::size_t lanes = batchlanes;

double* rowof(double* b, std::int32_t i) { return b + static_cast<std::size_t>(i) * lanes; }

// d rounded to the float nearest it, on its bits; failed is set where the
// float is out of the window or d was halfway.
double rounded(double d, bool& failed) {
  const std::uint64_t v = std::bit_cast<std::uint64_t>(d) + halffloatulp;
  const std::uint64_t r = v & floatkeepmask;
  failed |= (v & belowfloatmask) == 0 || !batchkeeps(r);
  return std::bit_cast<double>(r);
}

// row(l) <- row(l) + m * t(l) in every lane.
void update(double* row, double m, const double* t, bool* failed) {
  for (std::size_t l = 0; l < lanes; ++l) row[l] = rounded(row[l] + m * t[l], failed[l]);
}

// The lanes that failed leave the set and are made zero.
void dropfailed(double* b, std::int32_t n, bool* failed, std::uint32_t& live) {
  bool any = false;
  for (std::size_t l = 0; l < lanes; ++l) {
    if (failed[l]) live &= ~(1u << l);
    any = any || failed[l];
    failed[l] = false;
  }
  if (any) zerolanes(b, n, live);
}

}  // namespace

std::uint32_t batchsubstituteportable(const float* a, std::int32_t n, const std::int32_t* ipvt,
                                      double* b, std::uint32_t live) {
  bool failed[lanes] = {};
  double t[lanes];
  for (std::int32_t k = 0; k < n - 1; ++k) {
    const std::int32_t m = ipvt[k] - 1;
    std::swap_ranges(rowof(b, m), rowof(b, m) + lanes, rowof(b, k));
    std::copy(rowof(b, k), rowof(b, k) + lanes, t);
    const float* column = a + static_cast<std::size_t>(k) * static_cast<std::size_t>(n);
    for (std::int32_t i = k + 1; i < n; ++i)
      update(rowof(b, i), static_cast<double>(column[i]), t, failed);
    dropfailed(b, n, failed, live);
    if (live == 0) return 0;
  }
  for (std::int32_t k = n - 1; k >= 0; --k) {
    const float* column = a + static_cast<std::size_t>(k) * static_cast<std::size_t>(n);
    const double diagonal = static_cast<double>(column[k]);
    double* row = rowof(b, k);
    for (std::size_t l = 0; l < lanes; ++l) {
      row[l] = rounded(row[l] / diagonal, failed[l]);
      t[l] = -row[l];
    }
    for (std::int32_t i = 0; i < k; ++i)
      update(rowof(b, i), static_cast<double>(column[i]), t, failed);
    dropfailed(b, n, failed, live);
    if (live == 0) return 0;
  }
  return live;
}

SingleOutcome singlesubstituteportable(const float* a, std::int32_t n, const std::int32_t* ipvt,
                                       double* b, bool redomidpoints) {
  OneLoading one;
  one.redo = redomidpoints;
  for (std::int32_t k = 0; k < n - 1 && !one.ended(); ++k) {
    std::swap(b[ipvt[k] - 1], b[k]);
    const double t = b[k];
    const float* column = a + static_cast<std::size_t>(k) * static_cast<std::size_t>(n);
    for (std::int32_t i = k + 1; i < n; ++i) one.update(b[i], column[i], t);
  }
  for (std::int32_t k = n - 1; k >= 0 && !one.ended(); --k) {
    const float* column = a + static_cast<std::size_t>(k) * static_cast<std::size_t>(n);
    one.divide(b[k], column[k]);
    const double t = -b[k];
    for (std::int32_t i = 0; i < k; ++i) one.update(b[i], column[i], t);
  }
  return one.outcome();
}

}  // namespace vortlindrag::detail::kernels
