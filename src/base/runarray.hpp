// The one rule for arrays sized at run time.
//
// An array is created with exactly the element count needed (zero allowed).
// When its size in bytes does not fit in 32 bits, or the memory cannot be
// had, the caller's failure handler is told which; the program's handler ends
// the run. A handler that returns leaves the array empty and makearray
// returns false, so library code can give not-a-number results instead.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "vortlin/arrayfailure.hpp"

namespace vortlindrag {

// Largest size in bytes that fits in 32 bits.
inline constexpr std::uint64_t maxarraybytes = 0xFFFFFFFFull;

// True when count elements of elementsize bytes fit the 32-bit size rule.
constexpr bool arraysizefits(std::int64_t count, std::uint64_t elementsize) {
  if (count <= 0) return true;
  return static_cast<std::uint64_t>(count) <= maxarraybytes / elementsize;
}

// Resize array to count elements, value-initialised (count <= 0 gives none).
template <class T, class Allocator>
bool makearray(std::vector<T, Allocator>& array, std::int64_t count,
               const ArrayFailureHandler& onfailure) {
  array.clear();
  if (count <= 0) return true;
  if (!arraysizefits(count, sizeof(T))) {
    if (onfailure) onfailure(ArrayFailure::sizeoverflow);
    return false;
  }
  try {
    array.resize(static_cast<std::size_t>(count));
  } catch (const std::bad_alloc&) {
    array.clear();
    array.shrink_to_fit();
    if (onfailure) onfailure(ArrayFailure::outofmemory);
    return false;
  }
  return true;
}

// Storage obtained by the rule and from the allocator that makearray uses,
// but never filled or touched, and released when the holder ends: for work
// whose result is known already while the arrays it would obtain must still
// be had (the run's repeated fit). makearray's request for count elements of
// an empty vector is one allocate(count), so the system sees the same.
template <class T, class Allocator = std::allocator<T>>
class UntouchedArray {
public:
  UntouchedArray() = default;
  UntouchedArray(const UntouchedArray&) = delete;
  UntouchedArray& operator=(const UntouchedArray&) = delete;
  ~UntouchedArray() {
    if (data_ != nullptr) Allocator().deallocate(data_, count_);
  }

  bool obtain(std::int64_t count, const ArrayFailureHandler& onfailure) {
    if (count <= 0) return true;
    if (!arraysizefits(count, sizeof(T))) {
      if (onfailure) onfailure(ArrayFailure::sizeoverflow);
      return false;
    }
    try {
      data_ = Allocator().allocate(static_cast<std::size_t>(count));
    } catch (const std::bad_alloc&) {
      if (onfailure) onfailure(ArrayFailure::outofmemory);
      return false;
    }
    count_ = static_cast<std::size_t>(count);
    return true;
  }

private:
  T* data_ = nullptr;
  std::size_t count_ = 0;
};

// Release an array's storage at once.
template <class T, class Allocator>
void releasearray(std::vector<T, Allocator>& array) {
  std::vector<T, Allocator>().swap(array);
}

}  // namespace vortlindrag
