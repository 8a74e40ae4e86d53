// Internal: the rest of an extended-precision sum of products that is
// already not-a-number, followed on the bits.
//
// The estimate's sweeps sum a(i) w(i) in x87 extended precision, one chain
// per column, whose additions are bound by their latency. Once the running
// sum is a quiet NaN it stays one, and it ends as the winner among itself
// and every product that is a NaN (fast/exactness.hpp, part 4). Terms with a
// signalling NaN or a subnormal factor, whose flags depend on how the
// reference's instructions meet them, are left to the caller.
//
// The sums of a sweep share their w: what the kernel needs of each w is
// found once, in a key and a kind (nankey, kindof).
#pragma once

#include <cstdint>

#include "analysis/fast/kernels/columnupdate.hpp"
#include "analysis/fast/kernels/tilekernel.hpp"

namespace vortlindrag::detail::kernels {

struct NanSum {
  bool done = false;       // false: a term the caller must add in extended precision
  std::uint32_t bits = 0;  // the sum's float bits, when done
  bool invalid = false;    // a product of zero and infinity met, when done
};

// The order in which quiet NaNs win as an unsigned key: twice the
// magnitude, plus one for a positive sign; zero for anything else.
inline std::uint32_t nankey(std::uint32_t bits) {
  if ((bits & magnitudemask) < quietnanleast) return 0;
  return ((bits & magnitudemask) << 1) | (~bits >> 31);
}
inline std::uint32_t bitsofnankey(std::uint32_t key) { return (key >> 1) | ((~key & 1u) << 31); }

// The kind of a factor: bits for left out (subnormal or signalling NaN),
// infinite and zero.
inline constexpr std::uint32_t leftoutkind = 1u << 31;
inline constexpr std::uint32_t infinitekind = 0x40000000u;
inline constexpr std::uint32_t zerokind = 0x20000000u;

inline std::uint32_t kindof(std::uint32_t bits) {
  const std::uint32_t magnitude = bits & magnitudemask;
  const bool subnormal = magnitude - 1 < largestsubnormal;
  const bool signalling = magnitude > infinitybits && magnitude < quietnanleast;
  return (subnormal || signalling ? leftoutkind : 0) |
         (magnitude == infinitybits ? infinitekind : 0) | (magnitude == 0 ? zerokind : 0);
}

// The sum, a quiet NaN with float bits `sum`, after the terms a(i) w(i),
// i = 0 .. count-1, given the key and kind of every w.
using NanSumUpdate = NanSum (*)(std::uint32_t sum, const float* a, const std::uint32_t* wkey,
                                const std::uint32_t* wkind, std::int32_t count);

NanSum nansumportable(std::uint32_t sum, const float* a, const std::uint32_t* wkey,
                      const std::uint32_t* wkind, std::int32_t count);
// The terms alone: the largest key among their NaN products (or `best`, where
// larger) and whether one was zero times infinity; false where a term is
// left out.
bool nanterms(const float* a, const std::uint32_t* wkey, const std::uint32_t* wkind,
              std::int32_t count, std::uint32_t& best, bool& invalid);
// AVX2, eight terms at a time; only where the processor has it.
NanSum nansumavx2(std::uint32_t sum, const float* a, const std::uint32_t* wkey,
                  const std::uint32_t* wkind, std::int32_t count);
// AVX-512, sixteen terms at a time; only where the processor has it.
NanSum nansumavx512(std::uint32_t sum, const float* a, const std::uint32_t* wkey,
                    const std::uint32_t* wkind, std::int32_t count);

}  // namespace vortlindrag::detail::kernels
