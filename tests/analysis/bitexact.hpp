// Test helper for the bit-exact comparisons of the fast path with the
// reference: the bits of results, the flags a piece of work raises, and the
// kernels and thread counts every comparison runs over.
#pragma once

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "analysis/fast/kernelset.hpp"
#include "analysis/matrix.hpp"
#include "base/floatingflags.hpp"
#include "vortlin/vortlindrag.hpp"

namespace vortlindrag {

// A kernel by its name in a test's message.
inline void PrintTo(Kernel kernel, std::ostream* os) {
  constexpr const char* names[] = {"reference", "portable", "avx2", "avx512", "automatic"};
  *os << names[static_cast<int>(kernel)];
}

}  // namespace vortlindrag

namespace vortlindrag::testing {

inline std::vector<std::uint32_t> bitsof(std::span<const float> values) {
  std::vector<std::uint32_t> bits(values.size());
  if (!values.empty()) std::memcpy(bits.data(), values.data(), values.size_bytes());
  return bits;
}

inline std::vector<std::uint32_t> bitsof(const Matrix& a) { return bitsof(a.data()); }

inline Matrix copyof(const Matrix& a) {
  Matrix b;
  b.create(a.order());
  std::copy(a.data().begin(), a.data().end(), b.data().begin());
  return b;
}

// The flags `work` raises from none raised, inexact left out (the double
// path and the extended path need not agree on it) and any others in
// `ignored`.
inline std::uint32_t flagsof(const std::function<void()>& work, std::uint32_t ignored = 0) {
  floatingflags::clear();
  work();
  return floatingflags::raised() & ~(floatingflags::inexact | ignored);
}

// The first place where two bit vectors differ, for a failure message.
inline std::string firstdifference(const std::vector<std::uint32_t>& reference,
                                   const std::vector<std::uint32_t>& fast) {
  for (std::size_t e = 0; e < reference.size() && e < fast.size(); ++e) {
    if (reference[e] != fast[e]) {
      char line[96];
      std::snprintf(line, sizeof line, "element %zu: %08x / %08x", e, reference[e], fast[e]);
      return line;
    }
  }
  return reference.size() == fast.size() ? "none" : "the lengths";
}

// What a comparison looks at: bits (of factors, vectors, estimates) and the
// flags raised.
struct Outcome {
  std::vector<std::uint32_t> bits;
  std::uint32_t flags = 0;
  bool operator==(const Outcome&) const = default;
};

inline std::string describe(const Outcome& reference, const Outcome& fast) {
  return "flags " + std::to_string(reference.flags) + " / " + std::to_string(fast.flags) +
         ", first difference at " + firstdifference(reference.bits, fast.bits);
}

#define EXPECT_SAMEOUTCOME(reference, fast, what) \
  EXPECT_TRUE((reference) == (fast))              \
      << (what) << ": " << ::vortlindrag::testing::describe(reference, fast)

// Every kernel of the fast path that runs on this processor.
inline std::vector<Kernel> fastkernels() { return detail::kernelsonthisprocessor(); }

inline const detail::KernelSet& kernelsof(Kernel kernel) { return *detail::kernelset(kernel); }

inline std::string nameof(Kernel kernel) { return kernelsof(kernel).name; }

// Thread counts of the comparisons: one, an odd count, and more threads
// than many small systems have passes of columns.
inline constexpr std::int32_t threadcounts[] = {1, 3, 8};

}  // namespace vortlindrag::testing
