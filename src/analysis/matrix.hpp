// The square matrix the factorisation works on. Private to the analysis:
// the procedures callers see take spans.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "analysis/largepages.hpp"
#include "base/runarray.hpp"

namespace vortlindrag {

// A square matrix of floats stored column after column, addressed from 1:
// a(i, j) is row i, column j. Its storage follows the rule for arrays sized
// at run time.
class Matrix {
public:
  Matrix() = default;

  // Make an order x order matrix of zeros. On failure (size or memory) the
  // handler is told, the matrix is left empty (order 0) and false returned.
  bool create(std::int64_t order, ArrayFailureHandler onfailure = nullptr) {
    order_ = 0;
    // Fresh storage every time: the allocator's zeros are the matrix's.
    std::vector<float, Allocator>().swap(data_);
    if (order <= 0) return true;
    if (!orderfits(order, onfailure)) return false;
    if (!makearray(data_, order * order, onfailure)) return false;
    order_ = static_cast<std::int32_t>(order);
    return true;
  }

  using Allocator = LargePageAllocator<float>;

  // The check create makes before it obtains order * order elements from
  // Allocator: an order beyond 32 bits is told as a size overflow.
  static bool orderfits(std::int64_t order, const ArrayFailureHandler& onfailure) {
    if (order <= std::numeric_limits<std::int32_t>::max()) return true;
    if (onfailure) onfailure(ArrayFailure::sizeoverflow);
    return false;
  }

  void release() {
    releasearray(data_);
    order_ = 0;
  }

  std::int32_t order() const noexcept { return order_; }

  float& operator()(std::int32_t i, std::int32_t j) noexcept { return data_[index(i, j)]; }
  float operator()(std::int32_t i, std::int32_t j) const noexcept { return data_[index(i, j)]; }

  // Column j (from 1) as consecutive elements, row 1 first.
  std::span<float> column(std::int32_t j) noexcept {
    return std::span<float>(data_).subspan(index(1, j), static_cast<std::size_t>(order_));
  }
  std::span<const float> column(std::int32_t j) const noexcept {
    return std::span<const float>(data_).subspan(index(1, j), static_cast<std::size_t>(order_));
  }

  // All order*order elements, column after column.
  std::span<float> data() noexcept { return data_; }
  std::span<const float> data() const noexcept { return data_; }

private:
  std::size_t index(std::int32_t i, std::int32_t j) const noexcept {
    return static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(order_) +
           static_cast<std::size_t>(i - 1);
  }

  std::vector<float, Allocator> data_;  // swept many times: on large pages
  std::int32_t order_ = 0;
};

}  // namespace vortlindrag
