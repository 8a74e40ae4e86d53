// The sine series every fit and every loading of vortlin shares: the
// harmonic number of each coefficient, and the symmetric flag.
//
// The deck record and the analysis procedures hold the flag as the old
// program's integer (symmetric when nonzero, as ASYM leaves it 0); the
// double-precision fit and the Python package take a bool. These are the
// one conversion each way.
#pragma once

#include <cstdint>

namespace vortlin {

// The integer flag as a bool: any nonzero value is symmetric.
constexpr bool issymmetric(std::int32_t symloading) { return symloading != 0; }

// The bool as the integer flag: 1 or 0.
constexpr std::int32_t symloadingflag(bool symmetric) { return symmetric ? 1 : 0; }

// The harmonic number n(j) of coefficient j, counted from 1: 2j - 1 for a
// symmetric loading (odd harmonics only), j otherwise. 64-bit so that no
// count of coefficients overflows it.
constexpr std::int64_t harmonic(bool symmetric, std::int64_t j) {
  return symmetric ? 2 * j - 1 : j;
}

}  // namespace vortlin
