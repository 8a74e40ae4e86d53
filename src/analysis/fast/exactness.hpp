// Internal: why the fast path gives the reference's bits, and the numbers
// that argument rests on, each named once.
//
// The reference stores every value as a float and forms each update in x87
// extended precision (64-bit significand), rounded once at the store. The
// fast path forms the same updates in double and rounds them on the bits, or
// follows not-a-number values on the bits. Every kernel of every set uses
// the constants below and no literal of its own; the static_asserts derive
// each one from the float and double formats.
//
// 1. Why a double update gives the extended-precision result
// ------------------------------------------------------------
// The reference computes x' = float(L) with L = x + m*s rounded to a 64-bit
// significand, x, m and s floats. The fast path forms d = x + m*s in double:
// the product of two 24-bit significands has at most 48 bits and, floats
// being far inside the double exponent range, is exact in double, so d is
// the exact value X rounded once to 53 bits (one FMA, or a multiply and an
// add; contraction is off, so the two give the same d).
//
// Every midpoint between two adjacent floats of the normal range has 25
// significant bits and is a double. Rounding to nearest never crosses a
// representable value, so d and X lie on the same side of every such
// midpoint, and so does L. Should L be a midpoint, X is within half a 64-bit
// unit of it and d, rounding X to 53 bits, is that midpoint too. So unless d
// itself is a midpoint, float(L) = float(X) = float(d): the float nearest d,
// found on d's bits by adding half a float unit in the last place
// (halffloatulp) and clearing the droppedbits bits below it (floatkeepmask).
// A midpoint is recognised by its low bits, 1 followed by zeros
// (ismidpoint); such a step is redone in extended precision for the rows
// where it happens.
//
// 2. The windows: why no subnormal, overflow or flag can arise
// -------------------------------------------------------------
// The other exception is the subnormal range, where a float has fewer than
// 24 bits. The kernels never enter it. A tile value is taken only when it is
// zero or its exponent field lies in [lowestvalueexponent,
// highestvalueexponent]: a multiple of 2^gridexponent below 2^valuebound. A
// product m*s is taken only when it is zero or the exponent fields of m and
// s add to [leastproductexponents, greatestproductexponents]: again a
// multiple of 2^gridexponent below 2^valuebound. Then every exact
// intermediate is a multiple of 2^gridexponent, so either zero or at least
// 2^gridexponent in magnitude, and rounding it to 24 bits keeps it one. A
// chain of at most mostterms terms below 2^valuebound, with a growth of
// (1 + 2^-23) per rounding, stays below 2^(floatbias): no overflow, no
// infinity, no NaN, so no flag but inexact is raised, where the reference
// raises none but inexact too. Zeros follow the same rules in both: the
// product's sign is exact, an exact zero sum is +0 unless both terms are -0,
// and the rounding on the bits keeps a zero as it is.
//
// Per step (and per block of 8 rows) the elimination keeps the least and
// greatest exponent field of its nonzero multipliers (ExponentRange); a
// subnormal multiplier counts as belowevery and a non-finite one as
// aboveevery, which rule the step out for every s, and a step whose
// multipliers are all zero has the empty range, which admits every s.
//
// 3. Rows that zero multipliers cannot change
// ---------------------------------------------
// x + (+-0)*s = x exactly and without a flag, for every finite normal s,
// when x is +0 or in the value window: not -0 (which +0 turns into +0), nor
// NaN, infinite or subnormal. Such rows are passed over.
//
// 4. Quiet NaNs, as the reference's x87 arithmetic treats them
// -------------------------------------------------------------
// A product of a quiet NaN and a finite value is that NaN, and of two quiet
// NaNs the one with the larger significand wins, the positive one where
// both have the same; none raises a flag. So with a zero or normal a, in
// b + a*t:
//   - t finite (zero or normal) and b a quiet NaN: b is left as it is;
//   - t a quiet NaN and b zero, normal or a quiet NaN: b becomes t, or stays
//     b where b is a NaN that wins over t.
// A running sum of products that is a quiet NaN stays one: it ends as the
// winner among itself and every product that is a NaN, a NaN factor or the
// default NaN (defaultnan) of zero times infinity, which also raises invalid.
// Each NaN here comes from a float, so its bits are a float's. Terms with a
// signalling NaN or a subnormal factor, whose flags depend on how the
// reference's instructions meet them, are left to the reference, and so is
// any matrix holding a signalling NaN (fast/nanguard.cpp).
//
// 5. The halfway test folded into one minimum (the AVX2 kernels)
// ---------------------------------------------------------------
// After the add of halffloatulp, d was a midpoint exactly when the low
// droppedbits bits are zero. Or-ing with midpointmark sets every bit above
// them: the low 32-bit half is then midpointlow exactly at a midpoint and
// larger otherwise, the high half all ones, which never wins. An unsigned
// minimum over the steps is looked at once per tile.
// The rectangular tile kernels shift instead: a left shift by
// midpointshift moves the low droppedbits bits to the top of the 64-bit
// lane and clears the rest, so the low 32-bit half is zero and the high
// half is zero exactly at a midpoint. Over at least one step the unsigned
// 32-bit minimum of the shifted lanes has a zero 64-bit lane exactly where
// some step met a midpoint; over none it is all ones. The shift runs on a
// pipe that the FMA and the integer add do not use, the or does not.
//
// 6. Widening and narrowing
// --------------------------
// A hardware conversion of a subnormal float raises the denormal flag, of a
// signalling NaN the invalid flag; widen and narrow (kernels/floatbits.hpp)
// convert on the bits where a value may be one of those, and the hardware
// conversion is used only on values proven zero, normal, infinite or quiet.
//
// 7. The denormal flag
// ---------------------
// The reference raises it exactly when one of its operations takes a
// subnormal float: an element, a multiplier or a pivot-row value s of an
// update it makes, a pivot it inverts, an element it scales into a
// multiplier, a term of a sum, a value divided or a divisor (analysis/
// lu.cpp); each float is loaded on its own (operand(), analysis/
// extended.hpp), so a quiet NaN or a division by zero in the same operation
// does not hide it. The fast path follows the same rule without a test of
// its own. No hardware instruction of its kernels meets a subnormal: the
// windows of part 2 leave them out of every tile, every product and every
// row passed over by zero multipliers (part 3), and the packing, widen and
// narrow convert them on the bits. Every update that takes one is handed to
// the reference's own code (referencestep, addmultiple, quotient), which
// raises it, and every other operation that may take one (the multipliers
// and pivot reciprocals of a panel, the sums of the norm and the sweeps) is
// written as in the reference, operand() included. The fast path makes the
// updates the reference makes and no others: none for a pivot-row value of
// zero, none in a step whose pivot is zero; the NaN sums leave every term
// with a subnormal factor to the chain (part 4). Its comparisons, like the
// reference's, meet a subnormal only where an operation then takes it.
#pragma once

#include <cstdint>
#include <limits>

namespace vortlindrag::detail {

// --- The formats ---------------------------------------------------------------------

inline constexpr std::int32_t floatsignificand = 24;  // bits, the leading one included
inline constexpr std::int32_t doublesignificand = 53;
inline constexpr std::int32_t floatbias = 127;
inline constexpr std::int32_t greatestfinitefield = 254;  // 255 is infinity and NaN
static_assert(std::numeric_limits<float>::digits == floatsignificand);
static_assert(std::numeric_limits<double>::digits == doublesignificand);
static_assert(std::numeric_limits<float>::max_exponent == floatbias + 1);
static_assert(greatestfinitefield == 2 * floatbias);

inline constexpr std::uint32_t magnitudemask = 0x7FFFFFFFu;  // all but the sign
inline constexpr std::uint32_t negativezero = ~magnitudemask;
inline constexpr std::uint32_t infinitybits = static_cast<std::uint32_t>(greatestfinitefield + 1)
                                              << (floatsignificand - 1);
inline constexpr std::uint32_t largestsubnormal = (1u << (floatsignificand - 1)) - 1;
inline constexpr std::uint32_t leastnormal = largestsubnormal + 1;
inline constexpr std::uint32_t largestfinite = infinitybits - 1;
// The least quiet-NaN magnitude: the top significand bit set.
inline constexpr std::uint32_t quietnanleast = infinitybits | (1u << (floatsignificand - 2));
// The default NaN of an invalid operation, as a float.
inline constexpr std::uint32_t defaultnan = negativezero | quietnanleast;
static_assert(infinitybits == 0x7F800000u && quietnanleast == 0x7FC00000u &&
              defaultnan == 0xFFC00000u);

// --- 1. Rounding a double to a float on its bits ------------------------------------

inline constexpr std::int32_t droppedbits = doublesignificand - floatsignificand;
inline constexpr std::uint64_t halffloatulp = 1ull << (droppedbits - 1);
inline constexpr std::uint64_t belowfloatmask = (1ull << droppedbits) - 1;
inline constexpr std::uint64_t floatkeepmask = ~belowfloatmask;
static_assert(droppedbits == 29);

// True when the low droppedbits bits of d are 1 followed by zeros: d lies
// exactly halfway between two adjacent 24-bit values.
inline constexpr bool ismidpoint(std::uint64_t d) { return (d & belowfloatmask) == halffloatulp; }

// --- 2. The windows -------------------------------------------------------------------

// Every value and product taken is a multiple of 2^gridexponent, the least
// normal float, and below 2^valuebound.
inline constexpr std::int32_t gridexponent = 1 - floatbias;
inline constexpr std::int32_t valuebound = 119;
static_assert(gridexponent == std::numeric_limits<float>::min_exponent - 1);

// A float of exponent field e has its last place at 2^(e - floatbias -
// (floatsignificand - 1)) and lies below 2^(e - floatbias + 1).
inline constexpr std::int32_t lastplace(std::int32_t field) {
  return field - floatbias - (floatsignificand - 1);
}
inline constexpr std::int32_t magnitudebound(std::int32_t field) { return field - floatbias + 1; }

// Tile values: a last place of at least 2^gridexponent, below 2^valuebound.
inline constexpr std::int32_t lowestvalueexponent = 24;
inline constexpr std::int32_t highestvalueexponent = 245;
static_assert(lastplace(lowestvalueexponent) == gridexponent);
static_assert(magnitudebound(highestvalueexponent) == valuebound);

// Products of fields em and es: last place 2^(lastplace(em) + lastplace(es)),
// magnitude below 2^(magnitudebound(em) + magnitudebound(es)).
inline constexpr std::int32_t leastproductexponents = 174;
inline constexpr std::int32_t greatestproductexponents = 371;
static_assert(lastplace(leastproductexponents) + lastplace(0) == gridexponent);
static_assert(magnitudebound(greatestproductexponents) + magnitudebound(0) == valuebound);

// The longest chain: a panel's 64 steps and the value itself. Its sum stays
// below mostterms * 2^valuebound * (1 + 2^-23)^mostterms, well below the
// float overflow at 2^(floatbias + 1); a factor 2 covers the growth.
inline constexpr std::int32_t mostterms = 65;
static_assert(2 * mostterms <= (1 << (floatbias - valuebound)));

// A pivot-row value the kernels take: normal and finite.
inline constexpr bool normalfinite(std::int32_t field) {
  return field >= 1 && field <= greatestfinitefield;
}

// Exponent-range sentinels: a subnormal multiplier is below every field, a
// NaN or an infinity above every field; the empty set has least aboveevery
// and greatest belowevery.
inline constexpr std::int16_t belowevery = -32767;
inline constexpr std::int16_t aboveevery = 32767;
static_assert(belowevery + greatestfinitefield < leastproductexponents,
              "a subnormal multiplier rules out every s");
static_assert(aboveevery + 1 > greatestproductexponents,
              "a non-finite multiplier rules out every s");
static_assert(aboveevery + 1 >= leastproductexponents &&
                  belowevery + greatestfinitefield <= greatestproductexponents,
              "a step without nonzero multipliers admits every s");

// --- 5. The midpoint mark -----------------------------------------------------------

inline constexpr std::uint64_t midpointmark = floatkeepmask;
inline constexpr std::uint32_t midpointlow = static_cast<std::uint32_t>(midpointmark);
static_assert((midpointmark >> 32) == 0xFFFFFFFFu, "the high half never wins the minimum");
static_assert(midpointlow == 0xE0000000u && (midpointlow & belowfloatmask) == 0);

inline constexpr std::int32_t midpointshift = 64 - droppedbits;
static_assert(((belowfloatmask << midpointshift) & 0xFFFFFFFFull) == 0 &&
                  (belowfloatmask << midpointshift) >> midpointshift == belowfloatmask,
              "the shift keeps every dropped bit, in the high half, and nothing else");

}  // namespace vortlindrag::detail
