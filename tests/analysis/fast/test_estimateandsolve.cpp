// The fast work around the elimination (column-sum norm, first sweep, solve,
// the fit's matrix) against the reference, bit for bit: values and
// floating-point flags.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "analysis/fast/kernels/columnupdate.hpp"
#include "analysis/fast/kernels/nansum.hpp"
#include "analysis/fast/lufast.hpp"
#include "analysis/lu.hpp"
#include "base/floatingflags.hpp"
#include "bitexact.hpp"
#include "bordered.hpp"
#include "matrixrows.hpp"

namespace vortlindrag::detail {
namespace {

using testing::bitsof;
using testing::fastkernels;
using testing::flagsof;
using testing::kernelsof;
using testing::matrixfromrows;
using testing::nameof;
using testing::Outcome;

constexpr float infinity = std::numeric_limits<float>::infinity();

// --- Values and matrices ----------------------------------------------------------

// Quiet NaNs with payloads and both signs, a signalling NaN, infinities,
// zeros, subnormals, values at and beyond the kernels' window.
float special(std::mt19937& random) {
  // Kept as integer patterns so that sign, payload and the quiet bit are exact. The normal numbers
  // sit around the exponent fields that the triples below also probe: 0x0C000000 has field 24 and
  // 0x0B800000 has 23, 0x7AFFFFFF has 245 and 0x7B000000 has 246.
  constexpr std::uint32_t specials[] = {
      0x7FC12345u, 0xFFC12345u, 0x7FC00000u, 0xFFC00000u, 0x7F812345u, 0x7F800000u,
      0xFF800000u, 0x00000000u, 0x80000000u, 0x00000001u, 0x80654321u, 0x007FFFFFu,
      0x00800000u, 0x0B800000u, 0x7AFFFFFFu, 0x7B000000u, 0x7F7FFFFFu, 0x0C000000u};
  // The distribution includes both ends, so the upper one is the size less one; the size itself
  // would index past the table.
  std::uniform_int_distribution<std::size_t> pick(0, std::size(specials) - 1);
  return std::bit_cast<float>(specials[pick(random)]);
}

// Fills the storage in order from the caller's generator, which moves on with every call. A test's
// data therefore depends on its seed and on the order of its draws: a case inserted in the middle
// changes the matrices after it. With specialrate 0 no special is planted.
Matrix randommatrix(std::int32_t n, std::mt19937& random, double specialrate = 0.0) {
  std::uniform_real_distribution<float> value(-1.0f, 1.0f);
  std::bernoulli_distribution plant(specialrate);
  Matrix a;
  a.create(n);
  for (float& element : a.data()) element = plant(random) ? special(random) : value(random);
  return a;
}

// Factors as ludecompose leaves them: the reference elimination of a random
// or bordered matrix.
struct Factors {
  // Holds both factors in one square. The substitutions add the multipliers below the diagonal,
  // which are therefore stored already negated, but subtract the entries above it; the diagonal
  // holds the divisors.
  Matrix a;
  // Row numbers counted from 1: entry k - 1 names the row interchanged with row k at step k.
  std::vector<std::int32_t> ipvt;
};

// Takes the matrix by value because eliminate overwrites it in place. The order is read for the
// pivots before the matrix is moved from; after the move it could no longer be relied on.
Factors factorsof(Matrix a) {
  Factors f;
  f.ipvt.resize(static_cast<std::size_t>(a.order()));
  f.a = std::move(a);
  eliminate(f.a, f.ipvt);
  return f;
}

// The vector counterpart of randommatrix, also used for flat blocks of columns: rows times
// tilesteps elements make a tile's multipliers.
std::vector<float> randomvector(std::int32_t n, std::mt19937& random, double specialrate = 0.0) {
  std::uniform_real_distribution<float> value(-1.0f, 1.0f);
  std::bernoulli_distribution plant(specialrate);
  std::vector<float> v(static_cast<std::size_t>(n));
  for (float& element : v) element = plant(random) ? special(random) : value(random);
  return v;
}

// Every factorisation the tests take the fast steps through: random
// matrices of all small orders and some larger ones, with and without
// specials, and the fit's bordered matrices.
std::vector<std::pair<std::string, Factors>> testfactors() {
  // One generator with a fixed seed runs through the whole list, so the tests that call this get
  // the same factorisations in the same order. The list has 70 + 3 + 12 + 5 = 90 entries.
  std::mt19937 random(20);
  std::vector<std::pair<std::string, Factors>> all;
  // Running through all orders up to 70 gives the kernels full groups of rows as well as leftovers
  // of many lengths, since a column's update shortens by one row from step to step.
  for (std::int32_t n = 1; n <= 70; ++n)
    all.emplace_back("random " + std::to_string(n), factorsof(randommatrix(n, random)));
  for (const std::int32_t n : {129, 256, 301})
    all.emplace_back("random " + std::to_string(n), factorsof(randommatrix(n, random)));
  // At rate 0.01 a matrix of order 100 holds about 100 specials among its 10000 elements, while
  // one of order 2 mostly has none; rate 0.2 makes them common in the small orders too.
  for (const std::int32_t n : {2, 7, 9, 33, 64, 100}) {
    for (const double rate : {0.01, 0.2}) {
      all.emplace_back("specials " + std::to_string(n) + " " + std::to_string(rate),
                       factorsof(randommatrix(n, random, rate)));
    }
  }
  // The label carries npts alone, so the npts values have to stay distinct for a failure to name
  // its matrix. The last argument alternates with the parity of npts: false for 1 and 33, true for
  // 10, 90 and 40.
  for (const auto& [npts, nterms] :
       std::vector<std::pair<int, int>>{{1, 2}, {10, 20}, {33, 66}, {90, 180}, {40, 20}}) {
    all.emplace_back("bordered " + std::to_string(npts),
                     factorsof(testing::cosineloadingmatrix(npts, nterms, npts % 2 == 0)));
  }
  return all;
}

// --- The column update on single elements built on purpose -----------------------

struct Triple {
  // Goes into the failure message and is the only clue to which element went wrong, so it should
  // stay unique in the table.
  const char* what;
  // One update b + a t. For "midpoint", b = 1 + 2^-23 and a t = 2^-24, so the tie goes to the even
  // neighbour 1 + 2^-22; with b = 1 it goes back down to 1. "Just below a midpoint" has a t =
  // 2^-24 (1 - 2^-36): rounding the sum to double first loses the last part, lands on the midpoint
  // and then ties up to 1 + 2^-22, where a single rounding gives 1 + 2^-23.
  float b, a, t;
};

// Gives the table exact NaNs: a float literal cannot choose the payload, the sign and the quiet
// bit.
float bits(std::uint32_t pattern) { return std::bit_cast<float>(pattern); }

// b + a t exactly halfway between two floats (2^-12 * 2^-12 = 2^-24, half a
// unit of 1), just below and above it (the double sum then is the midpoint
// itself), at the edges of the value and product windows, and with
// not-a-number, infinite, subnormal and zero operands.
const Triple triples[] = {
    {"midpoint", 1.0f + 0x1p-23f, 0x1p-12f, 0x1p-12f},
    {"midpoint of an even float", 1.0f, 0x1p-12f, 0x1p-12f},
    {"negative midpoint", -1.0f - 0x1p-23f, -0x1p-12f, 0x1p-12f},
    {"just below a midpoint", 1.0f + 0x1p-23f, 0x1p-12f * (1.0f - 0x1p-18f),
     0x1p-12f * (1.0f + 0x1p-18f)},
    {"just above a midpoint", 1.0f, 0x1p-12f * (1.0f + 0x1p-18f), 0x1p-12f * (1.0f + 0x1p-18f)},
    {"midpoint at a binade", 0x1p30f * (2.0f - 0x1p-23f), 0x1p9f, 0x1p-3f},
    {"value field 24", 0x1p-103f, 0x1p-70f, 0x1p-70f},
    {"value field 23", 0x1p-104f, 0x1p-70f, 0x1p-70f},
    {"value field 245", 0x1.fffffep118f, 1.0f, 1.0f},
    {"value field 246", 0x1p119f, 1.0f, 1.0f},
    {"product fields 174", 0.0f, 0x1p-40f, 0x1p-40f},
    {"product fields 173", 0.0f, 0x1p-41f, 0x1p-40f},
    {"product fields 173, cancelling", 0x1p-81f, -0x1p-41f, 0x1p-40f},
    {"product fields 371", 1.0f, 0x1p59f, 0x1p59f},
    {"product fields 372", 1.0f, 0x1p60f, 0x1p59f},
    {"overflowing", 0x1.fffffep127f, 0x1p100f, 0x1p100f},
    {"underflowing", 0x1p-126f, -0x1.000002p-64f, 0x1p-62f},
    {"exact cancellation", 0.75f, -0.5f, 1.5f},
    {"-0 plus +0", -0.0f, 0.0f, 1.0f},
    {"-0 plus -0", -0.0f, -0.0f, 1.0f},
    {"+0 times a zero t", 0.0f, -1.0f, 0.0f},
    {"-0 times a zero t", -0.0f, 1.0f, -0.0f},
    {"zero t", 2.5f, 3.0f, 0.0f},
    {"quiet NaN b", bits(0x7FC12345u), 0.5f, 2.0f},
    {"quiet NaN b, zero a", bits(0xFFC00001u), -0.0f, 2.0f},
    {"quiet NaN b, subnormal a", bits(0xFFC00001u), 0x1p-140f, 2.0f},
    {"quiet NaN b, infinite a", bits(0x7FC00001u), infinity, 2.0f},
    {"quiet NaN t", 1.0f, 0.5f, bits(0x7FC00003u)},
    {"quiet NaN t, zero a", 1.0f, 0.0f, bits(0xFFC00003u)},
    {"quiet NaN t and b, b larger", bits(0xFFC00009u), 1.0f, bits(0x7FC00003u)},
    {"quiet NaN t and b, t larger", bits(0x7FC00001u), 1.0f, bits(0xFFC00003u)},
    {"quiet NaN t and b, signs differ", bits(0xFFC00005u), 1.0f, bits(0x7FC00005u)},
    {"quiet NaN t and b, signs differ the other way", bits(0x7FC00005u), 1.0f, bits(0xFFC00005u)},
    {"quiet NaN t, NaN a", 1.0f, bits(0x7FC00007u), bits(0x7FC00003u)},
    {"quiet NaN t, subnormal b", 0x1p-140f, 1.0f, bits(0x7FC00003u)},
    {"quiet NaN t, infinite b", -infinity, 1.0f, bits(0x7FC00003u)},
    {"signalling NaN b", bits(0x7F812345u), 1.0f, 1.0f},
    {"signalling NaN a", 1.0f, bits(0xFF800001u), 1.0f},
    {"signalling NaN a, quiet NaN t", 1.0f, bits(0xFF800001u), bits(0x7FC00003u)},
    {"signalling NaN t", 1.0f, 1.0f, bits(0x7F800011u)},
    {"infinite times zero", 1.0f, infinity, 0.0f},
    {"zero times infinite t", 1.0f, 0.0f, -infinity},
    {"infinities cancelling", infinity, 1.0f, -infinity},
    {"subnormal b", 0x1p-140f, 1.0f, 1.0f},
    {"subnormal a", 1.0f, 0x1p-140f, 1.0f},
    {"subnormal t", 1.0f, 1.0f, 0x1p-140f},
    {"subnormal result", 0x1p-126f, -0x1p-63f, 0x1p-63f * (1.0f - 0x1p-20f)},
};

// One column of `rows` random elements with the triple's b and a at `at`:
// the kernel against the reference, values and flags.
Outcome columnupdateoutcome(kernels::ColumnUpdate update, const Triple& triple, std::int32_t rows,
                            std::int32_t at) {
  // The seed depends on the shape and the place alone, so two calls that differ only in the update
  // work on identical data. For 13 rows at 9 it is 13 * 131 + 9 = 1712.
  std::mt19937 random(static_cast<unsigned>(rows * 131 + at));
  std::vector<float> b = randomvector(rows, random);
  const std::vector<float> a = randomvector(rows, random);
  std::vector<float> column = a;
  b[static_cast<std::size_t>(at)] = triple.b;
  column[static_cast<std::size_t>(at)] = triple.a;
  Outcome outcome;
  // Only the update runs under flagsof; building the data and reading the bits stay outside, so
  // that their arithmetic does not count towards the flags compared.
  outcome.flags = flagsof([&] { update(b.data(), column.data(), rows, triple.t); });
  outcome.bits = bitsof(b);
  return outcome;
}

// The reference, addmultiple, has the kernels' signature and goes through the same helper, so both
// sides differ in nothing but the update. The row counts mix multiples of eight with shorter and
// uneven columns, which makes the leftover rows meet the triples too.
TEST(ColumnUpdate, ElementsBuiltOnPurposeAtEveryPlaceOfAGroup) {
  for (const Kernel choice : fastkernels()) {
    const kernels::ColumnUpdate update = kernelsof(choice).solve.column;
    for (const Triple& triple : triples) {
      for (const std::int32_t rows : {1, 5, 8, 13, 16, 19}) {
        // Steps of 3 share no factor with 4, so 0, 3, 6, 9 reach the places 0, 3, 2, 1 of a group
        // of four. For 19 rows the triple sits at 0, 3 and so on up to 18.
        for (std::int32_t at = 0; at < rows; at += 3) {
          const Outcome reference = columnupdateoutcome(addmultiple, triple, rows, at);
          const Outcome fast = columnupdateoutcome(update, triple, rows, at);
          EXPECT_SAMEOUTCOME(reference, fast,
                             nameof(choice) + ", " + triple.what + ", " + std::to_string(rows) +
                                 " rows at " + std::to_string(at));
        }
      }
    }
  }
}

// A tile of eight steps over `rows` random rows with the triple at step
// `step` in row `at`, whose multipliers at the other steps are zero: the row
// meets the triple's t with (nearly) the triple's b.
Outcome tileoutcome(kernels::SolveTileUpdate tile, const Triple& triple, std::int32_t rows,
                    std::int32_t at, std::int32_t step) {
  // As in columnupdateoutcome the seed comes from the arguments, here with the step as well, so
  // the reference and the kernel see the same tile.
  std::mt19937 random(static_cast<unsigned>(rows * 131 + at * 7 + step));
  std::vector<float> b = randomvector(rows, random);
  // Columns lie one after another with a stride of `rows`: the multiplier of step s for row r is
  // element s * rows + r.
  std::vector<float> a = randomvector(rows * kernels::tilesteps, random);
  std::vector<float> t = randomvector(kernels::tilesteps, random);
  b[static_cast<std::size_t>(at)] = triple.b;
  // A zero multiplier with a finite t adds a zero, which leaves a nonzero b as it was until the
  // triple's step. Hence only nearly: a b of -0 becomes +0 once +0 is added, and a signalling NaN
  // is quieted by the first step that touches it.
  for (std::int32_t s = 0; s < kernels::tilesteps; ++s)
    a[static_cast<std::size_t>(s * rows + at)] = s == step ? triple.a : 0.0f;
  // The t of a step is shared by all rows, so an infinite or NaN t of the triple also reaches the
  // random rows around it, and their bits are compared as well.
  t[static_cast<std::size_t>(step)] = triple.t;
  Outcome outcome;
  outcome.flags =
      flagsof([&] { tile(b.data(), a.data(), rows, rows, t.data(), kernels::tilesteps); });
  outcome.bits = bitsof(b);
  return outcome;
}

TEST(SolveTile, ElementsBuiltOnPurposeAtEveryStep) {
  // Defines what a tile has to give: step s is finished over all rows before step s + 1 starts,
  // with a rounding to float after each. A tile may work in another order only if each row still
  // sees its steps in this sequence. The signature is the tile's, so that tileoutcome can run it
  // too.
  const kernels::SolveTileUpdate stepbystep = [](float* b, const float* a, std::ptrdiff_t stride,
                                                 std::int32_t count, const float* t,
                                                 std::int32_t steps) {
    for (std::int32_t s = 0; s < steps; ++s) addmultiple(b, a + s * stride, count, t[s]);
  };
  for (const Kernel choice : fastkernels()) {
    const kernels::SolveKernels& kernels = kernelsof(choice).solve;
    for (const Triple& triple : triples) {
      // Row 3 of 8 lies in the first eight rows, row 9 of 13 in the five rows left after them, and
      // row 16 of 24 starts the third eight.
      for (const auto& [rows, at] : std::vector<std::pair<int, int>>{{8, 3}, {13, 9}, {24, 16}}) {
        // The first step meets b untouched, the second follows one update, and step 7 is the last
        // of the eight, with seven updates before it.
        for (const std::int32_t step : {0, 1, 7}) {
          EXPECT_SAMEOUTCOME(tileoutcome(stepbystep, triple, rows, at, step),
                             tileoutcome(kernels.tile, triple, rows, at, step),
                             nameof(choice) + ", " + triple.what + ", row " + std::to_string(at) +
                                 " of " + std::to_string(rows) + ", step " + std::to_string(step));
        }
      }
    }
  }
}

// Tiles whose every t is a quiet NaN, of several payloads, over values that
// are NaNs, zeros and normal numbers, one group with a subnormal multiplier.
TEST(SolveTile, QuietNaNsThroughEveryStep) {
  // The generator lives outside the kernel loop, so each kernel gets other data; the reference is
  // therefore worked out anew beside every fast run instead of once.
  std::mt19937 random(27);
  // The first four form two pairs that differ in the sign alone, so that choosing between two NaNs
  // of equal payload is tested as well as choosing the larger payload.
  const std::uint32_t nans[] = {0x7FC00001u, 0xFFC00001u, 0x7FC00000u,
                                0xFFC00000u, 0x7FD00000u, 0xFFC12345u};
  std::uniform_int_distribution<std::size_t> pick(0, std::size(nans) - 1);
  std::bernoulli_distribution nan(0.5);
  for (const Kernel choice : fastkernels()) {
    const kernels::SolveKernels& kernels = kernelsof(choice).solve;
    for (const std::int32_t rows : {8, 40, 61}) {
      std::vector<float> b = randomvector(rows, random, 0.1);
      // About half the values become quiet NaNs on top of the specials planted at rate 0.1. After
      // the first step every value is a NaN, because t is one, and what remains to compare is
      // which payload and sign survive the eight steps.
      for (float& value : b) {
        if (nan(random)) value = bits(nans[pick(random)]);
      }
      std::vector<float> a = randomvector(rows * kernels::tilesteps, random);
      // Places the subnormal in step 3 at the middle row: for 40 rows that is element 3 * 40 + 20
      // = 140. The neighbouring rows hold ordinary multipliers, so one group mixes both kinds.
      a[static_cast<std::size_t>(3 * rows + rows / 2)] = 0x1p-140f;
      float t[kernels::tilesteps];
      for (float& value : t) value = bits(nans[pick(random)]);
      std::vector<float> reference = b;
      std::vector<float> fast = b;
      const std::uint32_t referenceflags = flagsof([&] {
        for (std::int32_t s = 0; s < kernels::tilesteps; ++s)
          addmultiple(reference.data(), a.data() + s * rows, rows, t[s]);
      });
      const std::uint32_t fastflags =
          flagsof([&] { kernels.tile(fast.data(), a.data(), rows, rows, t, kernels::tilesteps); });
      // The outer parentheses are needed: braces do not shield a comma from the preprocessor,
      // which would otherwise split each Outcome into two macro arguments.
      EXPECT_SAMEOUTCOME((Outcome{bitsof(reference), referenceflags}),
                         (Outcome{bitsof(fast), fastflags}),
                         nameof(choice) + ", " + std::to_string(rows) + " rows");
    }
  }
}

// Whole columns of midpoints: b = 1 + k 2^-23 and a t = +-2^-24 or just off it.
TEST(ColumnUpdate, ColumnsFullOfHalfwayCases) {
  std::mt19937 random(21);
  std::uniform_int_distribution<int> pick(0, 5);
  std::uniform_int_distribution<int> unit(0, 7);
  // With t = 2^-12 the first two give products of exactly 2^-24 in size and the next two miss it
  // by a factor of 1 -+ 2^-18. The last two mix in plain cases: 0.5 gives 2^-13, a multiple of the
  // spacing at 1, and 0 leaves b alone.
  const float multipliers[] = {
      0x1p-12f, -0x1p-12f, 0x1p-12f * (1.0f - 0x1p-18f), 0x1p-12f * (1.0f + 0x1p-18f), 0.5f, 0.0f};
  for (const Kernel choice : fastkernels()) {
    for (const std::int32_t rows : {7, 64, 203}) {
      std::vector<float> b(static_cast<std::size_t>(rows));
      std::vector<float> a(b.size());
      for (std::size_t i = 0; i < b.size(); ++i) {
        // Odd and even k make the ties go both ways. With a t = 2^-24, k = 1 rounds up to 1 + 2 *
        // 2^-23 and k = 2 rounds down to the same float, so a kernel that always rounded ties one
        // way would fail.
        b[i] = 1.0f + static_cast<float>(unit(random)) * 0x1p-23f;
        a[i] = multipliers[pick(random)];
      }
      for (const float t : {0x1p-12f, -0x1p-12f * (1.0f + 0x1p-18f)}) {
        std::vector<float> reference = b;
        std::vector<float> fast = b;
        // The outcomes r and f carry flags only, their bits left empty. Building them is what runs
        // the updates on the two copies, so they have to come before the vectors are compared.
        const Outcome r{{}, flagsof([&] { addmultiple(reference.data(), a.data(), rows, t); })};
        const Outcome f{
            {}, flagsof([&] { kernelsof(choice).solve.column(fast.data(), a.data(), rows, t); })};
        EXPECT_EQ(bitsof(reference), bitsof(fast)) << nameof(choice) << ", " << rows << " rows";
        EXPECT_EQ(r.flags, f.flags);
      }
    }
  }
}

// --- Solve ------------------------------------------------------------------------

// The reference's substitutions, every column's update made by `update`:
// the column kernels through a whole solve.
void substitutebycolumns(const Matrix& a, std::span<const std::int32_t> ipvt, std::span<float> b,
                         kernels::ColumnUpdate update) {
  // Solves in place with the factors: forward through the multipliers, then backward through the
  // upper triangle. Row numbers count from 1 while b counts from 0, so row k is b[k - 1] and
  // b.data() + k starts at row k + 1. For order 1 the forward loop does not run and only the
  // division remains.
  const std::int32_t n = a.order();
  for (std::int32_t k = 1; k <= n - 1; ++k) {
    // The interchange comes before the update, because the value it brings to row k is the
    // multiplier t for all rows below.
    std::swap(b[static_cast<std::size_t>(ipvt[k - 1] - 1)], b[k - 1]);
    // For n = 3 and k = 1 this adds a(2,1) b[0] and a(3,1) b[0] to b[1] and b[2], a count of n - k
    // = 2. Nothing is negated here, since the stored multipliers already carry their sign.
    update(b.data() + k, a.column(k).data() + k, n - k, b[k - 1]);
  }
  for (std::int32_t k = n; k >= 1; --k) {
    // Row k is final once divided, as the columns to its right have been taken out already.
    // Updating before dividing would spread an unfinished value to the rows above.
    b[k - 1] = quotient(b[k - 1], a(k, k));
    // The minus sign turns the adding update into a subtraction of column k above the diagonal. At
    // k = 1 the count is zero, so a column kernel has to accept an empty column.
    update(b.data(), a.column(k).data(), k - 1, -b[k - 1]);
  }
}

// Takes the right-hand side by value, since the solve overwrites it; callers can pass one vector
// to several kernels. The last argument picks the overload: a column update runs the loops above,
// a kernel set runs substituteintiles.
Outcome solveoutcome(const Factors& f, std::vector<float> b, kernels::ColumnUpdate update) {
  Outcome outcome;
  outcome.flags = flagsof([&] { substitutebycolumns(f.a, f.ipvt, b, update); });
  outcome.bits = bitsof(b);
  return outcome;
}

Outcome referencesolve(const Factors& f, std::vector<float> b) {
  Outcome outcome;
  outcome.flags = flagsof([&] { substitute(f.a, f.ipvt, b); });
  outcome.bits = bitsof(b);
  return outcome;
}

Outcome solveoutcome(const Factors& f, std::vector<float> b, const KernelSet& kernels) {
  Outcome outcome;
  outcome.flags = flagsof([&] { substituteintiles(f.a, f.ipvt, b, kernels); });
  outcome.bits = bitsof(b);
  return outcome;
}

// Each kernel set is checked twice against one reference solve: its column update alone inside the
// plain loops, and the tiled solve as a whole. A mismatch in tiles alone thus points away from the
// column update and towards the tiling.
TEST(Solve, EveryKernelMatchesTheReference) {
  std::mt19937 random(22);
  for (const auto& [what, f] : testfactors()) {
    const std::int32_t n = f.a.order();
    for (const double rate : {0.0, 0.05}) {
      // Drawn once per rate and before the kernel loop, so that the reference, computed once,
      // holds for every kernel set.
      const std::vector<float> b = randomvector(n, random, rate);
      const Outcome reference = referencesolve(f, b);
      for (const Kernel choice : fastkernels()) {
        const KernelSet& kernels = kernelsof(choice);
        const std::string how = what + ", " + kernels.name + ", rate " + std::to_string(rate);
        EXPECT_SAMEOUTCOME(reference, solveoutcome(f, b, kernels.solve.column),
                           how + ", by columns");
        EXPECT_SAMEOUTCOME(reference, solveoutcome(f, b, kernels), how + ", in tiles");
      }
    }
  }
}

// Forward steps that meet midpoints: unit lower factors whose multipliers
// and right-hand sides make b + m t halfway, or just off it, again and again.
TEST(Solve, SystemsWithHalfwayUpdates) {
  std::mt19937 random(23);
  std::uniform_int_distribution<int> pick(0, 3);
  std::uniform_int_distribution<int> unit(0, 7);
  const float multipliers[] = {0x1p-12f, -0x1p-12f, 0x1p-12f * (1.0f - 0x1p-18f),
                               0x1p-12f * (1.0f + 0x1p-18f)};
  for (const std::int32_t n : {3, 40, 150}) {
    // Built by hand, without an elimination, whose rounding would destroy the chosen multipliers.
    Factors f;
    f.a.create(n);
    f.ipvt.resize(static_cast<std::size_t>(n));
    std::vector<float> b(static_cast<std::size_t>(n));
    for (std::int32_t k = 1; k <= n; ++k) {
      // Each pivot names its own row, so no interchange moves the right-hand side away from the
      // multipliers meant for it; the unit diagonal likewise makes the divisions exact.
      f.ipvt[static_cast<std::size_t>(k - 1)] = k;
      f.a(k, k) = 1.0f;
      for (std::int32_t i = k + 1; i <= n; ++i) f.a(i, k) = multipliers[pick(random)];
      for (std::int32_t i = 1; i < k; ++i) f.a(i, k) = multipliers[pick(random)];
      // The first value is the t of step 1. With 2^-12 the products with the multipliers are 2^-24
      // in size, or just off it, against values of 1 + k 2^-23: the halfway case for the rows
      // below.
      b[static_cast<std::size_t>(k - 1)] =
          k == 1 ? 0x1p-12f : 1.0f + static_cast<float>(unit(random)) * 0x1p-23f;
    }
    const Outcome reference = referencesolve(f, b);
    for (const Kernel choice : fastkernels()) {
      const KernelSet& kernels = kernelsof(choice);
      EXPECT_SAMEOUTCOME(reference, solveoutcome(f, b, kernels.solve.column),
                         "order " + std::to_string(n) + ", " + kernels.name);
      EXPECT_SAMEOUTCOME(reference, solveoutcome(f, b, kernels),
                         "order " + std::to_string(n) + ", " + kernels.name + " tiles");
    }
  }
}

TEST(Solve, KernelArgumentSelectsTheReference) {
  std::mt19937 random(24);
  const Factors f = factorsof(randommatrix(50, random, 0.02));
  const std::vector<float> b = randomvector(50, random, 0.02);
  std::vector<float> viareference = b;
  const std::uint32_t referenceflags =
      flagsof([&] { solve(f.a, f.ipvt, viareference, Kernel::reference); });
  EXPECT_EQ(referencesolve(f, b), (Outcome{bitsof(viareference), referenceflags}));
  for (const Kernel kernel : {Kernel::portable, Kernel::avx2, Kernel::avx512, Kernel::automatic}) {
    std::vector<float> viafast = b;
    const std::uint32_t fastflags = flagsof([&] { solve(f.a, f.ipvt, viafast, kernel); });
    EXPECT_SAMEOUTCOME((Outcome{bitsof(viareference), referenceflags}),
                       (Outcome{bitsof(viafast), fastflags}),
                       "solve, kernel " + std::to_string(static_cast<int>(kernel)));
  }
}

// --- Column-sum norm --------------------------------------------------------------

// threads 0: the reference.
Outcome normoutcome(const Matrix& a, std::int32_t threads) {
  float norm = 0.0f;
  Outcome outcome;
  // The team is made outside flagsof, so that only the norm itself is measured. It is constructed
  // for 0 threads too, where columnsumnorm makes no use of it.
  HelperTeam team(threads);
  outcome.flags = flagsof([&] { norm = threads == 0 ? columnsumnorm(a) : fastnorm(a, team); });
  // Compared as a pattern because a NaN norm would not equal itself as a float, and +0 and -0
  // would pass as equal.
  outcome.bits = {std::bit_cast<std::uint32_t>(norm)};
  return outcome;
}

TEST(ColumnSumNorm, FastOnAnyNumberOfThreadsMatchesTheReference) {
  std::mt19937 random(25);
  std::vector<std::pair<std::string, Matrix>> matrices;
  for (const std::int32_t n : {1, 2, 3, 4, 5, 7, 8, 9, 31, 70, 257}) {
    matrices.emplace_back("random " + std::to_string(n), randommatrix(n, random));
    matrices.emplace_back("specials " + std::to_string(n), randommatrix(n, random, 0.05));
  }
  // Column sums that overflow, underflow, tie and are NaN.
  Matrix a = randommatrix(12, random);
  // Twelve terms of 3.0e38 sum to 3.6e39, beyond the largest float of about 3.4e38; twelve of
  // 1.0e-44 stay subnormal. Column 5 repeats column 4 for the tie, and column 6 has its NaN in row
  // 7, with finite terms before and after it.
  for (std::int32_t i = 1; i <= 12; ++i) {
    a(i, 2) = 3.0e38f;
    a(i, 3) = 1.0e-44f;
    a(i, 5) = a(i, 4);
    a(i, 6) = i == 7 ? std::numeric_limits<float>::quiet_NaN() : 1.0e30f;
  }
  matrices.emplace_back("overflow, underflow, tie, NaN", std::move(a));
  matrices.emplace_back("bordered", testing::cosineloadingmatrix(90, 180, true));
  for (const auto& [what, m] : matrices) {
    const Outcome reference = normoutcome(m, 0);
    for (const std::int32_t threads : testing::threadcounts) {
      EXPECT_SAMEOUTCOME(reference, normoutcome(m, threads),
                         what + ", " + std::to_string(threads) + " threads");
    }
  }
}

// --- First sweep ------------------------------------------------------------------

Outcome sweepoutcome(const Matrix& a, Kernel kernel) {
  // A null kernel set selects the reference sweep below, so one helper serves both sides of the
  // comparison.
  const KernelSet* kernels = kernelset(kernel);
  // Filled with 7 beforehand so that elements a sweep leaves unwritten show as such: a kernel that
  // wrote past the point where the reference stops would differ here.
  std::vector<float> work(static_cast<std::size_t>(a.order()), 7.0f);
  bool regular = false;
  Outcome outcome;
  outcome.flags =
      flagsof([&] { regular = kernels ? firstsweepwith(*kernels, a, work) : firstsweep(a, work); });
  outcome.bits = bitsof(work);
  // The returned verdict is compared as one extra word after the vector, so a matrix of order 40
  // gives 41 words.
  outcome.bits.push_back(regular ? 1u : 0u);
  return outcome;
}

// Declared ahead because the first sweep's test needs it, while its definition stands with the
// second sweep's.
std::vector<float> nanheavyvector(std::int32_t n, std::mt19937& random);

TEST(FirstSweep, FastMatchesTheReference) {
  std::mt19937 random(30);
  std::vector<std::pair<std::string, Matrix>> matrices;
  // The factorisations are a temporary that lives as long as the loop, so their matrices can be
  // moved out; this sweep takes no pivots.
  for (auto& [what, f] : testfactors()) matrices.emplace_back(what, std::move(f.a));
  // Sums that turn not-a-number part way, and overflow.
  for (const std::int32_t n : {40, 150, 300}) {
    Matrix a;
    a.create(n);
    const std::vector<float> values = nanheavyvector(n * n, random);
    std::copy(values.begin(), values.end(), a.data().begin());
    // The NaN-heavy values include zeros, and a zero on the diagonal would end the sweep there. A
    // fixed 0.5 lets it run on through all the columns.
    for (std::int32_t k = 1; k <= n; ++k) a(k, k) = 0.5f;
    matrices.emplace_back("NaN-heavy " + std::to_string(n), std::move(a));
  }
  for (const auto& [what, a] : matrices) {
    const Outcome reference = sweepoutcome(a, Kernel::reference);
    for (const Kernel choice : fastkernels()) {
      EXPECT_SAMEOUTCOME(reference, sweepoutcome(a, choice), what + ", " + nameof(choice));
    }
  }
}

// A zero diagonal at every place of a block of columns: the sweep stops
// there, the column and the later ones (holding specials) unsummed.
TEST(FirstSweep, StopsAtTheFirstZeroDiagonal) {
  std::mt19937 random(26);
  for (const std::int32_t zero : {1, 2, 3, 4, 5, 6, 8, 9, 17, 40}) {
    Matrix a = randommatrix(40, random);
    // Pushes each diagonal element away from zero by 4 in its own direction, to a size between 4
    // and 5, so that no other one is zero by chance.
    for (std::int32_t k = 1; k <= 40; ++k) a(k, k) += std::copysign(4.0f, a(k, k));
    // Zeros of both signs have to stop the sweep: place 17 gets +0 and place 40 gets -0.
    a(zero, zero) = zero % 2 ? 0.0f : -0.0f;
    for (std::int32_t k = zero; k <= 40; ++k) a(1, k) = infinity;
    // A second zero right behind, so that a kernel testing several diagonals at once has to pick
    // the first. Place 40 has no successor in a matrix of order 40, hence the condition.
    if (zero < 40) a(zero + 1, zero + 1) = 0.0f;
    for (const Kernel kernel : fastkernels()) {
      EXPECT_SAMEOUTCOME(sweepoutcome(a, Kernel::reference), sweepoutcome(a, kernel),
                         "zero at " + std::to_string(zero) + ", " + nameof(kernel));
    }
  }
}

// --- Second sweep -----------------------------------------------------------------

// The NaN sum against the extended chain it stands for: a sum already NaN,
// then terms a(i) w(i), random but for one at `at`.
struct Term {
  const char* what;
  // The two factors of the planted product; a goes to the kernel as a float, w only as its key and
  // kind.
  float a, w;
  bool leftout;  // the kernel must leave it to the chain
};

const Term terms[] = {
    {"finite", 0.5f, -3.0f, false},
    {"quiet NaN a", bits(0x7FC00123u), 2.0f, false},
    {"quiet NaN w", 2.0f, bits(0xFFC00123u), false},
    {"both NaN, a larger", bits(0xFFC00200u), bits(0x7FC00100u), false},
    {"both NaN, signs differ", bits(0xFFC00100u), bits(0x7FC00100u), false},
    {"largest NaN", bits(0xFFFFFFFFu), 1.0f, false},
    {"zero times infinity", -0.0f, infinity, false},
    {"infinity times zero", -infinity, 0.0f, false},
    {"infinity times a number", infinity, -2.0f, false},
    {"subnormal a", 0x1p-140f, 1.0f, true},
    {"subnormal w", 1.0f, -0x1p-149f, true},
    {"signalling NaN a", bits(0x7F812345u), 1.0f, true},
    {"signalling NaN w", 1.0f, bits(0xFFA00000u), true},
};

// Where a term is placed among count terms: in the groups of 8 and of 16
// terms the kernels take at once, at their edges, and in the last, partial
// group.
struct NanPlace {
  std::int32_t count;
  std::int32_t at;
};
constexpr NanPlace nanplaces[] = {{19, 0},  {19, 5},  {19, 9},  {19, 17}, {33, 7},
                                  {33, 15}, {33, 16}, {33, 31}, {33, 32}};

TEST(NanSum, FollowsTheExtendedChain) {
  std::mt19937 random(29);
  for (const Kernel choice : fastkernels()) {
    const kernels::NanSumUpdate nansum = kernelsof(choice).nansum;
    for (const std::uint32_t start : {0x7FC00000u, 0xFFC00000u, 0x7FC00100u, 0xFFFFFFFFu}) {
      for (const Term& term : terms) {
        for (const NanPlace& place : nanplaces) {
          const std::int32_t count = place.count;  // named: the lambda below takes it
          const std::int32_t at = place.at;
          std::vector<float> a = randomvector(count, random);
          std::vector<float> w = randomvector(count, random);
          a[static_cast<std::size_t>(at)] = term.a;
          w[static_cast<std::size_t>(at)] = term.w;
          float chain = 0.0f;
          const std::uint32_t chainflags = flagsof([&] {
            long double sum = bits(start);
            for (std::size_t i = 0; i < a.size(); ++i) sum += static_cast<long double>(a[i]) * w[i];
            chain = static_cast<float>(sum);
          });
          std::vector<std::uint32_t> key;
          std::vector<std::uint32_t> kind;
          for (const float value : w) {
            key.push_back(kernels::nankey(std::bit_cast<std::uint32_t>(value)));
            kind.push_back(kernels::kindof(std::bit_cast<std::uint32_t>(value)));
          }
          kernels::NanSum result;
          const std::uint32_t flags =
              flagsof([&] { result = nansum(start, a.data(), key.data(), kind.data(), count); });
          const std::string what = nameof(choice) + ", " + term.what + " at " + std::to_string(at) +
                                   " of " + std::to_string(count);
          EXPECT_EQ(flags, 0u) << what;
          ASSERT_EQ(result.done, !term.leftout) << what;
          if (!result.done) continue;
          EXPECT_EQ(result.bits, std::bit_cast<std::uint32_t>(chain)) << what;
          EXPECT_EQ(result.invalid, (chainflags & floatingflags::invalid) != 0) << what;
        }
      }
    }
  }
}

// Vectors whose sums turn not-a-number early: quiet NaNs of several payloads
// and signs, infinities (zero times infinity after the sum is a NaN raises
// invalid), zeros, and now and then a subnormal or a signalling NaN.
std::vector<float> nanheavyvector(std::int32_t n, std::mt19937& random) {
  // Five of the nine patterns are quiet NaNs. At a planting rate of 0.3 about one element in six
  // becomes one, so a sum of twenty terms meets about three.
  const std::uint32_t values[] = {0x7FC00001u, 0xFFC00001u, 0x7FC00000u, 0xFFC00000u, 0x7FE00000u,
                                  0x7F800000u, 0xFF800000u, 0x00000000u, 0x80000000u};
  std::uniform_int_distribution<std::size_t> pick(0, std::size(values) - 1);
  std::bernoulli_distribution planted(0.3);
  // The subnormals and signalling NaNs come from this first pass at rate 0.01; the loop below then
  // overwrites some elements, so it has to run second.
  std::vector<float> v = randomvector(n, random, 0.01);
  for (float& element : v) {
    if (planted(random)) element = bits(values[pick(random)]);
  }
  return v;
}

// Works like sweepoutcome, with a null kernel set again meaning the reference. The work vector
// comes by value because the sweep overwrites it.
Outcome secondsweepoutcome(const Factors& f, std::vector<float> work, Kernel kernel) {
  const KernelSet* kernels = kernelset(kernel);
  Outcome outcome;
  outcome.flags = flagsof([&] {
    if (kernels) {
      secondsweepwith(*kernels, f.a, f.ipvt, work);
    } else {
      secondsweep(f.a, f.ipvt, work);
    }
  });
  outcome.bits = bitsof(work);
  return outcome;
}

TEST(SecondSweep, FastMatchesTheReference) {
  std::mt19937 random(28);
  for (const auto& [what, f] : testfactors()) {
    const std::int32_t n = f.a.order();
    std::vector<float> swept(static_cast<std::size_t>(n));
    // The vector that really precedes a second sweep is the first sweep's. Where that sweep
    // reports a matrix as not regular, its vector is unfinished and a random one takes its place
    // below.
    const bool regular = firstsweep(f.a, swept);
    // A braced list is evaluated from left to right, so the draws from the shared generator come
    // in a fixed order; as function arguments they could be taken in another one.
    const std::pair<std::string, std::vector<float>> vectors[] = {
        {"first sweep's", regular ? swept : randomvector(n, random)},
        {"specials", randomvector(n, random, 0.05)},
        {"NaN-heavy", nanheavyvector(n, random)}};
    for (const auto& [kind, work] : vectors) {
      const Outcome reference = secondsweepoutcome(f, work, Kernel::reference);
      for (const Kernel choice : fastkernels()) {
        EXPECT_SAMEOUTCOME(reference, secondsweepoutcome(f, work, choice),
                           what + ", " + kind + " vector, " + nameof(choice));
      }
    }
  }
}

// Chains made not-a-number by their first multiplier, then meeting zero
// times the last, infinite, work value only where nansum takes them: the
// invalid flag comes from there alone. And work values of distinct NaN
// payloads, interchanged on the way, whose winners depend on where each
// value went.
TEST(SecondSweep, NaNChainsFinishedOnTheBits) {
  std::mt19937 random(31);
  constexpr std::int32_t n = 60;
  Factors zeroinfinity{randommatrix(n, random), std::vector<std::int32_t>(n)};
  std::vector<float> work = randomvector(n, random);
  work[n - 1] = infinity;
  for (std::int32_t k = 1; k < n; ++k) {
    zeroinfinity.ipvt[static_cast<std::size_t>(k - 1)] = k;
    // Up to column 58 the first multiplier is a quiet NaN with the column number as payload, so
    // the chains can be told apart. In column 59 this place is also row n, and the next line's 1.0
    // stands there.
    zeroinfinity.a(k + 1, k) = bits(0x7FC00000u + static_cast<std::uint32_t>(k));
    // Columns 1 to 48 end in zero times the infinite work value, which raises invalid; the last
    // ones, 49 to 59, end in 1 times it, which does not. The flag can therefore come only from the
    // earlier columns' chains.
    zeroinfinity.a(n, k) = k <= n - 12 ? 0.0f : 1.0f;
  }
  Factors interchanged{randommatrix(n, random), std::vector<std::int32_t>(n)};
  std::vector<float> payloads(n);
  for (std::int32_t k = 1; k <= n; ++k) {
    // Pivots lie between k and n, as row interchanges in an elimination do, so a payload can be
    // moved several times on its way.
    std::uniform_int_distribution<std::int32_t> pivot(k, n);
    interchanged.ipvt[static_cast<std::size_t>(k - 1)] = pivot(random);
    // Multiplying by 977 modulo the prime 1021 keeps the payloads distinct but out of order: k = 1
    // gives 977 and k = 2 gives 933. Were they rising with k, the larger payload would always be
    // the later one and a misplaced value could go unnoticed.
    payloads[static_cast<std::size_t>(k - 1)] =
        bits((k % 2 ? 0x7FC00000u : 0xFFC00000u) + static_cast<std::uint32_t>(k * 977 % 1021));
  }
  // Pointers, so that the tuples do not copy the matrices; the factors and vectors outlive the
  // loop.
  for (const auto& [what, f, w] : {std::tuple{"zero times infinity", &zeroinfinity, &work},
                                   std::tuple{"interchanged payloads", &interchanged, &payloads}}) {
    const Outcome reference = secondsweepoutcome(*f, *w, Kernel::reference);
    for (const Kernel choice : fastkernels()) {
      EXPECT_SAMEOUTCOME(reference, secondsweepoutcome(*f, *w, choice),
                         std::string(what) + ", " + nameof(choice));
    }
  }
}

// --- The whole factorisation ------------------------------------------------------

// ludecompose on `threads` threads, or with a right-hand side ludecompose
// then solve, on the reference one after the other, on a fast kernel
// through ludecomposeandsolve: the factors, the solution and the estimate.
Outcome factorised(const Matrix& original, const std::vector<float>* rhs, Kernel kernel,
                   std::int32_t threads) {
  Matrix a = original;
  std::vector<float> b = rhs ? *rhs : std::vector<float>{};
  std::vector<std::int32_t> ipvt(static_cast<std::size_t>(a.order()));
  float cond = 0.0f;
  Context ctx;
  ctx.kernel = kernel;
  Outcome outcome;
  outcome.flags = flagsof([&] {
    if (!rhs) {
      ludecompose(a, ipvt, &cond, ctx, threads);
    } else if (kernel == Kernel::reference) {
      ludecompose(a, ipvt, &cond, ctx);
      solve(a, ipvt, b, Kernel::reference);
    } else {
      ludecomposeandsolve(a, ipvt, &cond, ctx, threads, b);
    }
  });
  outcome.bits = bitsof(a.data());
  if (rhs) {
    for (const std::uint32_t bit : bitsof(b)) outcome.bits.push_back(bit);
  }
  outcome.bits.push_back(std::bit_cast<std::uint32_t>(cond));
  return outcome;
}

TEST(LuDecompose, FastStepsGiveTheReferenceEstimateAndFlags) {
  for (const auto& [npts, nterms] :
       std::vector<std::pair<int, int>>{{10, 20}, {90, 180}, {100, 40}}) {
    const Matrix original = testing::cosineloadingmatrix(npts, nterms, true);
    const Outcome reference = factorised(original, nullptr, Kernel::reference, 1);
    for (const Kernel kernel : fastkernels()) {
      for (const std::int32_t threads : testing::threadcounts) {
        EXPECT_SAMEOUTCOME(reference, factorised(original, nullptr, kernel, threads),
                           std::to_string(npts) + " stations, " + nameof(kernel) + ", " +
                               std::to_string(threads) + " threads");
      }
    }
  }
}

// The estimate beside the solve: factors, estimate, solution and flags as
// the reference gives them one after the other.
TEST(LuDecomposeAndSolve, SideBySideGivesTheReferenceOneAfterTheOther) {
  std::mt19937 random(32);
  std::vector<std::pair<std::string, Matrix>> matrices;
  matrices.emplace_back("bordered", testing::cosineloadingmatrix(100, 200, true));
  matrices.emplace_back("specials", randommatrix(90, random, 0.02));
  Matrix singular = randommatrix(50, random);
  for (std::int32_t i = 1; i <= 50; ++i) singular(i, 7) = 0.0f;
  matrices.emplace_back("zero column", std::move(singular));
  for (const auto& [what, original] : matrices) {
    const std::vector<float> rhs = randomvector(original.order(), random, 0.01);
    const Outcome reference = factorised(original, &rhs, Kernel::reference, 1);
    for (const Kernel kernel : fastkernels()) {
      for (const std::int32_t threads : {1, 2, 5}) {
        EXPECT_SAMEOUTCOME(
            reference, factorised(original, &rhs, kernel, threads),
            what + ", " + nameof(kernel) + ", " + std::to_string(threads) + " threads");
      }
    }
  }
}

// --- The denormal flag ------------------------------------------------------------
//
// The estimate and the solve raise it exactly when one of their operations
// takes a subnormal: a term of a sum, a value divided or a divisor, a right-
// hand side value, a multiplier or a multiple of an update made (none for
// an empty column). Each case says, worked out by hand, whether the
// elimination alone and the whole of ludecompose and solve meet one; every
// kernel and thread count must give the reference's bits and flags.

constexpr float tiny = 1.0e-40f;  // subnormal

struct DenormalSystem {
  std::string what;
  Matrix a;
  std::vector<float> b;
  bool elimination;  // the elimination alone takes a subnormal
  bool whole;        // the elimination, the estimate or the solve does
};

void expectdenormalflag(const DenormalSystem& c) {
  Matrix eliminated = c.a;
  std::vector<std::int32_t> ipvt(static_cast<std::size_t>(c.a.order()));
  const std::uint32_t elimination = flagsof([&] { eliminate(eliminated, ipvt); });
  EXPECT_EQ((elimination & floatingflags::denormal) != 0, c.elimination)
      << c.what << ", the reference elimination";
  const Outcome reference = factorised(c.a, &c.b, Kernel::reference, 1);
  EXPECT_EQ((reference.flags & floatingflags::denormal) != 0, c.whole)
      << c.what << ", the reference";
  for (const Kernel kernel : fastkernels()) {
    for (const std::int32_t threads : testing::threadcounts) {
      EXPECT_SAMEOUTCOME(
          reference, factorised(c.a, &c.b, kernel, threads),
          c.what + ", " + nameof(kernel) + ", " + std::to_string(threads) + " threads");
    }
  }
}

TEST(DenormalFlagOfTheEstimateAndSolve, SmallSystemsRaiseItExactlyWhereAnOperationTakesASubnormal) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const DenormalSystem cases[] = {
      {"a right-hand side value", matrixfromrows({{2, 1}, {1, 3}}), {tiny, 1}, false, true},
      // Step 1 has s = 0: only the estimate's sweep and the solve divide by it.
      {"a last diagonal that only the estimate and the solve divide by",
       matrixfromrows({{2, 0}, {0, tiny}}),
       {1, 1},
       false,
       true},
      // 2^-125 / 4 = 2^-127 exactly, and no column above takes it.
      {"a quotient made subnormal and left alone",
       matrixfromrows({{4}}),
       {0x1p-125f},
       false,
       false},
      {"a quotient made subnormal, then the multiple of the column above",
       matrixfromrows({{1, 1}, {0, 4}}),
       {1, 0x1p-125f},
       false,
       true},
      // A zero pivot: no estimate, and the division by zero raises alone.
      {"a subnormal right-hand side over a zero pivot", matrixfromrows({{0}}), {tiny}, false, false},
      {"a subnormal right-hand side value beside a quiet NaN multiple",
       matrixfromrows({{1, 0}, {1, 1}}),
       {nan, tiny},
       false,
       true},
  };
  for (const DenormalSystem& c : cases) expectdenormalflag(c);
}

// Order 100: the solve's tiles of 8 steps and groups of 8 rows, the sweeps'
// blocks of 4 columns.
TEST(DenormalFlagOfTheEstimateAndSolve, LargerSystemsAtTheEdgesOfTiles) {
  std::mt19937 random(33);
  constexpr std::int32_t n = 100;
  for (const std::int32_t at : {0, 7, 8, 9, 63, 64, n - 1}) {
    std::vector<float> b = randomvector(n, random);
    b[static_cast<std::size_t>(at)] = tiny;
    expectdenormalflag({"a right-hand side value at " + std::to_string(at), randommatrix(n, random),
                        std::move(b), false, true});
  }
  // The last column zero above its diagonal, the last row too small ever to
  // give a pivot: no step takes the last diagonal, the estimate and the
  // solve divide by it.
  Matrix a = randommatrix(n, random);
  for (std::int32_t j = 1; j < n; ++j) a(n, j) *= 1.0e-6f;
  for (std::int32_t i = 1; i < n; ++i) a(i, n) = 0.0f;
  a(n, n) = tiny;
  expectdenormalflag({"the last diagonal", std::move(a), randomvector(n, random), false, true});
}

}  // namespace
}  // namespace vortlindrag::detail
