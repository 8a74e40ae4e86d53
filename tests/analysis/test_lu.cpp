/*
 * Checks an in-place LU factorisation with partial pivoting, the condition estimate made from it
 * and the solver that uses it. Elimination overwrites the matrix with its factors and fills the
 * pivot vector; both must then go together to the sweeps of the estimate and to the solver, which
 * overwrites the right-hand side with the solution. Small matrices with fractions exact in binary
 * allow tests for equality, while the random system of order 12 needs a tolerance. Further cases
 * fix the results for singular, empty, mismatched and not-a-number input.
 */
#include "analysis/lu.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "matrixrows.hpp"

namespace vortlindrag::detail {
namespace {

using vortlindrag::testing::elements;
using vortlindrag::testing::matrixfromrows;

constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// Rows (2, 1) and (4, -2): the pivot search takes row 2.
class WorkedTwoByTwo : public ::testing::Test {
protected:
  Matrix a = matrixfromrows({{2.0f, 1.0f}, {4.0f, -2.0f}});
  // The size stands in parentheses because {2} would make one element holding 2.
  std::vector<std::int32_t> ipvt = std::vector<std::int32_t>(2);
};

TEST_F(WorkedTwoByTwo, NormIsTheLargestColumnSum) { EXPECT_EQ(columnsumnorm(a), 6.0f); }

// The multiplier is stored negated, -2 / 4 = -0.5, so the update adds: 1 + (-0.5)(-2) = 2. The
// last pivot entry is not a row number but the sign of the exchanges: -1 after one, 1 after none.
TEST_F(WorkedTwoByTwo, EliminationLeavesFactorsAndPivots) {
  eliminate(a, ipvt);
  EXPECT_EQ(ipvt, (std::vector<std::int32_t>{2, -1}));
  EXPECT_EQ(a(1, 1), 4.0f);
  EXPECT_EQ(a(1, 2), -2.0f);
  EXPECT_EQ(a(2, 1), -0.5f);
  EXPECT_EQ(a(2, 2), 2.0f);
}

TEST_F(WorkedTwoByTwo, SweepsAndNormsOfTheEstimate) {
  eliminate(a, ipvt);
  std::vector<float> work(2);
  ASSERT_TRUE(firstsweep(a, work));
  EXPECT_EQ(work, (std::vector<float>{0.25f, -0.75f}));
  secondsweep(a, ipvt, work);
  EXPECT_EQ(work, (std::vector<float>{-0.75f, 0.375f}));
  EXPECT_EQ(absolutesum(work), 1.125f);
  // The exchange gives (0.375, -0.75) and elimination -0.75 - 0.5 * 0.375 = -0.9375. Back
  // substitution then gives -0.9375 / 2 = -0.46875 and (0.375 - 2 * 0.46875) / 4 = -0.140625.
  solve(a, ipvt, work);
  EXPECT_EQ(work, (std::vector<float>{-0.140625f, -0.46875f}));
  EXPECT_EQ(absolutesum(work), 0.609375f);
}

// The norm times the ratio of the two sums around the solve: 6 * 0.609375 / 1.125 = 3.25. The norm
// 6 belongs to the matrix before elimination overwrites it.
TEST_F(WorkedTwoByTwo, ConditionIsExactlyThreeAndAQuarter) {
  float cond = 0.0f;
  ludecompose(a, ipvt, &cond);
  EXPECT_EQ(cond, 3.25f);
  EXPECT_EQ(ipvt, (std::vector<std::int32_t>{2, -1}));
}

TEST_F(WorkedTwoByTwo, SolveGivesTheSolutionOfTheOriginalSystem) {
  ludecompose(a, ipvt, nullptr);
  std::vector<float> b{1.0f, 0.0f};
  solve(a, ipvt, b);
  EXPECT_EQ(b, (std::vector<float>{0.25f, 0.5f}));
}

TEST_F(WorkedTwoByTwo, AbsentConditionLeavesTheSameFactors) {
  Matrix b = matrixfromrows({{2.0f, 1.0f}, {4.0f, -2.0f}});
  std::vector<std::int32_t> ipvtb(2);
  float cond = 0.0f;
  ludecompose(a, ipvt, nullptr);
  ludecompose(b, ipvtb, &cond);
  EXPECT_EQ(elements(a), elements(b));
  EXPECT_EQ(ipvt, ipvtb);
}

// Row 2 would have to be strictly larger to displace row 1. The stored multiplier is then 1, and 2
// + 1 * 5 = 7.
TEST(LuDecompose, EqualMagnitudesKeepTheEarliestRow) {
  Matrix a = matrixfromrows({{1.0f, 5.0f}, {-1.0f, 2.0f}});
  std::vector<std::int32_t> ipvt(2);
  float cond = 0.0f;
  ludecompose(a, ipvt, &cond);
  EXPECT_EQ(ipvt, (std::vector<std::int32_t>{1, 1}));
  EXPECT_EQ(a(2, 1), 1.0f);
  EXPECT_EQ(a(2, 2), 7.0f);
  EXPECT_EQ(cond, 2.5f);
}

// With no pivot to divide by, the step leaves the matrix as it was; the zero left on the diagonal
// is what makes the estimate 1.0E32.
TEST(LuDecompose, ZeroFirstColumnSkipsTheStepAndIsSingular) {
  Matrix a = matrixfromrows({{0.0f, 1.0f}, {0.0f, 2.0f}});
  const std::vector<float> before = elements(a);
  std::vector<std::int32_t> ipvt(2);
  float cond = 0.0f;
  ludecompose(a, ipvt, &cond);
  EXPECT_EQ(ipvt, (std::vector<std::int32_t>{1, 1}));
  EXPECT_EQ(elements(a), before);
  EXPECT_EQ(cond, 1.0E32f);
}

// After the exchange the multiplier is -0.5 and 2 - 0.5 * 4 is exactly 0, so the singularity shows
// only in the last pivot.
TEST(LuDecompose, SingularByEliminationGivesTheSingularEstimate) {
  Matrix a = matrixfromrows({{1.0f, 2.0f}, {2.0f, 4.0f}});
  std::vector<std::int32_t> ipvt(2);
  float cond = 0.0f;
  ludecompose(a, ipvt, &cond);
  EXPECT_EQ(a(2, 2), 0.0f);
  EXPECT_EQ(cond, 1.0E32f);
}

struct DiagonalCase {
  float first, second, cond;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// DiagonalCase.
void PrintTo(const DiagonalCase& c, std::ostream* os) {
  *os << "diagonal (" << c.first << ", " << c.second << ")";
}

class Diagonal : public ::testing::TestWithParam<DiagonalCase> {};

TEST_P(Diagonal, EstimateIsLargestOverLastMagnitude) {
  const DiagonalCase c = GetParam();
  Matrix a = matrixfromrows({{c.first, 0.0f}, {0.0f, c.second}});
  std::vector<std::int32_t> ipvt(2);
  float cond = 0.0f;
  ludecompose(a, ipvt, &cond);
  EXPECT_EQ(cond, c.cond);
  EXPECT_EQ(ipvt, (std::vector<std::int32_t>{1, 1}));
}

INSTANTIATE_TEST_SUITE_P(LuDecompose, Diagonal,
                         ::testing::Values(DiagonalCase{1.0f, 4.0f, 1.0f},
                                           DiagonalCase{4.0f, 1.0f, 4.0f},
                                           DiagonalCase{-4.0f, 2.0f, 2.0f}));

TEST(LuDecompose, OrderOneIsUnchangedWithUnitEstimate) {
  Matrix a = matrixfromrows({{3.7f}});
  std::vector<std::int32_t> ipvt{99};
  float cond = 0.0f;
  ludecompose(a, ipvt, &cond);
  EXPECT_EQ(ipvt[0], 1);
  EXPECT_EQ(a(1, 1), 3.7f);
  EXPECT_NEAR(cond, 1.0f, 2.0f * std::numeric_limits<float>::epsilon());
}

TEST(LuDecompose, OrderOneZeroIsSingular) {
  Matrix a = matrixfromrows({{0.0f}});
  std::vector<std::int32_t> ipvt(1);
  float cond = 0.0f;
  ludecompose(a, ipvt, &cond);
  EXPECT_EQ(cond, 1.0E32f);
}

// The condition keeps the caller's 7, so for order zero its value after the call says nothing.
TEST(LuDecompose, OrderZeroLeavesEverythingAlone) {
  Matrix a;
  std::vector<std::int32_t> ipvt;
  float cond = 7.0f;
  ludecompose(a, ipvt, &cond);
  EXPECT_EQ(cond, 7.0f);
}

// One pivot entry for order 2: the condition reports the refusal as not a number, and neither the
// matrix nor the vector is touched.
TEST(LuDecompose, MismatchedPivotVectorIsRejected) {
  Matrix a = matrixfromrows({{2.0f, 1.0f}, {4.0f, -2.0f}});
  const std::vector<float> before = elements(a);
  std::vector<std::int32_t> ipvt(1, 42);
  float cond = 0.0f;
  ludecompose(a, ipvt, &cond);
  EXPECT_TRUE(std::isnan(cond));
  EXPECT_EQ(elements(a), before);
  EXPECT_EQ(ipvt[0], 42);
}

// Comparisons with a NaN are false, so row 1 stays the choice both ways: a NaN in row 2 cannot
// displace the 1, and the 5 cannot displace a NaN already in row 1.
TEST(Eliminate, NotANumberNeverWinsThePivotSearch) {
  for (const auto& rows :
       {matrixfromrows({{1.0f, 0.0f}, {nan, 1.0f}}), matrixfromrows({{nan, 0.0f}, {5.0f, 1.0f}})}) {
    // Elements of an initializer list are const, and elimination writes in place, so it works on a
    // copy.
    Matrix a = rows;
    std::vector<std::int32_t> ipvt(2);
    eliminate(a, ipvt);
    EXPECT_EQ(ipvt[0], 1);
  }
}

TEST(Eliminate, ZeroInThePivotRowSkipsTheColumnUpdate) {
  // The multiplier is not a number; an update with s = 0 would spread it.
  Matrix a = matrixfromrows({{1.0f, 0.0f, 2.0f}, {nan, 5.0f, 1.0f}, {0.5f, 0.0f, 1.0f}});
  std::vector<std::int32_t> ipvt(3);
  eliminate(a, ipvt);
  EXPECT_EQ(a(2, 2), 5.0f);
  EXPECT_TRUE(std::isnan(a(2, 3)));
}

// The multipliers -2 / 4 and -1 / 4 stay in rows 2 and 3 although step 2 picks row 3 (7.75 against
// 0.5). A solver must therefore alternate exchange and elimination step by step, not do the
// exchanges first.
TEST(Eliminate, MultipliersKeepTheRowsOfTheirStep) {
  // Step 2 exchanges rows 2 and 3 in columns 2 and 3 only.
  Matrix a = matrixfromrows({{4.0f, 1.0f, 1.0f}, {2.0f, 1.0f, 0.0f}, {1.0f, 8.0f, 1.0f}});
  std::vector<std::int32_t> ipvt(3);
  eliminate(a, ipvt);
  EXPECT_EQ(ipvt, (std::vector<std::int32_t>{1, 3, -1}));
  EXPECT_EQ(a(2, 1), -0.5f);
  EXPECT_EQ(a(3, 1), -0.25f);
}

TEST(Solve, RecoversTheSolutionOfAWellConditionedSystem) {
  std::mt19937 generator(12345);
  std::uniform_real_distribution<float> entry(-1.0f, 1.0f);
  constexpr std::int32_t n = 12;
  Matrix a;
  a.create(n);
  for (float& element : a.data()) element = entry(generator);
  for (std::int32_t i = 1; i <= n; ++i) a(i, i) += 4.0f;
  std::vector<float> x(n), b(n, 0.0f);
  for (float& element : x) element = entry(generator);
  for (std::int32_t i = 1; i <= n; ++i) {
    // Summing in double and rounding once keeps the error of the right-hand side well below the
    // 1e-5 allowed for the solution.
    double sum = 0.0;
    for (std::int32_t j = 1; j <= n; ++j) sum += double(a(i, j)) * x[j - 1];
    b[i - 1] = float(sum);
  }
  std::vector<std::int32_t> ipvt(n);
  float cond = 0.0f;
  ludecompose(a, ipvt, &cond);
  solve(a, ipvt, b);
  for (std::int32_t i = 0; i < n; ++i) EXPECT_NEAR(b[i], x[i], 1e-5f);
  EXPECT_GT(cond, 1.0f);
  EXPECT_LT(cond, 10.0f);
}

// Elimination leaves 2 - 0.5 * 4 = 0 as the second pivot. Back substitution runs from the end, so
// 1 / 2 = 0.5 is finished before the division by zero, which then spreads to the components in
// front.
TEST(Solve, ZeroOnTheDiagonalGivesNonFiniteLeadingComponents) {
  Matrix a = matrixfromrows({{1.0f, 2.0f, 0.0f}, {2.0f, 4.0f, 0.0f}, {0.0f, 0.0f, 2.0f}});
  std::vector<std::int32_t> ipvt(3);
  ludecompose(a, ipvt, nullptr);
  std::vector<float> b{1.0f, 1.0f, 1.0f};
  solve(a, ipvt, b);
  EXPECT_FALSE(std::isfinite(b[0]));
  EXPECT_FALSE(std::isfinite(b[1]));
  EXPECT_EQ(b[2], 0.5f);
}

TEST(Solve, MismatchedRightHandSideBecomesNotANumber) {
  Matrix a = matrixfromrows({{2.0f, 1.0f}, {4.0f, -2.0f}});
  std::vector<std::int32_t> ipvt(2);
  ludecompose(a, ipvt, nullptr);
  std::vector<float> b{1.0f, 2.0f, 3.0f};
  solve(a, ipvt, b);
  for (const float element : b) EXPECT_TRUE(std::isnan(element));
}

}  // namespace
}  // namespace vortlindrag::detail
