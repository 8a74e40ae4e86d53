// The fast elimination against the reference, bit for bit: factors, pivots,
// condition estimate and floating-point flags.
#include "analysis/fast/lufast.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "analysis/fast/kernels/floatbits.hpp"
#include "analysis/fast/kernels/tilekernel.hpp"
#include "analysis/lu.hpp"
#include "base/floatingflags.hpp"
#include "bitexact.hpp"
#include "bordered.hpp"
#include "matrixrows.hpp"

namespace vortlindrag::detail {
namespace {

using testing::bitsof;
using testing::copyof;
using testing::fastkernels;
using testing::kernelsof;
using testing::matrixfromrows;
using testing::nameof;

// --- Flags: the x87 status word and MXCSR together, as the program's stop reads them.
// Every flag the floating-point note names is compared; inexact is not.

using floatingflags::denormal;
using floatingflags::dividebyzero;
using floatingflags::invalid;
using floatingflags::overflow;
using floatingflags::underflow;
constexpr unsigned compared = invalid | denormal | dividebyzero | overflow | underflow;

void clearflags() { floatingflags::clear(); }
unsigned raisedflags() { return floatingflags::raised() & compared; }

std::string flagnames(unsigned flags) {
  std::string names;
  if (flags & invalid) names += " invalid";
  if (flags & denormal) names += " denormal";
  if (flags & dividebyzero) names += " divide-by-zero";
  if (flags & overflow) names += " overflow";
  if (flags & underflow) names += " underflow";
  return names.empty() ? " none" : names;
}

struct Outcome {
  std::vector<std::uint32_t> bits;
  std::vector<std::int32_t> ipvt;
  unsigned flags = 0;
};

Outcome referenceelimination(const Matrix& original) {
  Matrix a = copyof(original);
  Outcome outcome;
  outcome.ipvt.resize(static_cast<std::size_t>(a.order()));
  clearflags();
  eliminate(a, outcome.ipvt);
  outcome.flags = raisedflags();
  outcome.bits = bitsof(a);
  return outcome;
}

struct Way {
  Kernel kernel;
  std::int32_t threads;
};

Outcome fastelimination(const Matrix& original, const Way& way) {
  Matrix a = copyof(original);
  Outcome outcome;
  outcome.ipvt.resize(static_cast<std::size_t>(a.order()));
  clearflags();
  eliminatefast(a, outcome.ipvt, kernelsof(way.kernel), way.threads);
  outcome.flags = raisedflags();
  outcome.bits = bitsof(a);
  return outcome;
}

// The first element where two factorisations differ, as "(row, column)".
std::string firstdifference(const std::vector<std::uint32_t>& a,
                            const std::vector<std::uint32_t>& b, std::int32_t n) {
  for (std::size_t e = 0; e < a.size(); ++e) {
    if (a[e] != b[e]) {
      const auto i = static_cast<std::int32_t>(e % static_cast<std::size_t>(n)) + 1;
      const auto j = static_cast<std::int32_t>(e / static_cast<std::size_t>(n)) + 1;
      return "(" + std::to_string(i) + ", " + std::to_string(j) + "): reference " +
             std::to_string(std::bit_cast<float>(a[e])) + ", fast " +
             std::to_string(std::bit_cast<float>(b[e]));
    }
  }
  return "none";
}

std::vector<Way> everyway() {
  std::vector<Way> ways;
  for (const Kernel kernel : fastkernels()) {
    for (const std::int32_t threads : testing::threadcounts) ways.push_back({kernel, threads});
  }
  return ways;
}

void expectidentical(const Matrix& original, const std::string& what) {
  const Outcome reference = referenceelimination(original);
  for (const Way& way : everyway()) {
    const Outcome fast = fastelimination(original, way);
    const std::string how =
        what + ", " + nameof(way.kernel) + ", " + std::to_string(way.threads) + " threads";
    ASSERT_EQ(reference.ipvt, fast.ipvt) << how;
    ASSERT_TRUE(reference.bits == fast.bits)
        << how << ", first difference at "
        << firstdifference(reference.bits, fast.bits, original.order());
    EXPECT_EQ(flagnames(reference.flags), flagnames(fast.flags)) << how;
  }
}

// --- Matrices ----------------------------------------------------------------------

Matrix randommatrix(std::int32_t n, std::mt19937& random) {
  std::uniform_real_distribution<float> value(-1.0f, 1.0f);
  Matrix a;
  a.create(n);
  for (float& element : a.data()) element = value(random);
  return a;
}

// Specials planted in a random matrix: quiet NaNs with payloads,
// infinities, zeros of both signs, subnormals, huge and tiny normal values.
float special(std::mt19937& random) {
  constexpr float specials[] = {std::bit_cast<float>(0x7FC12345u),
                                std::bit_cast<float>(0xFFC00001u),
                                std::bit_cast<float>(0x7FC00000u),
                                std::numeric_limits<float>::infinity(),
                                -std::numeric_limits<float>::infinity(),
                                0.0f,
                                -0.0f,
                                0.0f,
                                -0.0f,
                                0.0f,
                                std::numeric_limits<float>::denorm_min(),
                                -3.0e-39f,
                                1.0e-40f,
                                3.0e38f,
                                -2.5e38f,
                                1.0e-30f,
                                2.0e-38f,
                                1.0e30f};
  std::uniform_int_distribution<std::size_t> pick(0, std::size(specials) - 1);
  return specials[pick(random)];
}

Matrix seededmatrix(std::int32_t n, double rate, std::mt19937& random) {
  Matrix a = randommatrix(n, random);
  std::bernoulli_distribution plant(rate);
  for (float& element : a.data()) {
    if (plant(random)) element = special(random);
  }
  return a;
}

// --- Random matrices of every small order, odd orders, a few hundred ----------------

TEST(FastElimination, RandomMatricesOfOrdersOneToSeventy) {
  std::mt19937 random(1);
  for (std::int32_t n = 1; n <= 70; ++n)
    expectidentical(randommatrix(n, random), "order " + std::to_string(n));
}

TEST(FastElimination, RandomMatricesOfLargerOrders) {
  std::mt19937 random(2);
  for (const std::int32_t n : {71, 97, 127, 129, 191, 255, 256, 257, 301, 333}) {
    expectidentical(randommatrix(n, random), "order " + std::to_string(n));
  }
}

TEST(FastElimination, MatricesSeededWithSpecialValues) {
  std::mt19937 random(3);
  for (const std::int32_t n : {2, 3, 9, 33, 64, 65, 100, 150, 270}) {
    for (const double rate : {0.001, 0.01, 0.2}) {
      expectidentical(seededmatrix(n, rate, random),
                      "order " + std::to_string(n) + " rate " + std::to_string(rate));
    }
  }
}

TEST(FastElimination, SignallingNaNsInTheInput) {
  std::mt19937 random(11);
  for (const std::int32_t n : {3, 70, 140}) {
    Matrix a = seededmatrix(n, 0.01, random);
    a(n / 2, 2) = std::bit_cast<float>(0x7F812345u);
    a(1, n) = std::bit_cast<float>(0xFF800001u);
    expectidentical(a, "signalling NaNs, order " + std::to_string(n));
  }
}

// A fifth of the entries exactly zero: many steps with s = 0 skipped.
TEST(FastElimination, RandomMatricesWithManyZeros) {
  std::mt19937 generator(2024);
  std::uniform_real_distribution<float> entry(-3.0f, 3.0f);
  std::bernoulli_distribution zero(0.2);
  for (const std::int32_t n : {1, 2, 3, 7, 33, 64}) {
    Matrix a;
    a.create(n);
    for (float& element : a.data()) element = zero(generator) ? 0.0f : entry(generator);
    expectidentical(a, "order " + std::to_string(n));
  }
}

TEST(FastElimination, ZeroColumnsAndZeroPivots) {
  std::mt19937 random(4);
  for (const std::int32_t n : {5, 70, 140, 260}) {
    Matrix a = randommatrix(n, random);
    for (const std::int32_t j : {1, 2, n / 2, n - 1}) {
      for (std::int32_t i = 1; i <= n; ++i) a(i, j) = 0.0f;
    }
    expectidentical(a, "zero columns, order " + std::to_string(n));
  }
}

TEST(FastElimination, RepeatedRowsGiveExactlyZeroPivots) {
  std::mt19937 random(5);
  for (const std::int32_t n : {8, 66, 200, 280}) {
    Matrix a = randommatrix(n, random);
    for (std::int32_t j = 1; j <= n; ++j) {
      a(n, j) = a(1, j);
      a(n - 1, j) = a(2, j);
      a(n / 2, j) = a(2, j);
    }
    expectidentical(a, "repeated rows, order " + std::to_string(n));
  }
}

TEST(FastElimination, ColumnsWithManyExactZerosInThePivotRow) {
  // Small integers: many s exactly zero and many exact cancellations to +-0.
  std::mt19937 random(6);
  std::uniform_int_distribution<int> small(-2, 2);
  for (const std::int32_t n : {30, 90, 265}) {
    Matrix a;
    a.create(n);
    for (float& element : a.data()) element = static_cast<float>(small(random));
    for (std::int32_t i = 1; i <= n; i += 3) a(i, i) = -0.0f;
    expectidentical(a, "small integers, order " + std::to_string(n));
  }
}

TEST(FastElimination, ValuesNearTheEdgesOfTheFloatRange) {
  std::mt19937 random(7);
  for (const float scale : {1.0e-36f, 1.0e-20f, 1.0e18f, 1.0e35f, 3.0e37f}) {
    Matrix a = randommatrix(150, random);
    for (float& element : a.data()) element *= scale;
    expectidentical(a, "scale " + std::to_string(scale));
  }
}

// --- Bordered matrices of the fit -----------------------------------------------------

TEST(FastElimination, BorderedMatricesOfSymmetricLoadings) {
  for (const auto& [npts, nterms] : std::vector<std::pair<int, int>>{
           {1, 2}, {10, 20}, {33, 66}, {100, 200}, {40, 20}, {21, 80}}) {
    expectidentical(
        testing::cosineloadingmatrix(npts, nterms, true),
        "symmetric " + std::to_string(npts) + " stations " + std::to_string(nterms) + " terms");
  }
}

TEST(FastElimination, BorderedMatricesOfAsymmetricLoadings) {
  for (const auto& [npts, nterms] :
       std::vector<std::pair<int, int>>{{7, 14}, {50, 100}, {90, 180}, {60, 30}, {25, 90}}) {
    expectidentical(
        testing::cosineloadingmatrix(npts, nterms, false),
        "asymmetric " + std::to_string(npts) + " stations " + std::to_string(nterms) + " terms");
  }
}

// Rows whose multipliers are all zero (the untouched upper rows of a bordered
// matrix) leave the tiles; values there that an update by +-0 does change
// (-0, NaN, infinities, subnormals) must still be updated.
TEST(FastElimination, RowsWithZeroMultipliersHoldingSpecialValues) {
  std::mt19937 random(12);
  for (const auto& [npts, nterms] : std::vector<std::pair<int, int>>{{60, 120}, {100, 200}}) {
    Matrix a = testing::cosineloadingmatrix(npts, nterms, true);
    std::uniform_int_distribution<std::int32_t> row(1, npts);
    std::uniform_int_distribution<std::int32_t> column(npts + 1, npts + nterms);
    for (int planted = 0; planted < 40; ++planted) a(row(random), column(random)) = special(random);
    // -0 + (+0) is +0: a product of +0 (a multiplier of -0 under a zero
    // entry, times a negative s) turns these into +0.
    for (std::int32_t i = 1; i <= npts; ++i) {
      for (std::int32_t j = npts + 1 + i % 5; j <= npts + nterms; j += 5) a(i, j) = -0.0f;
    }
    expectidentical(a, "bordered with specials, " + std::to_string(npts) + " stations");
  }
}

TEST(FastElimination, RowsWithZeroMultipliersHoldingNegativeZeros) {
  std::mt19937 random(13);
  for (const std::int32_t n : {150, 300}) {
    Matrix a = randommatrix(n, random);
    // Rows 70..130 have zeros under the first panel's pivots, so all their
    // multipliers there are +-0; their -0 entries turn +0 wherever a
    // product is +0.
    for (std::int32_t i = 70; i <= 130; ++i) {
      for (std::int32_t j = 1; j <= 64; ++j) a(i, j) = (i + j) % 2 ? 0.0f : -0.0f;
      for (std::int32_t j = 65; j <= n; j += 3) a(i, j) = -0.0f;
    }
    expectidentical(a, "negative zeros in idle rows, order " + std::to_string(n));
  }
}

// More panels than the ring has buffers on one thread (6) and on several
// (12): a buffer is factorised into again only when every pass is done with
// its last panel.
TEST(FastElimination, MorePanelsThanBuffers) {
  std::mt19937 random(16);
  expectidentical(randommatrix(13 * 64 + 5, random), "order 837");
  expectidentical(testing::cosineloadingmatrix(300, 600, true), "symmetric 300 stations");
}

// On several threads a panel starts once its first group of columns has the
// panel before, and a pass that lags behind may be the one that frees the
// panel's buffer while holding columns of the panel's own later groups: the
// panel waits for its groups' passes only after the pass is let go. An
// asymmetric loading's system of order 900 (15 panels, more than the
// twelve buffers), eliminated again and again on a few and on more
// threads, every one of them starting a panel with its first group (the
// library does from pipelinedthreads), where which pass lags changes from
// run to run: with the panel factorised inside the pass that opened it,
// this hung in four runs of four.
TEST(FastElimination, ManyPanelsOnManyThreadsAgainAndAgain) {
  const Matrix a = testing::cosineloadingmatrix(300, 600, false);
  const Outcome reference = referenceelimination(a);
  for (int round = 0; round < 24; ++round) {
    for (const std::int32_t threads : {2, 3, 4, 8}) {
      Matrix b = copyof(a);
      Outcome fast;
      fast.ipvt.resize(static_cast<std::size_t>(b.order()));
      clearflags();
      eliminatefast(b, fast.ipvt, kernelsof(Kernel::automatic), threads, 2);
      fast.flags = raisedflags();
      fast.bits = bitsof(b);
      const std::string how =
          "round " + std::to_string(round) + ", " + std::to_string(threads) + " threads";
      ASSERT_EQ(reference.ipvt, fast.ipvt) << how;
      ASSERT_TRUE(reference.bits == fast.bits)
          << how << ", first difference at "
          << firstdifference(reference.bits, fast.bits, a.order());
      EXPECT_EQ(flagnames(reference.flags), flagnames(fast.flags)) << how;
    }
  }
}

// A column's last rows below a panel, more than a block and fewer than the
// set's tallest tile, go to the kernel as one tile padded with zeros: below
// the first panel (order 64 + rows) 9, 10, 15, 16, 17, 31, 32, 33, 40 and 63
// rows, either side of a block, a 32-row and a 64-row tile, and a few
// orders with more panels; dense (no rows with only zero multipliers), with
// special values among the last rows that make the padded tile decline or
// stay.
TEST(FastElimination, LastRowsFewerThanATileWithSpecialValues) {
  std::mt19937 random(15);
  for (const std::int32_t n : {73, 74, 79, 80, 81, 95, 96, 97, 104, 127, 150, 159, 230}) {
    Matrix a = randommatrix(n, random);
    std::bernoulli_distribution plant(0.02);
    for (std::int32_t j = 1; j <= n; ++j) {
      for (std::int32_t i = std::max(1, n - 30); i <= n; ++i) {
        if (plant(random)) a(i, j) = special(random);
      }
    }
    expectidentical(a, "order " + std::to_string(n) + ", specials in the last rows");
  }
}

TEST(FastElimination, BorderedMatrixWithAStationAtTheTip) {
  std::vector<float> y = testing::cosinestations(40, 10.0f, true);
  y[0] = 5.0f;  // every sine vanishes: an exactly singular system
  expectidentical(testing::borderedmatrix(y, 10.0f, 80, true), "station at the tip");
  y[1] = 6.0f;  // beyond the tip: NaN angles
  expectidentical(testing::borderedmatrix(y, 10.0f, 80, true), "station beyond the tip");
}

// --- The denormal flag ----------------------------------------------------------------
//
// The elimination raises it exactly when one of its operations takes a
// subnormal: an element or multiplier of an update it makes, the pivot-row
// value s of one, a pivot it inverts, an element it scales into a
// multiplier. None is made for s = 0 nor in a step whose pivot is zero, and
// a quiet NaN in the same operation does not hide the subnormal. Each case
// says, worked out by hand, whether the elimination meets one; the fast
// elimination must agree on every kernel and thread count.

constexpr float tiny = 1.0e-40f;  // subnormal
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

struct DenormalCase {
  const char* what;
  Matrix a;
  bool denormal;
};

void expectdenormalflag(const DenormalCase& c) {
  const Outcome reference = referenceelimination(c.a);
  EXPECT_EQ((reference.flags & denormal) != 0, c.denormal) << c.what << ", the reference";
  expectidentical(c.a, c.what);
}

// Order 3, the pivot of step 1 in row 1 unless said otherwise.
TEST(DenormalFlagOfTheElimination, SmallSystemsRaiseItExactlyWhereAnOperationTakesASubnormal) {
  const DenormalCase cases[] = {
      {"no subnormal", matrixfromrows({{4, 1, 2}, {1, 3, 1}, {2, 1, 5}}), false},
      {"below the pivot, scaled into a multiplier",
       matrixfromrows({{4, 1, 2}, {tiny, 3, 1}, {2, 1, 5}}), true},
      {"the pivot itself", matrixfromrows({{tiny, 1, 2}, {0, 3, 1}, {0, 1, 5}}), true},
      {"the pivot-row value of an update", matrixfromrows({{4, tiny, 2}, {1, 3, 1}, {2, 1, 5}}),
       true},
      {"an element an update takes", matrixfromrows({{4, 1, 2}, {1, 3, tiny}, {2, 1, 5}}), true},
      // Column 3 is zero above its diagonal: no step updates it.
      {"the last diagonal under zero pivot-row values",
       matrixfromrows({{4, 1, 0}, {1, 3, 0}, {2, 1, tiny}}), false},
      // Column 1 is zero: step 1 is skipped and row 1 is never met again.
      {"the pivot row of a step with a zero pivot",
       matrixfromrows({{0, tiny, 1}, {0, 3, 1}, {0, 1, 5}}), false},
      // -1e-10 / 1e30: a multiplier of -1e-40 (underflow), then taken by s = 1.
      {"a multiplier made subnormal, then taken",
       matrixfromrows({{1e30f, 1, 1}, {1e-10f, 3, 1}, {2, 1, 5}}), true},
      {"a multiplier made subnormal beside a zero pivot row",
       matrixfromrows({{1e30f, 0, 0}, {1e-10f, 3, 1}, {2, 1, 5}}), false},
      // Step 1 (multipliers 0.5 and 0) leaves 2^-126 - 2^-127 = 2^-127 over a
      // zero: the pivot of step 2.
      {"made by an update, then the next pivot",
       matrixfromrows({{-1, -0x1p-126f, 1}, {0.5f, 0x1p-126f, 1}, {0, 0, 1}}), true},
      // The same at the last diagonal; step 2's pivot row holds +0 there.
      {"made by an update at the last diagonal, never taken",
       matrixfromrows({{-1, 1, -0x1p-126f}, {0, 3, 0}, {0.5f, 1, 0x1p-126f}}), false},
      // A NaN never wins the pivot search: the pivot is the NaN of row 1.
      {"a quiet NaN pivot over a subnormal", matrixfromrows({{nan, 1, 2}, {tiny, 3, 1}, {1, 1, 5}}),
       true},
      {"a quiet NaN pivot-row value over a subnormal element",
       matrixfromrows({{4, nan, 2}, {1, tiny, 1}, {2, 1, 5}}), true},
      {"a subnormal pivot-row value times a quiet NaN multiplier",
       matrixfromrows({{4, tiny, 2}, {nan, 3, 1}, {2, 1, 5}}), true},
  };
  for (const DenormalCase& c : cases) expectdenormalflag(c);
}

// Order 150: panels of 64 steps, blocks of 8 and tiles of 32 rows. The
// first 64 columns are zero below row 64, so that rows 65 on have only zero
// multipliers in the first panel; with `coupled` false the rows 1..64 of
// the later columns are zero too, and the later rows and columns are first
// met by the second panel.
constexpr std::int32_t structuredorder = 150;
constexpr std::int32_t firstpanel = 64;

Matrix structuredmatrix(bool coupled, std::mt19937& random) {
  Matrix a = randommatrix(structuredorder, random);
  for (std::int32_t j = 1; j <= structuredorder; ++j) {
    for (std::int32_t i = 1; i <= structuredorder; ++i) {
      const bool lowerleft = i > firstpanel && j <= firstpanel;
      const bool upperright = i <= firstpanel && j > firstpanel;
      if (lowerleft || (upperright && !coupled)) a(i, j) = 0.0f;
    }
  }
  return a;
}

Matrix with(Matrix a, std::initializer_list<std::pair<std::int32_t, std::int32_t>> places,
            float value) {
  for (const auto& [i, j] : places) a(i, j) = value;
  return a;
}

std::string at(std::int32_t i, std::int32_t j) {
  return " at (" + std::to_string(i) + ", " + std::to_string(j) + ")";
}

TEST(DenormalFlagOfTheElimination, LargerSystemsAtTheEdgesOfBlocksTilesAndPanels) {
  std::mt19937 random(14);
  constexpr std::int32_t n = structuredorder;
  std::vector<std::pair<std::string, std::pair<Matrix, bool>>> cases;
  // Every element of a dense random matrix is taken by step 1.
  for (const auto& [i, j] : std::vector<std::pair<std::int32_t, std::int32_t>>{{8, 1},
                                                                               {9, 1},
                                                                               {33, 1},
                                                                               {1, 9},
                                                                               {1, 65},
                                                                               {8, 20},
                                                                               {9, 20},
                                                                               {32, 40},
                                                                               {33, 40},
                                                                               {64, 64},
                                                                               {65, 64},
                                                                               {64, 65},
                                                                               {65, 65},
                                                                               {97, 130},
                                                                               {n, n}}) {
    cases.push_back({"dense" + at(i, j), {with(randommatrix(n, random), {{i, j}}, tiny), true}});
  }
  // Met first by the second panel.
  for (const auto& [i, j] : std::vector<std::pair<std::int32_t, std::int32_t>>{{65, 65},
                                                                               {72, 100},
                                                                               {73, 100},
                                                                               {96, 100},
                                                                               {97, 100},
                                                                               {128, 100},
                                                                               {129, 100},
                                                                               {n, 100},
                                                                               {100, 128},
                                                                               {100, 129},
                                                                               {65, 129},
                                                                               {n, n}}) {
    cases.push_back(
        {"second panel" + at(i, j), {with(structuredmatrix(false, random), {{i, j}}, tiny), true}});
  }
  // The last diagonal, its column zero from row 65 down to it and its row
  // too small ever to give a pivot: only the first panel's updates by zero
  // multipliers take it, where its column has pivot-row values.
  for (const bool coupled : {true, false}) {
    Matrix a = structuredmatrix(coupled, random);
    for (std::int32_t j = firstpanel + 1; j < n; ++j) a(n, j) *= 1.0e-3f;
    for (std::int32_t i = firstpanel + 1; i < n; ++i) a(i, n) = 0.0f;
    a(n, n) = tiny;
    cases.push_back(
        {std::string("the last diagonal, its first-panel rows ") + (coupled ? "nonzero" : "zero"),
         {std::move(a), coupled}});
  }
  // Step 1's pivot 1e30 makes the multipliers of 1e-10 subnormal, in rows
  // at block and tile edges: taken where the pivot row has values, not
  // where it is zero.
  for (const bool pivotrow : {true, false}) {
    Matrix a = randommatrix(n, random);
    a(1, 1) = 1.0e30f;
    for (const std::int32_t i : {8, 9, 33, 65, n}) a(i, 1) = -1.0e-10f;
    if (!pivotrow) {
      for (std::int32_t j = 2; j <= n; ++j) a(1, j) = 0.0f;
    }
    cases.push_back(
        {std::string("subnormal multipliers, pivot row ") + (pivotrow ? "nonzero" : "zero"),
         {std::move(a), pivotrow}});
  }
  for (auto& [what, c] : cases) expectdenormalflag({what.c_str(), std::move(c.first), c.second});
}

// --- Halfway cases built on purpose --------------------------------------------------
//
// Step 1 has pivot -1, so its multipliers are the entries below it unchanged,
// and every element (i, j) of the trailing matrix receives x + m(i) s(j).
// With m, s = 2^-12 (1 -+ 2^-18) the product is 2^-24 (1 - 2^-36): x + m s
// lies just below the midpoint above x = 1 + k 2^-23, close enough that the
// sum rounded to double is the midpoint itself. With m = s = 2^-12 it is the
// midpoint exactly. Either way a double update rounded to float without the
// midpoint test would round the wrong way.
Matrix halfwaymatrix(std::int32_t n, std::mt19937& random) {
  const float a = std::ldexp(1.0f - std::ldexp(1.0f, -18), -12);
  const float b = std::ldexp(1.0f + std::ldexp(1.0f, -18), -12);
  const float c = std::ldexp(1.0f, -12);
  const float multipliers[] = {a, b, c, -a, -b, -c};
  const float pivotrow[] = {a, b, c, -a, -b, -c};
  std::uniform_int_distribution<int> pick(0, 5);
  std::uniform_int_distribution<int> k(0, 7);
  std::uniform_int_distribution<int> binade(-20, 20);
  Matrix m = randommatrix(n, random);
  m(1, 1) = -1.0f;
  std::vector<float> mult(static_cast<std::size_t>(n + 1));
  for (std::int32_t i = 2; i <= n; ++i)
    m(i, 1) = mult[static_cast<std::size_t>(i)] = multipliers[pick(random)];
  for (std::int32_t j = 2; j <= n; ++j) {
    const int e = binade(random);
    const float s = std::ldexp(pivotrow[pick(random)], e);
    m(1, j) = s;
    for (std::int32_t i = 2; i <= n; ++i) {
      const float x = std::ldexp(1.0f + static_cast<float>(k(random)) * std::ldexp(1.0f, -23), e);
      m(i, j) = (i + j) % 3 == 0 ? -x : x;
    }
  }
  return m;
}

TEST(FastElimination, UpdatesAtAndAroundMidpoints) {
  std::mt19937 random(8);
  for (const std::int32_t n : {20, 70, 150, 270}) {
    expectidentical(halfwaymatrix(n, random), "halfway cases, order " + std::to_string(n));
  }
}

// --- The edges of the 64-row tile -----------------------------------------------------
//
// Step 1 has pivot -1 and pivot-row values 2^-12 in every later column. A
// planted row has the multiplier 2^-12 and the value 1 in every column after
// the first panel, so step 1 leaves 1 + 2^-24 there: a midpoint, which the
// reference rounds to even (1) and a kernel must redo. Its entries in columns
// 2..64 are small, so that it never becomes a pivot and stays where it was
// planted. The same rows hold a subnormal or a quiet NaN in one column, which
// makes the kernels decline the tile that holds it.
//
// Order 200: the first panel's own rows are 1..64; its trailing rows, 65..200,
// go as the 64-row tiles 65..128 and 129..192 and the block 193..200 (the
// 32-row tiles of the AVX2 set end at 96, 128, 160, 192), and the second
// panel's trailing rows start at 129.
constexpr std::int32_t tallorder = 200;
constexpr std::int32_t tileedgerows[] = {63, 64,  65,  66,  72,  73,  96,
                                         97, 127, 128, 129, 192, 193, 200};

void plantmidpoints(Matrix& a, std::span<const std::int32_t> rows) {
  const std::int32_t n = a.order();
  const float quarter = std::ldexp(1.0f, -12);
  a(1, 1) = -1.0f;
  for (std::int32_t j = 2; j <= n; ++j) a(1, j) = quarter;
  for (const std::int32_t i : rows) {
    a(i, 1) = quarter;
    for (std::int32_t j = 2; j <= firstpanel; ++j) a(i, j) *= 0.0625f;
    for (std::int32_t j = firstpanel + 1; j <= n; ++j) a(i, j) = 1.0f;
  }
}

TEST(FastElimination, HalfwayCasesSubnormalsAndNaNsAtTheEdgesOfTallTiles) {
  std::mt19937 random(15);
  for (const std::int32_t row : tileedgerows) {
    const std::int32_t rows[] = {row};
    Matrix halfway = randommatrix(tallorder, random);
    plantmidpoints(halfway, rows);
    expectidentical(halfway, "a midpoint in row " + std::to_string(row));
    // The rows just inside and outside a tile's edge, and the last row.
    if (row % 32 > 1 && row != tallorder) continue;
    for (const float value : {tiny, nan}) {
      Matrix declined = halfway;
      declined(row, 100) = value;
      declined(row, tallorder) = -value;
      expectidentical(declined, std::string("a midpoint and ") +
                                    (value == tiny ? "a subnormal" : "a NaN") + " in row " +
                                    std::to_string(row));
    }
  }
  Matrix every = randommatrix(tallorder, random);
  plantmidpoints(every, tileedgerows);
  expectidentical(every, "midpoints in every edge row");
}

// The live rows of a panel gathered into tiles: rows 65 on have zero
// multipliers in the first panel except `live` of them (every other row, or
// consecutive ones), which take step 1 alone; midpoints are planted in the
// gathered rows at the edges of the 64-row tiles (and of the 32-row ones), a
// subnormal in one of them, negative zeros in the idle rows. 63, 64 and 65
// live rows fill a tile less one,
// exactly and plus one; 88 spread rows end with a group of 24 (a 32-row tile
// padded), 100 consecutive ones with a group of 36 (a 64-row tile padded).
TEST(FastElimination, GatheredRowsAtTheEdgesOfTallTiles) {
  constexpr std::int32_t n = 240;
  std::mt19937 random(16);
  std::uniform_real_distribution<float> multiplier(0.25f, 0.5f);
  const struct {
    std::int32_t live;
    bool consecutive;
  } cases[] = {{63, false}, {64, false}, {64, true}, {65, false}, {88, false}, {100, true}};
  for (const auto& [live, consecutive] : cases) {
    Matrix a = randommatrix(n, random);
    std::vector<std::int32_t> liverows;
    for (std::int32_t k = 0; k < live; ++k)
      liverows.push_back(firstpanel + 1 + (consecutive ? k : 2 * k + 1));
    for (std::int32_t i = firstpanel + 1; i <= n; ++i) {
      for (std::int32_t j = 1; j <= firstpanel; ++j) a(i, j) = 0.0f;
    }
    std::vector<std::int32_t> planted;
    for (const std::int32_t k : {0, 31, 32, 62, 63, 64, live - 1}) {
      if (k < live) planted.push_back(liverows[static_cast<std::size_t>(k)]);
    }
    for (const std::int32_t i : liverows) a(i, 1) = multiplier(random);
    // Negative zeros in the idle rows, which an update by +-0 may turn +0: a
    // tile of gathered rows must not reach into them.
    for (std::int32_t i = firstpanel + 1; i <= n; ++i) {
      if (std::find(liverows.begin(), liverows.end(), i) != liverows.end()) continue;
      for (std::int32_t j = firstpanel + 1 + i % 3; j <= n; j += 3) a(i, j) = -0.0f;
    }
    plantmidpoints(a, planted);
    const std::string what =
        std::to_string(live) + (consecutive ? " consecutive" : " spread") + " live rows";
    expectidentical(a, what);
    a(planted.back(), n - 1) = tiny;
    expectidentical(a, what + ", a subnormal in the last");
  }
}

// The kernels on single tiles: a halfway step makes them decline; steps just
// off the midpoint give the reference result.
class TileKernel : public ::testing::TestWithParam<Kernel> {
protected:
  void SetUp() override {
    const std::vector<Kernel> available = fastkernels();
    if (std::find(available.begin(), available.end(), GetParam()) == available.end()) GTEST_SKIP();
  }
  const kernels::TileKernels& tilekernels() const { return kernelsof(GetParam()).elimination; }
  // The rectangular tile of 8, 32 or 64 rows.
  kernels::TileUpdate tileupdate(std::int32_t rows) const {
    if (rows == kernels::tallrows) return tilekernels().rows64;
    return rows == kernels::widerows ? tilekernels().rows32 : tilekernels().rows8;
  }
};

// Rows whose double sum lands exactly on a midpoint: exactly (ties to even,
// not the away-from-zero of the bit rounding), just below it (the double
// rounds onto it, the extended sum does not), and an odd neighbour where the
// two rules agree. Each is followed by a plain second step, in 8 and 32 rows.
TEST_P(TileKernel, RedoesHalfwayStepsInExtendedPrecision) {
  const float below = std::ldexp(1.0f - std::ldexp(1.0f, -18), -12);
  const float above = std::ldexp(1.0f + std::ldexp(1.0f, -18), -12);
  const float quarter = std::ldexp(1.0f, -12);
  for (const std::int32_t rows : {kernels::blockrows, kernels::widerows, kernels::tallrows}) {
    constexpr std::int32_t steps = 2;
    const std::size_t stride = static_cast<std::size_t>(kernels::blockrows) * steps;
    std::vector<double> packed(stride * static_cast<std::size_t>(rows / kernels::blockrows), 0.25);
    std::vector<float> x(static_cast<std::size_t>(rows), 1.0f);
    const double s[] = {quarter, above};
    auto multiplier = [&](std::int32_t r, std::int32_t k) -> double& {
      return packed[static_cast<std::size_t>(r / kernels::blockrows) * stride +
                    static_cast<std::size_t>(k * kernels::blockrows + r % kernels::blockrows)];
    };
    for (std::int32_t r = 0; r < rows; ++r) {
      multiplier(r, 0) = std::ldexp(1.0, -30);
      multiplier(r, 1) = std::ldexp(-1.0, -11);
    }
    multiplier(3, 0) = quarter;  // 1 + 2^-24: a midpoint, stays 1
    multiplier(rows - 2, 0) = 0.0;
    multiplier(rows - 2, 1) = below;      // 1 + 2^-24 - 2^-60: the double rounds onto the midpoint
    x[5] = 1.0f + std::ldexp(1.0f, -23);  // 1 + 3 * 2^-24: a midpoint, goes up to even
    multiplier(5, 0) = quarter;
    std::vector<float> expected = x;
    for (std::int32_t k = 0; k < steps; ++k) {
      for (std::int32_t r = 0; r < rows; ++r) {
        float& e = expected[static_cast<std::size_t>(r)];
        e = referencestep(e, static_cast<float>(multiplier(r, k)), static_cast<float>(s[k]));
      }
    }
    const std::int32_t step[] = {0, 1};
    ASSERT_TRUE(tileupdate(rows)(x.data(), packed.data(), stride, {step, s, steps}));
    for (std::int32_t r = 0; r < rows; ++r) {
      EXPECT_EQ(kernels::bitsof(x[static_cast<std::size_t>(r)]),
                kernels::bitsof(expected[static_cast<std::size_t>(r)]))
          << rows << " rows, row " << r;
    }
    EXPECT_EQ(expected[3], 1.0f - std::ldexp(1.0f, -23));
    EXPECT_EQ(expected[5], 1.0f + std::ldexp(1.0f, -23));
    EXPECT_EQ(expected[static_cast<std::size_t>(rows - 2)], 1.0f);
  }
}

// A 32- or 64-row tile where one row, at the edge of one of its blocks (so
// in each of its registers in turn, and in both halves of the 64-row tile),
// meets a halfway case in the first, second or last of three steps, every
// other row a value and multipliers of its own: the block that met it is
// redone alone, the others keep the fast result, and every row ends as in
// the reference.
struct HalfwayPlace {
  std::int32_t rows;
  std::int32_t halfway;
};

std::vector<HalfwayPlace> halfwayplaces() {
  std::vector<HalfwayPlace> places;
  for (const std::int32_t halfway : {0, 7, 8, 15, 16, 23, 24, 31})
    places.push_back({kernels::widerows, halfway});
  for (const std::int32_t halfway : {0, 1, 7, 8, 31, 32, 33, 39, 40, 55, 56, 62, 63})
    places.push_back({kernels::tallrows, halfway});
  return places;
}

TEST_P(TileKernel, RedoesOnlyTheRowsOfTheBlockThatMetAHalfwayCase) {
  constexpr std::int32_t steps = 3;
  const std::size_t stride = static_cast<std::size_t>(kernels::blockrows) * steps;
  const float quarter = std::ldexp(1.0f, -12);
  for (const std::int32_t halfwaystep : {0, 1, 2}) {
    for (const auto& [rows, halfway] : halfwayplaces()) {
      std::vector<double> packed(stride * (rows / kernels::blockrows), 0.0);
      auto multiplier = [&](std::int32_t r, std::int32_t k) -> double& {
        return packed[static_cast<std::size_t>(r / kernels::blockrows) * stride +
                      static_cast<std::size_t>(k * kernels::blockrows + r % kernels::blockrows)];
      };
      std::vector<float> x(static_cast<std::size_t>(rows));
      for (std::int32_t r = 0; r < rows; ++r) {
        x[static_cast<std::size_t>(r)] =
            1.0f + static_cast<float>(3 * r + 1) * std::ldexp(1.0f, -21);
        for (std::int32_t k = 0; k < steps; ++k)
          multiplier(r, k) = std::ldexp(1.0 + r * 0.03125 + k * 0.0078125, -9 - k);
      }
      for (std::int32_t k = 0; k < halfwaystep; ++k) multiplier(halfway, k) = 0.0;
      x[static_cast<std::size_t>(halfway)] = 1.0f;
      multiplier(halfway, halfwaystep) = quarter;  // 1 + 2^-24 after that step: a midpoint
      double s[] = {0.75, -0.625, -0.375};
      s[halfwaystep] = quarter;
      std::vector<float> expected = x;
      for (std::int32_t k = 0; k < steps; ++k) {
        for (std::int32_t r = 0; r < rows; ++r) {
          float& e = expected[static_cast<std::size_t>(r)];
          e = referencestep(e, static_cast<float>(multiplier(r, k)), static_cast<float>(s[k]));
        }
      }
      const std::int32_t step[] = {0, 1, 2};
      ASSERT_TRUE(tileupdate(rows)(x.data(), packed.data(), stride, {step, s, steps}));
      for (std::int32_t r = 0; r < rows; ++r) {
        EXPECT_EQ(kernels::bitsof(x[static_cast<std::size_t>(r)]),
                  kernels::bitsof(expected[static_cast<std::size_t>(r)]))
            << rows << " rows, halfway case in row " << halfway << " at step " << halfwaystep
            << ", row " << r;
      }
    }
  }
}

TEST_P(TileKernel, MatchesTheReferenceJustOffTheMidpoint) {
  const float a = std::ldexp(1.0f - std::ldexp(1.0f, -18), -12);
  const float b = std::ldexp(1.0f + std::ldexp(1.0f, -18), -12);
  for (const float s : {a, b, std::ldexp(a, 3)}) {
    std::vector<double> packed(kernels::blockrows, 0.0);
    float x[kernels::blockrows];
    float expected[kernels::blockrows];
    for (std::int32_t r = 0; r < kernels::blockrows; ++r) {
      x[r] = 1.0f + static_cast<float>(r) * std::ldexp(1.0f, -23);
      const float m = r % 2 ? a : b;
      packed[static_cast<std::size_t>(r)] = m;
      expected[r] =
          static_cast<float>(static_cast<long double>(x[r]) + static_cast<long double>(m) * s);
    }
    const std::int32_t step[] = {0};
    const double sd[] = {s};
    if (tilekernels().rows8(x, packed.data(), 8, {step, sd, 1})) {
      for (std::int32_t r = 0; r < kernels::blockrows; ++r)
        EXPECT_EQ(x[r], expected[r]) << "row " << r;
    }
  }
}

// One value outside the window anywhere in a tile, at the edges of its
// blocks and halves too: the kernel declines and leaves every row as it was
// (the 64-row tile of two 32-row ones must not have done its first half).
TEST_P(TileKernel, DeclinesSubnormalAndNonFiniteValuesUntouched) {
  const struct {
    std::int32_t rows;
    std::int32_t at;
  } places[] = {{kernels::blockrows, 0}, {kernels::blockrows, 7}, {kernels::widerows, 17},
                {kernels::widerows, 31}, {kernels::tallrows, 0},  {kernels::tallrows, 31},
                {kernels::tallrows, 32}, {kernels::tallrows, 40}, {kernels::tallrows, 63}};
  for (const float bad :
       {std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::infinity(),
        std::numeric_limits<float>::quiet_NaN(), 1.0e-38f}) {
    for (const auto& [rows, at] : places) {
      std::vector<double> packed(kernels::tallrows * 4, 0.5);
      std::vector<float> x(static_cast<std::size_t>(rows), 2.0f);
      x[static_cast<std::size_t>(at)] = bad;
      const std::vector<float> before = x;
      const std::int32_t step[] = {0};
      const double s[] = {0.25};
      EXPECT_FALSE(tileupdate(rows)(x.data(), packed.data(), 32, {step, s, 1}))
          << bad << " in row " << at << " of " << rows;
      EXPECT_EQ(bitsof(x), bitsof(before)) << bad << " in row " << at << " of " << rows;
    }
  }
}

// The packing of one step's multipliers: exact doubles, the live flags and
// each block's exponent range, on blocks mixing zeros of both signs,
// subnormals, infinities, NaN and normal values of every size.
TEST_P(TileKernel, PacksMultipliersExactlyWithTheirExponentRanges) {
  const float specials[] = {0.0f,
                            -0.0f,
                            std::numeric_limits<float>::denorm_min(),
                            -1.0e-40f,
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::min(),
                            -std::numeric_limits<float>::max()};
  std::mt19937 random(7);
  std::uniform_int_distribution<std::uint32_t> anybits;
  constexpr std::int32_t blocks = 40;
  constexpr std::size_t stride = 24;
  std::vector<float> x(blocks * kernels::blockrows);
  for (std::size_t i = 0; i < x.size(); ++i) {
    const std::uint32_t pick = anybits(random);
    // Mostly normal values, with blocks that are all zero or hold specials.
    if ((i / kernels::blockrows) % 5 == 0) {
      x[i] = (pick & 1) ? -0.0f : 0.0f;
    } else if (pick % 7 == 0) {
      x[i] = specials[(pick >> 3) % std::size(specials)];
    } else {
      x[i] = std::bit_cast<float>((pick & 0x807FFFFFu) | ((1 + (pick >> 8) % 254) << 23));
    }
  }
  std::vector<double> to(blocks * stride, -1.0);
  std::vector<char> live(x.size(), 0);
  live[3] = 1;  // flags already set stay set
  std::vector<kernels::ExponentRange> range(blocks);
  tilekernels().packblocks(x.data(), blocks, to.data(), stride, live.data(), range.data());
  for (std::int32_t b = 0; b < blocks; ++b) {
    std::int32_t least = 32767;
    std::int32_t greatest = -32767;
    for (std::int32_t r = 0; r < kernels::blockrows; ++r) {
      const std::size_t i = static_cast<std::size_t>(b * kernels::blockrows + r);
      const std::uint32_t bits = kernels::bitsof(x[i]);
      const std::int32_t e = static_cast<std::int32_t>((bits >> 23) & 0xFF);
      EXPECT_EQ(
          kernels::bitsof(to[static_cast<std::size_t>(b) * stride + static_cast<std::size_t>(r)]),
          kernels::bitsof(kernels::widen(x[i])))
          << "row " << i;
      const bool nonzero = (bits & 0x7FFFFFFFu) != 0;
      EXPECT_EQ(live[i] != 0, nonzero || i == 3) << "row " << i;
      if (!nonzero) continue;
      least = std::min(least, e == 0 ? -32767 : e);
      greatest = std::max(greatest, e == 0xFF ? 32767 : e);
    }
    EXPECT_EQ(range[static_cast<std::size_t>(b)].least, least) << "block " << b;
    EXPECT_EQ(range[static_cast<std::size_t>(b)].greatest, greatest) << "block " << b;
  }
}

// A tile's own triangle, 8 or 32 rows, against the element-by-element
// reference: skipped steps (inactive, or s zero), fewer steps than rows, and
// a bound on s that makes the kernel decline without touching the tile.
TEST_P(TileKernel, TriangleMatchesTheReferenceOrDeclinesUntouched) {
  std::mt19937 random(11);
  std::uniform_real_distribution<float> value(-2.0f, 2.0f);
  for (const std::int32_t rows : {kernels::blockrows, kernels::widerows}) {
    for (const std::int32_t count : {rows, rows - 5}) {
      const std::size_t stride =
          static_cast<std::size_t>(kernels::blockrows) * static_cast<std::size_t>(rows);
      std::vector<double> m(stride * static_cast<std::size_t>(rows / kernels::blockrows));
      for (double& multiplier : m) multiplier = value(random);
      std::vector<float> x(static_cast<std::size_t>(rows));
      for (float& v : x) v = value(random);
      x[2] = 0.0f;  // step 2 has s = 0
      std::vector<unsigned char> active(static_cast<std::size_t>(rows), 1);
      active[4] = 0;
      std::vector<std::int32_t> lowest(static_cast<std::size_t>(rows), 1);
      std::vector<std::int32_t> highest(static_cast<std::size_t>(rows), 254);
      auto multiplier = [&](std::int32_t r, std::int32_t j) {
        return static_cast<float>(
            m[static_cast<std::size_t>(r / kernels::blockrows) * stride +
              static_cast<std::size_t>(j * kernels::blockrows + r % kernels::blockrows)]);
      };
      std::vector<float> expected = x;
      std::vector<unsigned char> expectedtaken(static_cast<std::size_t>(rows), 0);
      for (std::int32_t j = 0; j < count; ++j) {
        const float sj = expected[static_cast<std::size_t>(j)];
        if (!active[static_cast<std::size_t>(j)] || sj == 0.0f) continue;
        expectedtaken[static_cast<std::size_t>(j)] = 1;
        for (std::int32_t r = j + 1; r < rows; ++r) {
          float& e = expected[static_cast<std::size_t>(r)];
          e = referencestep(e, multiplier(r, j), sj);
        }
      }
      const kernels::TriangleUpdate triangle =
          rows == kernels::widerows ? tilekernels().triangle32 : tilekernels().triangle8;
      std::vector<unsigned char> taken(static_cast<std::size_t>(rows), 9);
      std::vector<float> sv(static_cast<std::size_t>(rows));
      std::vector<float> tile = x;
      const kernels::BlockSteps steps{count,          active.data(), lowest.data(),
                                      highest.data(), taken.data(),  sv.data()};
      if (!triangle(tile.data(), m.data(), stride, steps)) {
        EXPECT_EQ(tile, x) << "a declined tile is left as it was";
        EXPECT_EQ(GetParam(), Kernel::portable) << "declined " << rows << " rows";
        continue;
      }
      for (std::int32_t r = 0; r < rows; ++r) {
        EXPECT_EQ(kernels::bitsof(tile[static_cast<std::size_t>(r)]),
                  kernels::bitsof(expected[static_cast<std::size_t>(r)]))
            << rows << " rows, " << count << " steps, row " << r;
      }
      for (std::int32_t j = 0; j < count; ++j)
        EXPECT_EQ(taken[static_cast<std::size_t>(j)], expectedtaken[static_cast<std::size_t>(j)]);

      // An s below its step's bound: the kernel must decline, tile untouched.
      lowest[static_cast<std::size_t>(count - 1)] = 254;
      tile = x;
      EXPECT_FALSE(triangle(tile.data(), m.data(), stride, steps));
      EXPECT_EQ(tile, x);
    }
  }
}

// Rows with all-zero multipliers are passed over only where x + (+-0)s = x:
// +0 and values of the window, not -0, NaN, infinities, subnormals or values
// just outside the window; one value anywhere in a run of any length decides.
TEST_P(TileKernel, ZeroStepsKeepOnlyValuesTheyCannotChange) {
  const float windowlow = std::ldexp(1.0f, lowestvalueexponent - 127);
  const float windowhigh = std::ldexp(1.9f, highestvalueexponent - 127);
  const struct {
    float value;
    bool kept;
  } cases[] = {{0.0f, true},
               {-3.0f, true},
               {windowlow, true},
               {-windowhigh, true},
               {-0.0f, false},
               {std::numeric_limits<float>::quiet_NaN(), false},
               {-std::numeric_limits<float>::infinity(), false},
               {std::numeric_limits<float>::denorm_min(), false},
               {windowlow / 2.0f, false},
               {windowhigh * 2.0f, false}};
  for (const auto& c : cases) {
    for (const std::int32_t count : {1, 7, 8, 9, 15, 16, 17, 33, 63, 64, 65}) {
      for (const std::int32_t at : {0, count / 2, count - 1}) {
        std::vector<float> x(static_cast<std::size_t>(count), 1.5f);
        x[static_cast<std::size_t>(at)] = c.value;
        EXPECT_EQ(tilekernels().keptbyzerosteps(x.data(), count), c.kept)
            << c.value << " at " << at << " of " << count;
      }
    }
  }
}

// Each set on its own: a set the processor lacks is skipped, never replaced.
INSTANTIATE_TEST_SUITE_P(EveryKernel, TileKernel,
                         ::testing::Values(Kernel::portable, Kernel::avx2, Kernel::avx512),
                         [](const auto& info) {
                           return info.param == Kernel::portable ? "portable"
                                  : info.param == Kernel::avx2   ? "avx2"
                                                                 : "avx512";
                         });

// --- Widening and narrowing on the bits ------------------------------------------------

TEST(FloatBits, WidenAndNarrowAgreeWithTheConversionsAndKeepNaNs) {
  std::mt19937 random(9);
  std::uniform_int_distribution<std::uint32_t> anybits;
  for (int t = 0; t < 200000; ++t) {
    const std::uint32_t bits =
        t < 4096 ? static_cast<std::uint32_t>(t) * 0x100801u : anybits(random);
    const float x = std::bit_cast<float>(bits);
    const double wide = kernels::widen(x);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(kernels::narrow(wide)), bits);
    if (!std::isnan(x)) {
      EXPECT_EQ(wide, static_cast<double>(x));
    }
  }
}

// --- The condition estimate through ludecompose ----------------------------------------

TEST(FastElimination, ConditionEstimatesAgree) {
  std::mt19937 random(10);
  std::vector<Matrix> matrices;
  matrices.push_back(testing::cosineloadingmatrix(100, 200, true));
  matrices.push_back(testing::cosineloadingmatrix(60, 120, false));
  matrices.push_back(seededmatrix(120, 0.01, random));
  matrices.push_back(randommatrix(280, random));
  for (const Matrix& original : matrices) {
    Matrix a = copyof(original);
    std::vector<std::int32_t> ipvta(static_cast<std::size_t>(a.order()));
    float conda = 0.0f;
    Context reference;
    reference.kernel = Kernel::reference;
    ludecompose(a, ipvta, &conda, reference);
    for (const Kernel kernel : fastkernels()) {
      for (const std::int32_t threads : testing::threadcounts) {
        Matrix b = copyof(original);
        std::vector<std::int32_t> ipvtb(ipvta.size());
        float condb = 0.0f;
        Context fast;
        fast.kernel = kernel;
        ludecompose(b, ipvtb, &condb, fast, threads);
        const std::string how = nameof(kernel) + ", " + std::to_string(threads) + " threads";
        EXPECT_EQ(std::bit_cast<std::uint32_t>(conda), std::bit_cast<std::uint32_t>(condb)) << how;
        EXPECT_EQ(ipvta, ipvtb) << how;
        EXPECT_TRUE(bitsof(a) == bitsof(b)) << how;
      }
    }
  }
}

}  // namespace
}  // namespace vortlindrag::detail
