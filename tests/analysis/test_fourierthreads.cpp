// The fit's work spread over threads: every thread count gives the bits and
// flags of one thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "analysis/fourierfit.hpp"
#include "analysis/matrix.hpp"
#include "bitexact.hpp"
#include "bordered.hpp"
#include "vortlin/vortlindrag.hpp"

namespace vortlindrag::detail {
namespace {

using testing::bitsof;
using testing::fastkernels;
using testing::flagsof;
using testing::nameof;
using testing::Outcome;

TEST(BorderedMatrix, AnyNumberOfThreadsGivesTheMatrixOfOneThread) {
  constexpr float span = 10.0f;
  // The pairs range from a matrix of order 3 to one of order 900. More stations than terms, as in
  // 257 and 100, is no obstacle here, because the matrix is only built and never solved.
  for (const auto& [stations, terms] :
       std::vector<std::pair<int, int>>{{1, 2}, {10, 20}, {70, 140}, {257, 100}, {300, 600}}) {
    const std::int32_t npts = stations;
    const std::int32_t nterms = terms;
    const bool symmetric = npts % 2 == 0;
    const std::vector<float> y = testing::cosinestations(npts, span, symmetric);
    // The quotient and each product are worked in extended precision and rounded once to float
    // before the arc cosine.
    const float q = static_cast<float>(2.0L / span);
    std::vector<float> theta;
    for (const float station : y)
      theta.push_back(std::acos(static_cast<float>(static_cast<long double>(station) * q)));
    const auto outcomeof = [&](std::int32_t threads) {
      Matrix a;
      a.create(npts + nterms);
      Outcome outcome;
      // Only the building runs inside flagsof, so flags raised while creating the matrix are not
      // counted.
      outcome.flags =
          flagsof([&] { borderedmatrix(theta, nterms, symmetric ? 1 : 0, threads, a); });
      outcome.bits = bitsof(a.data());
      return outcome;
    };
    const Outcome one = outcomeof(1);
    for (const std::int32_t threads : {3, 8}) {
      EXPECT_SAMEOUTCOME(
          one, outcomeof(threads),
          std::to_string(npts) + " stations, " + std::to_string(threads) + " threads");
    }
  }
}

// The element in row r, column c of the fit's matrix as written on paper:
// zero upper left, sin(n(j) theta(i)) upper right and, mirrored, lower left,
// n(j)^4 times the single-precision pi/2 or pi on the lower right diagonal.
float paperelement(std::int32_t r, std::int32_t c, const std::vector<float>& theta,
                   bool symmetric) {
  const auto npts = static_cast<std::int32_t>(theta.size());
  const auto n = [&](std::int32_t j) { return symmetric ? 2 * j - 1 : j; };
  const auto sine = [&](std::int32_t i, std::int32_t j) {
    const auto product = static_cast<long double>(n(j)) * theta[static_cast<std::size_t>(i - 1)];
    return std::sin(static_cast<float>(product));
  };
  if (r <= npts && c <= npts) return 0.0f;
  if (r <= npts) return sine(r, c - npts);
  if (c <= npts) return sine(c, r - npts);
  if (r != c) return 0.0f;
  const long double harmonic = n(r - npts);
  const long double fourth = harmonic * harmonic * harmonic * harmonic;  // exact
  return static_cast<float>(static_cast<long double>(static_cast<float>(fourth)) *
                            (symmetric ? 1.5707964f : 3.1415927f));
}

// More stations and terms than one square of the transpose holds, in counts
// that leave partial squares: every element, the zeros too, is the one on
// paper, on one thread and on several.
TEST(BorderedMatrix, EveryElementIsTheOneOnPaperBeyondOneSquareOfTheTranspose) {
  constexpr float span = 10.0f;
  for (const auto& [stations, terms, symmetric] : std::vector<std::tuple<int, int, bool>>{
           {100, 50, true}, {65, 129, false}, {257, 100, true}, {130, 200, false}}) {
    const std::int32_t npts = stations;
    const std::int32_t nterms = terms;
    const std::vector<float> y = testing::cosinestations(npts, span, symmetric);
    std::vector<float> theta;
    for (const float station : y)
      theta.push_back(std::acos(static_cast<float>(station * (2.0L / span))));
    for (const std::int32_t threads : {1, 8}) {
      Matrix a;
      a.create(npts + nterms);
      borderedmatrix(theta, nterms, symmetric ? 1 : 0, threads, a);
      std::int64_t wrong = 0;
      std::string first;
      for (std::int32_t c = 1; c <= npts + nterms; ++c) {
        for (std::int32_t r = 1; r <= npts + nterms; ++r) {
          const float expected = paperelement(r, c, theta, symmetric);
          if (std::bit_cast<std::uint32_t>(a(r, c)) == std::bit_cast<std::uint32_t>(expected))
            continue;
          if (wrong++ == 0)
            first = "(" + std::to_string(r) + ", " + std::to_string(c) +
                    "): " + std::to_string(a(r, c)) + " for " + std::to_string(expected);
        }
      }
      EXPECT_EQ(wrong, 0) << npts << " stations, " << nterms << " terms, " << threads
                          << " threads; first at " << first;
    }
  }
}

// Order 600, above the order where the fit takes threads: every kernel and
// thread count against the fit on one thread.
TEST(FourierFit, AnyNumberOfThreadsGivesTheFitOfOneThread) {
  // 200 stations and 400 coefficients make the order 600.
  const std::vector<float> y = testing::cosinestations(200, 10.0f, false);
  std::vector<float> ccl(y.size());
  // 0.04 y^2 is (2y/10)^2, the elliptic part. The added 0.1 y is odd in y, so the loading is not
  // symmetric and needs the even harmonics that the clear flag allows.
  for (std::size_t i = 0; i < y.size(); ++i)
    ccl[i] = std::sqrt(1.0f - 0.04f * y[i] * y[i]) + 0.1f * y[i];
  const auto outcomeof = [&](Kernel kernel, std::int32_t threads) {
    std::vector<float> coeff(400);
    float cond = 0.0f;
    Context ctx;
    ctx.kernel = kernel;
    ctx.threads = threads;
    ctx.conditionrecord = [&cond](float c) { cond = c; };
    Outcome outcome;
    outcome.flags = flagsof([&] { computefouriercoefficients(y, ccl, 10.0f, 0, coeff, ctx); });
    outcome.bits = bitsof(coeff);
    // The condition's bits join the coefficients', so a single comparison covers both.
    outcome.bits.push_back(std::bit_cast<std::uint32_t>(cond));
    return outcome;
  };
  for (const Kernel kernel : fastkernels()) {
    // The baseline is taken anew for each kernel: threads are compared within a kernel, not across
    // kernels.
    const Outcome one = outcomeof(kernel, 1);
    for (const std::int32_t threads : {3, 8}) {
      EXPECT_SAMEOUTCOME(one, outcomeof(kernel, threads),
                         nameof(kernel) + ", " + std::to_string(threads) + " threads");
    }
  }
}

// Every kernel and thread count gives the same bits, so only the fit's own
// account shows that the choice asked for is the one that ran: the kernel
// as asked (automatic the processor's best, a set the processor lacks the
// best below it), one thread below the order where a fit takes threads and
// exactly from it as many as asked, one thread when one is asked, OpenMP's
// count when none is.
TEST(FourierFit, RunsTheKernelAndTheThreadsAskedFor) {
  const std::vector<Kernel> available = fastkernels();
  const auto has = [&](Kernel k) {
    return std::find(available.begin(), available.end(), k) != available.end();
  };
  const bool avx2 = has(Kernel::avx2);
  const bool avx512 = has(Kernel::avx512);
  const Kernel best = avx512 ? Kernel::avx512 : avx2 ? Kernel::avx2 : Kernel::portable;
  const Kernel belowavx512 = avx2 ? Kernel::avx2 : Kernel::portable;
  struct Case {
    Kernel kernel;
    std::int32_t threads;
    std::int32_t order;
    Kernel ran;
    std::int32_t ranthreads;
  };
  constexpr std::int32_t threshold = smallestthreadedorder;
  std::vector<Case> cases{
      {Kernel::portable, 4, threshold - 1, Kernel::portable, 1},
      {Kernel::portable, 4, threshold, Kernel::portable, 4},
      {Kernel::portable, 1, threshold, Kernel::portable, 1},
      {Kernel::portable, 3, threshold, Kernel::portable, 3},
      {Kernel::portable, 0, threshold, Kernel::portable, defaultthreads()},
      {Kernel::automatic, 2, threshold, best, 2},
      {Kernel::reference, 8, threshold, Kernel::reference, 1},
  };
  // avx2 stays avx2 where the processor has AVX-512 too.
  cases.push_back({Kernel::avx2, 5, threshold, belowavx512, 5});
  cases.push_back({Kernel::avx512, 1, threshold, avx512 ? Kernel::avx512 : belowavx512, 1});
  cases.push_back({Kernel::avx512, 6, threshold, avx512 ? Kernel::avx512 : belowavx512, 6});
  for (const Case& c : cases) {
    const std::int32_t npts = c.order / 3;
    const std::vector<float> y = testing::cosinestations(npts, 10.0f, false);
    const std::vector<float> ccl(y.size(), 1.0f);
    std::vector<float> coeff(static_cast<std::size_t>(c.order - npts));
    std::vector<FactorisationRun> runs;
    Context ctx;
    ctx.kernel = c.kernel;
    ctx.threads = c.threads;
    ctx.runrecord = [&runs](const FactorisationRun& run) { runs.push_back(run); };
    computefouriercoefficients(y, ccl, 10.0f, 0, coeff, ctx);
    const std::string what = nameof(c.kernel == Kernel::reference ? Kernel::portable : c.kernel) +
                             (c.kernel == Kernel::reference ? " (reference)" : "") + ", " +
                             std::to_string(c.threads) + " threads asked, order " +
                             std::to_string(c.order);
    ASSERT_EQ(runs.size(), 1u) << what;
    EXPECT_EQ(runs[0].kernel, c.ran) << what;
    EXPECT_EQ(runs[0].threads, c.ranthreads) << what;
  }
}

// The choice on the three kinds of processor, whichever this one is: a set
// is never run where the processor lacks it (an AVX2-only processor keeps
// the AVX2 set for automatic and for avx512), and none is put above the one
// asked for (avx2 stays avx2 where AVX-512 is there too).
TEST(KernelChoice, RunsTheBestSetTheProcessorHasUpToTheOneAskedFor) {
  struct Case {
    Kernel asked;
    Kernel portableonly;
    Kernel avx2only;
    Kernel withavx512;
  };
  const Case cases[] = {
      {Kernel::reference, Kernel::reference, Kernel::reference, Kernel::reference},
      {Kernel::portable, Kernel::portable, Kernel::portable, Kernel::portable},
      {Kernel::avx2, Kernel::portable, Kernel::avx2, Kernel::avx2},
      {Kernel::avx512, Kernel::portable, Kernel::avx2, Kernel::avx512},
      {Kernel::automatic, Kernel::portable, Kernel::avx2, Kernel::avx512},
  };
  for (const Case& c : cases) {
    const std::string asked = ::testing::PrintToString(c.asked) + " asked";
    EXPECT_EQ(kernelthatruns(c.asked, false, false), c.portableonly) << asked;
    EXPECT_EQ(kernelthatruns(c.asked, true, false), c.avx2only) << asked;
    EXPECT_EQ(kernelthatruns(c.asked, true, true), c.withavx512) << asked;
  }
}

#if defined(__linux__)
// The processors of this process's affinity mask, in order.
std::vector<int> allowedprocessors() {
  cpu_set_t mask;
  if (sched_getaffinity(0, sizeof mask, &mask) != 0) return {};
  std::vector<int> cpus;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &mask)) cpus.push_back(cpu);
  return cpus;
}

// What the threads probe prints when it runs on the given processors only
// (as under taskset) with OMP_NUM_THREADS set to ompnumthreads (nullptr:
// unset), or "failed" and why; `work` is its argument (nullptr: none).
std::string probethreads(const std::vector<int>& cpus, const char* ompnumthreads,
                         const char* work = nullptr) {
  std::vector<std::string> environment;
  for (char** e = environ; *e != nullptr; ++e)
    if (!std::string_view(*e).starts_with("OMP_NUM_THREADS=")) environment.emplace_back(*e);
  if (ompnumthreads != nullptr)
    environment.push_back(std::string("OMP_NUM_THREADS=") + ompnumthreads);
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string program = VORTLIN_THREADSPROBE;
  std::string argument = work != nullptr ? work : "";
  char* argv[] = {program.data(), work != nullptr ? argument.data() : nullptr, nullptr};
  cpu_set_t mask;
  CPU_ZERO(&mask);
  for (int cpu : cpus) CPU_SET(cpu, &mask);

  int out[2];
  if (pipe(out) != 0) return "failed: no pipe";
  const pid_t child = fork();
  if (child < 0) return "failed: no fork";
  if (child == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    if (sched_setaffinity(0, sizeof mask, &mask) != 0) _exit(126);
    execve(argv[0], argv, envp.data());
    _exit(127);
  }
  close(out[1]);
  std::string printed;
  char buffer[256];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
    printed.append(buffer, static_cast<std::size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return "failed: status " + std::to_string(status);
  return printed;
}
#endif

// With no count asked for and no OMP_NUM_THREADS, a large fit takes one
// thread per processor the process may run on, as taskset or a cgroup's
// cpuset leaves them (not the machine's count); OMP_NUM_THREADS still comes
// first, even beyond them.
TEST(FourierFit, TakesTheProcessorsOfTheAffinityMaskUnlessOmpNumThreadsSays) {
#if defined(__linux__)
  const std::vector<int> cpus = allowedprocessors();
  ASSERT_FALSE(cpus.empty());
  const std::vector<int> one(cpus.begin(), cpus.begin() + 1);
  struct Case {
    std::vector<int> cpus;
    const char* ompnumthreads;
    const char* printed;
  };
  std::vector<Case> cases{{one, nullptr, "1\n"}, {one, "4", "4\n"}};
  if (cpus.size() >= 2) {
    const std::vector<int> two(cpus.begin(), cpus.begin() + 2);
    cases.push_back({two, nullptr, "2\n"});
    cases.push_back({two, "3", "3\n"});
    cases.push_back({two, "garbage", "2\n"});
  }
  for (const Case& c : cases) {
    EXPECT_EQ(probethreads(c.cpus, c.ompnumthreads), c.printed)
        << c.cpus.size() << " processors, OMP_NUM_THREADS "
        << (c.ompnumthreads ? c.ompnumthreads : "unset");
  }
#else
  GTEST_SKIP() << "no affinity masks here";
#endif
}

// A factorised system's fit with no count asked for spreads its loadings
// over the same default count, bounded by the groups and the work (256
// loadings at order 300 keep ten threads busy).
TEST(BatchedFit, TakesTheDefaultThreadsWhenNoneAreAsked) {
#if defined(__linux__)
  const std::vector<int> cpus = allowedprocessors();
  ASSERT_FALSE(cpus.empty());
  const std::vector<int> one(cpus.begin(), cpus.begin() + 1);
  EXPECT_EQ(probethreads(one, nullptr, "batch"), "1\n");
  EXPECT_EQ(probethreads(one, "4", "batch"), "4\n");
  EXPECT_EQ(probethreads(one, "64", "batch"), "10\n");
  if (cpus.size() >= 2) {
    const std::vector<int> two(cpus.begin(), cpus.begin() + 2);
    EXPECT_EQ(probethreads(two, nullptr, "batch"), "2\n");
  }
#else
  GTEST_SKIP() << "no affinity masks here";
#endif
}

}  // namespace
}  // namespace vortlindrag::detail
