// The factorised system against the single fits, bit for bit: coefficients,
// CL, CD, the one-call drag, the condition estimate and each loading's
// floating-point flags, over every kernel and several thread counts; and the
// batch kernels against the reference substitution lane by lane.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "analysis/fast/kernels/floatbits.hpp"
#include "analysis/fourierfit.hpp"
#include "base/floatingflags.hpp"
#include "analysis/lu.hpp"
#include "batchcompare.hpp"
#include "bordered.hpp"

namespace vortlindrag {
namespace {

using detail::kernels::SingleOutcome;
using testing::batchfit;
using testing::bitsof;
using testing::everykernel;
using testing::expectbatchlikesingles;
using testing::kernelname;
using testing::mixedloadings;
using testing::Stations;

Stations cosine(std::int32_t npts, std::int32_t terms, bool symmetric) {
  Stations s;
  s.y = testing::cosinestations(npts, s.span, symmetric);
  s.terms = terms;
  s.symloading = symmetric ? 1 : 0;
  return s;
}

struct SmallCase {
  const char* name;
  Stations stations;
};

void PrintTo(const SmallCase& c, std::ostream* os) { *os << c.name; }

// Small systems, each a way the fit can go: ordinary ones, singular ones, a
// span whose loads come out subnormal, one whose subnormal loads come out
// normal, degenerate sizes.
std::vector<SmallCase> smallcases() {
  return {
      {"one_station", {{0.0f}, 10.0f, 20.0f, 2, 1}},
      {"two_stations", {{0.0f, 2.5f}, 10.0f, 20.0f, 4, 1}},
      {"twenty_cosine", cosine(20, 40, true)},
      {"asymmetric_nine", {{-4, -3, -2, -1, 0, 1, 2, 3, 4}, 10.0f, 20.0f, 18, 0}},
      {"station_at_tip_singular", {{0.0f, 0.5f, 1.0f}, 2.0f, 1.0f, 6, 1}},
      {"huge_span", {{0.0f, 1.0e37f, 2.0e37f}, 1.0e38f, 1.0e30f, 6, 1}},
      // Subnormal loads whose quotients are normal: the denormal flag on a
      // loading the lanes keep.
      {"tiny_span", {{0.0f, 1.0e-9f, 2.0e-9f, 4.0e-9f}, 1.0e-8f, 1.0e-17f, 8, 1}},
      {"no_terms", {{0.0f, 1.0f, 2.0f}, 10.0f, 20.0f, 0, 1}},
      {"no_stations", {{}, 10.0f, 20.0f, 3, 1}},
      {"nothing", {{}, 10.0f, 20.0f, 0, 0}},
  };
}

class SmallSystem : public ::testing::TestWithParam<SmallCase> {};

TEST_P(SmallSystem, EveryLoadingIsItsSingleFitOnEveryKernelAndThreadCount) {
  for (const Kernel kernel : everykernel()) {
    // 40 loadings: five groups of lanes, every special row more than once.
    expectbatchlikesingles(GetParam().stations, kernel, 40, {1, 3, 8});
  }
}

// Batches of 1 to 9 loadings: groups too small for the lanes go through the
// one-loading kernel (every loading of a batch below six, the last few of a
// larger one); 12 and 20 bring the special rows 4 to 11 to those last few.
TEST_P(SmallSystem, FewLoadingsAreTheirSingleFitsToo) {
  for (const Kernel kernel : everykernel()) {
    for (const std::size_t count : {1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 20})
      expectbatchlikesingles(GetParam().stations, kernel, count, {1, 3});
  }
}

INSTANTIATE_TEST_SUITE_P(Systems, SmallSystem, ::testing::ValuesIn(smallcases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Two stations whose loadings below meet an exact midpoint in the one-loading
// kernel's first pass (checked below, on the kernel itself): a batch of four
// goes through that kernel, which must make the midpoints again before it
// keeps them, or give the loadings up.
TEST(FewLoadings, ThatMeetAMidpointAreTheirSingleFits) {
  const Stations s{{0.0f, 1.0f}, 10.0f, 20.0f, 4, 1};
  const std::vector<float> loads{1.1875f, 3.0625f, 0.3125f, 3.75f, 2.8125f, 0.375f, 1.0f, 1.375f};
  const std::size_t count = loads.size() / s.y.size();
  for (const Kernel kernel : testing::fastkernels()) {
    Context ctx;
    ctx.kernel = kernel;
    const FactorisedSystem system(s.y, s.span, s.terms, s.symloading, ctx);
    const FactorisedSystem::Parts& p = system.parts();
    for (std::size_t k = 0; k < count; ++k) {
      std::vector<float> rhs(s.y.size());
      detail::loads(std::span<const float>(loads).subspan(k * s.y.size(), s.y.size()), s.span, rhs);
      std::vector<double> b(static_cast<std::size_t>(p.order()), 0.0);
      std::copy(rhs.begin(), rhs.end(), b.begin());
      EXPECT_EQ(testing::kernelsof(kernel).batch.substituteone(p.factors.data().data(), p.order(),
                                                               p.ipvt.data(), b.data(), false),
                SingleOutcome::midpoint)
          << testing::nameof(kernel) << ", loading " << k;
    }
    testing::expectbatchlike(testing::singlefits(s, loads, testing::everyloading(count), kernel, 1),
                             s, kernel, loads, count, {1, 3}, testing::everyloading(count));
  }
}

// The large systems: a few loadings checked, the rows with specials among
// them, the rest fitted beside them.
TEST(LargeSystem, FiveHundredStationsAndTheirThousandTerms) {
  const Stations s = cosine(500, 1000, true);
  for (const Kernel kernel : testing::fastkernels())
    expectbatchlikesingles(s, kernel, 12, {1, 3, 8}, {0, 2, 6, 8});
}

TEST(LargeSystem, OneAndThreeLoadingsAtTwoHundredStations) {
  const Stations s = cosine(200, 400, true);
  for (const Kernel kernel : everykernel()) {
    expectbatchlikesingles(s, kernel, 1, {1});
    expectbatchlikesingles(s, kernel, 3, {1, 3});
  }
}

TEST(LargeSystem, AThousandStationsOnEveryKernel) {
  const Stations s = cosine(1000, 24, false);
  for (const Kernel kernel : everykernel())
    expectbatchlikesingles(s, kernel, 12, {1, 8}, {0, 5, 8});
}

// --- The batch kernels on their own -----------------------------------------------

// Factors of the fit's matrix, and right-hand sides: rows of the mixed
// loadings and random values over many binades.
struct Factored {
  Matrix a;
  std::vector<std::int32_t> ipvt;
};

Factored factored(std::int32_t npts, std::int32_t terms) {
  Factored f{testing::cosineloadingmatrix(npts, terms, true), {}};
  f.ipvt.resize(static_cast<std::size_t>(f.a.order()));
  float cond = 0.0f;
  detail::ludecompose(f.a, f.ipvt, &cond, {}, 1);
  return f;
}

TEST(BatchKernel, KeptLanesAreTheReferenceSolveAndItRaisesNoFlagForThem) {
  const Factored f = factored(30, 60);
  const std::int32_t n = f.a.order();
  std::uniform_real_distribution<float> mantissa(-1.0f, 1.0f);
  std::uniform_int_distribution<int> binade(-140, 120);
  for (const Kernel kernel : testing::fastkernels()) {
    std::mt19937 random(7);  // the same loadings for every kernel
    for (int round = 0; round < 20; ++round) {
      std::vector<std::vector<float>> rhs(detail::kernels::batchlanes, std::vector<float>(n));
      std::vector<double> rows(static_cast<std::size_t>(n) * detail::kernels::batchlanes);
      for (std::int32_t l = 0; l < detail::kernels::batchlanes; ++l) {
        // Some lanes over a few binades, some over nearly every one.
        const int spread = l < 4 ? 4 : 120;
        for (std::int32_t i = 0; i < n; ++i) {
          const float v = std::ldexp(mantissa(random), binade(random) % spread);
          rhs[l][i] = detail::kernels::batchadmits(v) ? v : 0.0f;
          rows[static_cast<std::size_t>(i) * detail::kernels::batchlanes + l] = rhs[l][i];
        }
      }
      const std::uint32_t kept = testing::kernelsof(kernel).batch.substitute(
          f.a.data().data(), n, f.ipvt.data(), rows.data(), 0xFFu);
      EXPECT_EQ(kept & 0x0Fu, 0x0Fu) << "lanes of a few binades stay on the double path";
      for (std::int32_t l = 0; l < detail::kernels::batchlanes; ++l) {
        std::vector<float> reference = rhs[l];
        const std::uint32_t flags =
            testing::flagsof([&] { detail::substitute(f.a, f.ipvt, reference); });
        std::vector<float> lane(n);
        for (std::int32_t i = 0; i < n; ++i)
          lane[i] = detail::kernels::narrow(
              rows[static_cast<std::size_t>(i) * detail::kernels::batchlanes + l]);
        if (kept & (1u << l)) {
          EXPECT_EQ(bitsof(reference), bitsof(lane)) << testing::nameof(kernel) << " lane " << l;
          EXPECT_EQ(flags, 0u) << testing::nameof(kernel) << " lane " << l;
        } else {
          for (const float v : lane) EXPECT_EQ(v, 0.0f) << "a dropped lane holds zeros";
        }
      }
    }
  }
}

// The batch's window at its edges: zero, or a float of exponent field 2 to
// 254, from 2^-125 up to the largest float. Field 1, whose values may be
// tiny before rounding, is outside, as are subnormals, infinities and NaN.
struct WindowEdge {
  const char* name;
  float value;
  bool admitted;
};

void PrintTo(const WindowEdge& edge, std::ostream* os) { *os << edge.name; }

class BatchWindow : public ::testing::TestWithParam<WindowEdge> {};

TEST_P(BatchWindow, AdmitsALoadAndKeepsAResultExactlyInside) {
  const WindowEdge& edge = GetParam();
  EXPECT_EQ(detail::kernels::batchadmits(edge.value), edge.admitted);
  EXPECT_EQ(detail::batchkeeps(std::bit_cast<std::uint64_t>(static_cast<double>(edge.value))),
            edge.admitted);
}

INSTANTIATE_TEST_SUITE_P(
    Edges, BatchWindow,
    ::testing::Values(WindowEdge{"zero", 0.0f, true}, WindowEdge{"negativezero", -0.0f, true},
                      WindowEdge{"leastinside", 0x1p-125f, true},
                      WindowEdge{"negativeleastinside", -0x1p-125f, true},
                      WindowEdge{"greatestbelow", 0x1.fffffep-126f, false},
                      WindowEdge{"negativegreatestbelow", -0x1.fffffep-126f, false},
                      WindowEdge{"leastnormal", 0x1p-126f, false},
                      WindowEdge{"subnormal", 0x1p-140f, false},
                      WindowEdge{"largest", std::numeric_limits<float>::max(), true},
                      WindowEdge{"negativelargest", -std::numeric_limits<float>::max(), true},
                      WindowEdge{"infinity", std::numeric_limits<float>::infinity(), false},
                      WindowEdge{"notanumber", std::numeric_limits<float>::quiet_NaN(), false}),
    [](const auto& info) { return std::string(info.param.name); });

// Every set against the portable one (the first), on the same lanes: the
// same lanes kept, with the same bits, and the dropped ones zero.
TEST(BatchKernel, EverySetKeepsThePortableLanesWithTheSameBits) {
  const std::vector<Kernel> kernels = testing::fastkernels();
  if (kernels.size() < 2) GTEST_SKIP() << "no AVX2 on this processor";
  const Factored f = factored(40, 80);
  const std::int32_t n = f.a.order();
  std::mt19937 random(11);
  std::uniform_real_distribution<float> mantissa(-1.0f, 1.0f);
  std::uniform_int_distribution<int> binade(-126, 127);
  for (int round = 0; round < 20; ++round) {
    std::vector<double> rows(static_cast<std::size_t>(n) * detail::kernels::batchlanes);
    for (double& v : rows) {
      const float x = std::ldexp(mantissa(random), binade(random) / (1 + round % 4));
      v = detail::kernels::batchadmits(x) ? x : 0.0;
    }
    const std::vector<double> start = rows;
    const std::uint32_t portable = testing::kernelsof(kernels[0]).batch.substitute(
        f.a.data().data(), n, f.ipvt.data(), rows.data(), 0xFFu);
    for (std::size_t k = 1; k < kernels.size(); ++k) {
      std::vector<double> other = start;
      const std::uint32_t kept = testing::kernelsof(kernels[k]).batch.substitute(
          f.a.data().data(), n, f.ipvt.data(), other.data(), 0xFFu);
      EXPECT_EQ(portable, kept) << testing::nameof(kernels[k]) << ", round " << round;
      EXPECT_EQ(0, std::memcmp(rows.data(), other.data(), rows.size() * sizeof(double)))
          << testing::nameof(kernels[k]) << ", round " << round;
    }
  }
}

// Right-hand sides for the one-loading kernel, zero or in the batch's
// window: over a few binades when `spread` is small, nearly every one when
// it is large.
std::vector<float> randomrhs(std::int32_t n, int spread, std::mt19937& random) {
  std::uniform_real_distribution<float> mantissa(-1.0f, 1.0f);
  std::uniform_int_distribution<int> binade(-140, 120);
  std::vector<float> rhs(static_cast<std::size_t>(n));
  for (float& v : rhs) {
    const float x = std::ldexp(mantissa(random), binade(random) % spread);
    v = detail::kernels::batchadmits(x) ? x : 0.0f;
  }
  return rhs;
}

std::vector<double> widened(const std::vector<float>& values) {
  std::vector<double> b(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) b[i] = detail::kernels::widen(values[i]);
  return b;
}


SingleOutcome substituteone(Kernel kernel, const Factored& f, std::vector<double>& b, bool redo) {
  return testing::kernelsof(kernel).batch.substituteone(f.a.data().data(), f.a.order(),
                                                        f.ipvt.data(), b.data(), redo);
}

TEST(BatchKernel, TheOneLoadingKernelKeepsOnlyTheReferenceSolveAndRaisesNoFlagForIt) {
  // Orders 3, 4, 5 and 90: every tail of four rows, and long columns. At
  // order 3 a multiplier of -1 makes exact midpoints of some updates.
  for (const auto& [npts, terms] : {std::pair{1, 2}, {2, 2}, {1, 4}, {30, 60}}) {
    const Factored f = factored(npts, terms);
    const std::int32_t n = f.a.order();
    std::mt19937 random(static_cast<unsigned>(13 + n));
    for (const Kernel kernel : testing::fastkernels()) {
      std::int32_t kept = 0;
      std::int32_t redone = 0;  // kept only with the midpoints made again
      for (int round = 0; round < 40; ++round) {
        const bool few = round % 2 == 0;
        const std::vector<float> rhs = randomrhs(n, few ? 4 : 120, random);
        std::vector<float> reference = rhs;
        const std::uint32_t flags =
            testing::flagsof([&] { detail::substitute(f.a, f.ipvt, reference); });
        for (const bool redo : {false, true}) {
          std::vector<double> b = widened(rhs);
          const SingleOutcome outcome = substituteone(kernel, f, b, redo);
          if (redo) {
            EXPECT_NE(outcome, SingleOutcome::midpoint);
          }
          if (outcome != SingleOutcome::kept) continue;
          if (few) (redo ? redone : kept) += 1;
          std::vector<float> solution(b.size());
          for (std::size_t i = 0; i < b.size(); ++i) solution[i] = detail::kernels::narrow(b[i]);
          EXPECT_EQ(bitsof(reference), bitsof(solution))
              << testing::nameof(kernel) << " order " << n << (redo ? ", midpoints redone" : "");
          EXPECT_EQ(flags, 0u) << testing::nameof(kernel) << " order " << n;
        }
      }
      EXPECT_EQ(redone, 20) << "right-hand sides of a few binades stay on the double path, order "
                            << n;
      EXPECT_LE(kept, redone);
      if (n == 3) {
        EXPECT_LT(kept, redone) << "some midpoints met at order 3";
      }
    }
  }
}

TEST(BatchKernel, TheOneLoadingKernelRefusesAnUpdateOutsideItsWindow) {
  const Factored f = factored(10, 20);
  const std::int32_t n = f.a.order();
  for (const Kernel kernel : testing::fastkernels()) {
    for (const bool redo : {false, true}) {
      // The largest finite loads: their updates leave the window upwards.
      std::vector<double> huge(static_cast<std::size_t>(n), 0.0);
      for (std::int32_t i = 0; i < 10; ++i) huge[static_cast<std::size_t>(i)] = 3.0e38;
      EXPECT_EQ(substituteone(kernel, f, huge, redo), SingleOutcome::refused)
          << testing::nameof(kernel);
      // The least normal ones: their quotients and updates fall below it.
      std::vector<double> tiny(static_cast<std::size_t>(n), 0.0);
      for (std::int32_t i = 0; i < 10; ++i)
        tiny[static_cast<std::size_t>(i)] = std::ldexp(1.0 + i / 16.0, -125);
      EXPECT_EQ(substituteone(kernel, f, tiny, redo), SingleOutcome::refused)
          << testing::nameof(kernel);
    }
  }
}

TEST(BatchKernel, EverySetKeepsThePortableSingleLoadingsWithTheSameBits) {
  const std::vector<Kernel> kernels = testing::fastkernels();
  if (kernels.size() < 2) GTEST_SKIP() << "no AVX2 on this processor";
  // Order 121: a tail of one row in the first step; order 3: midpoints.
  for (const auto& [npts, terms] : {std::pair{40, 81}, {1, 2}}) {
    const Factored f = factored(npts, terms);
    const std::int32_t n = f.a.order();
    std::mt19937 random(17);
    for (int round = 0; round < 40; ++round) {
      const std::vector<double> rhs = widened(randomrhs(n, 4 + 30 * (round % 4), random));
      for (const bool redo : {false, true}) {
        std::vector<double> portable = rhs;
        const SingleOutcome a = substituteone(kernels[0], f, portable, redo);
        for (std::size_t k = 1; k < kernels.size(); ++k) {
          std::vector<double> other = rhs;
          const SingleOutcome b = substituteone(kernels[k], f, other, redo);
          EXPECT_EQ(a, b) << testing::nameof(kernels[k]) << ", order " << n << ", round " << round;
          if (a == SingleOutcome::kept && b == SingleOutcome::kept) {
            EXPECT_EQ(0,
                      std::memcmp(portable.data(), other.data(), other.size() * sizeof(double)))
                << testing::nameof(kernels[k]);
          }
        }
      }
    }
  }
}

// --- The system's own behaviour ---------------------------------------------------------

FitResults resultsof(std::vector<float>& coeff, std::vector<float>& cl, std::vector<float>& cd,
                     std::vector<float>& drag, std::vector<std::uint32_t>& flags) {
  return {coeff, cl, cd, drag, flags};
}

// The loadings of a system are solved by the set it was made with: avx2
// stays avx2 where the processor has AVX-512 too, and automatic is the
// processor's best. Every set gives the same bits, so only the fit's own
// account shows it.
TEST(FactorisedSystem, SolvesWithTheKernelItWasMadeWith) {
  const Stations s = cosine(10, 20, true);
  const std::vector<float> loads = mixedloadings(s, 9);
  const std::vector<Kernel> available = testing::fastkernels();
  for (const Kernel asked : {Kernel::reference, Kernel::portable, Kernel::avx2, Kernel::avx512,
                             Kernel::automatic}) {
    const Kernel expected = detail::kernelthatruns(
        asked, std::find(available.begin(), available.end(), Kernel::avx2) != available.end(),
        std::find(available.begin(), available.end(), Kernel::avx512) != available.end());
    Context made;
    made.kernel = asked;
    const FactorisedSystem system(s.y, s.span, s.terms, s.symloading, made);
    std::vector<float> coeff(9 * 20), cl(9), cd(9), drag(9);
    std::vector<std::uint32_t> flags(9);
    std::vector<FactorisationRun> runs;
    Context ctx;
    ctx.kernel = Kernel::portable;  // not looked at by the fit
    ctx.threads = 1;
    ctx.runrecord = [&runs](const FactorisationRun& run) { runs.push_back(run); };
    system.fit(loads, s.sref, resultsof(coeff, cl, cd, drag, flags), ctx);
    ASSERT_EQ(runs.size(), 1u) << ::testing::PrintToString(asked);
    EXPECT_EQ(runs[0].kernel, expected) << ::testing::PrintToString(asked);
    EXPECT_EQ(system.kernel(), asked);
  }
}

TEST(FactorisedSystem, TheCallersFlagsStayAndTheLoadingsFlagsAreRaised) {
  const Stations s = cosine(10, 20, true);
  const FactorisedSystem system(s.y, s.span, s.terms, s.symloading);
  const std::vector<float> loads = mixedloadings(s, 3);  // the third has a NaN: no flag
  std::vector<float> coeff(60), cl(3), cd(3), drag(3);
  std::vector<std::uint32_t> flags(3);
  std::vector<float> signalling = loads;
  signalling[15] = std::bit_cast<float>(0x7FA00000u);
  floatingflags::clear();
  floatingflags::raise(floatingflags::overflow);
  system.fit(signalling, s.sref, resultsof(coeff, cl, cd, drag, flags));
  const std::uint32_t after = floatingflags::raised() & fitflags::reported;
  floatingflags::clear();
  EXPECT_EQ(flags[0], 0u);
  EXPECT_EQ(flags[1] & fitflags::invalid, fitflags::invalid);
  EXPECT_EQ(after, fitflags::overflow | flags[1] | flags[2]);
}

// No fit's factors hold a subnormal in practice (the sines are zero or far
// above the subnormal range, and the elimination would need cancellations
// of some eighty bits), so one is put into a system's factors here, where
// the solve takes it, and the library's own check looked at again. Such
// factors are the reference's to solve, in a group of lanes or a few
// loadings alike: the reference's bits and its denormal flag.
TEST(FactorisedSystem, FactorsHoldingASubnormalAreSolvedAsTheReferenceSolvesThem) {
  const Stations s = cosine(10, 20, true);
  for (const Kernel kernel : testing::fastkernels()) {
    Context ctx;
    ctx.kernel = kernel;
    const FactorisedSystem system(s.y, s.span, s.terms, s.symloading, ctx);
    auto& parts = const_cast<FactorisedSystem::Parts&>(system.parts());
    ASSERT_TRUE(parts.lanesready);
    const std::int32_t n = parts.order();
    parts.factors(n, 1) = 1.0e-40f;  // a multiplier every forward substitution takes
    parts.lanesready = detail::lanesmaytake(parts.factors);
    for (const std::size_t count : {3u, 8u}) {
      const std::vector<float> loads = mixedloadings(s, count);
      const std::vector<testing::LoadingOutcome> batch = batchfit(system, s, loads, count, 1);
      for (std::size_t k = 0; k < count; ++k) {
        std::vector<float> rhs(static_cast<std::size_t>(n), 0.0f);
        const std::uint32_t flags = testing::flagsof([&] {
          detail::loads(std::span<const float>(loads).subspan(k * s.y.size(), s.y.size()), s.span,
                        std::span<float>(rhs).first(s.y.size()));
          detail::solve(parts.factors, parts.ipvt, rhs, Kernel::reference);
        });
        ASSERT_NE(flags & fitflags::denormal, 0u) << "the reference takes the subnormal";
        EXPECT_EQ(batch[k].coeff, bitsof(std::span<const float>(rhs).subspan(s.y.size())))
            << kernelname(kernel) << ", " << count << " loadings, loading " << k;
        EXPECT_NE(batch[k].flags & fitflags::denormal, 0u)
            << kernelname(kernel) << ", " << count << " loadings, loading " << k;
      }
    }
  }
}

TEST(FactorisedSystem, OutputsOfTheWrongSizeAreAllNotANumber) {
  const Stations s = cosine(4, 8, true);
  const FactorisedSystem system(s.y, s.span, s.terms, s.symloading);
  std::vector<float> loads(4 * 2 + 1, 1.0f);  // one load too many for two loadings
  std::vector<float> coeff(16), cl(2), cd(2), drag(2);
  std::vector<std::uint32_t> flags(2, 7u);
  system.fit(loads, s.sref, resultsof(coeff, cl, cd, drag, flags));
  for (const float v : coeff) EXPECT_TRUE(std::isnan(v));
  for (const float v : cl) EXPECT_TRUE(std::isnan(v));
  for (const std::uint32_t f : flags) EXPECT_EQ(f, 0u);
}

TEST(FactorisedSystem, ArraysNotHadGiveNotANumberForEveryLoading) {
  const Stations s = cosine(4, 8, true);
  Context ctx;
  std::int32_t told = 0;
  ctx.arrayfailure = [&told](ArrayFailure) { ++told; };
  // An order beyond the size rule: the matrix cannot be had.
  const std::vector<float> y(4, 0.0f);
  const FactorisedSystem system(y, s.span, std::numeric_limits<std::int32_t>::max(), 1, ctx);
  EXPECT_EQ(told, 1);
  EXPECT_FALSE(system.complete());
  EXPECT_TRUE(std::isnan(system.condition()));

  // Too large for its matrix, not for its loadings: every result not a number.
  const FactorisedSystem large(y, s.span, 1 << 20, 1, ctx);
  EXPECT_EQ(told, 2);
  EXPECT_FALSE(large.complete());
  EXPECT_EQ(large.stations(), 4);
  std::vector<float> loads(8, 1.0f), coeff(2u << 20, 0.0f), cl(2), cd(2), drag(2);
  std::vector<std::uint32_t> flags(2);
  large.fit(loads, s.sref, resultsof(coeff, cl, cd, drag, flags), ctx);
  EXPECT_EQ(told, 2) << "no work arrays asked for";
  EXPECT_TRUE(std::all_of(coeff.begin(), coeff.end(), [](float v) { return std::isnan(v); }));
  EXPECT_TRUE(std::isnan(cl[1]) && std::isnan(cd[1]));
}

TEST(FactorisedSystem, AnEmptyBatchChangesNothing) {
  const Stations s = cosine(4, 8, true);
  const FactorisedSystem system(s.y, s.span, s.terms, s.symloading);
  floatingflags::clear();
  system.fit({}, s.sref, {});
  EXPECT_EQ(floatingflags::raised() & fitflags::reported, 0u);
}

TEST(FactorisedSystem, HoldsFourBytesAnElementOfItsMatrix) {
  const Stations s = cosine(100, 200, true);
  const FactorisedSystem system(s.y, s.span, s.terms, s.symloading);
  EXPECT_GE(system.bytes(), 4u * 300 * 300);
  EXPECT_LT(system.bytes(), 4u * 300 * 300 + 8192);
}

}  // namespace
}  // namespace vortlindrag
