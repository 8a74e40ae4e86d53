// Test helper: prints the threads a piece of work runs on when none are
// asked for, as the work itself records them, so that a test can run it
// under an affinity mask or an OMP_NUM_THREADS of its choosing. Without an
// argument the work is a fit of the smallest threaded order; with "batch",
// a factorised system's fit of enough loadings to keep many threads busy.
#include <cstdio>
#include <string_view>
#include <vector>

#include "analysis/helperthreads.hpp"
#include "bordered.hpp"
#include "vortlin/factorised.hpp"
#include "vortlin/vortlindrag.hpp"

namespace {

using namespace vortlindrag;

void fit(const Context& ctx) {
  constexpr std::int32_t npts = detail::smallestthreadedorder / 3;
  const std::vector<float> y = testing::cosinestations(npts, 10.0f, false);
  const std::vector<float> ccl(y.size(), 1.0f);
  std::vector<float> coeff(static_cast<std::size_t>(detail::smallestthreadedorder - npts));
  computefouriercoefficients(y, ccl, 10.0f, 0, coeff, ctx);
}

// 256 loadings at 100 stations and 200 terms: 32 groups of lanes, some
// eleven milliseconds of solves, work for ten threads and more.
void batch(const Context& ctx) {
  constexpr std::size_t npts = 100, terms = 200, count = 256;
  const std::vector<float> y = testing::cosinestations(npts, 10.0f, true);
  const FactorisedSystem system(y, 10.0f, terms, 1);
  const std::vector<float> loads(count * npts, 1.0f);
  std::vector<float> coeff(count * terms), cl(count), cd(count), drag(count);
  std::vector<std::uint32_t> flags(count);
  system.fit(loads, 20.0f, {coeff, cl, cd, drag, flags}, ctx);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<FactorisationRun> runs;
  Context ctx;
  ctx.kernel = Kernel::portable;
  ctx.threads = 0;
  ctx.runrecord = [&runs](const FactorisationRun& run) { runs.push_back(run); };
  if (argc > 1 && std::string_view(argv[1]) == "batch") {
    batch(ctx);
  } else {
    fit(ctx);
  }
  if (runs.size() != 1) return 1;
  std::printf("%d\n", static_cast<int>(runs[0].threads));
  return 0;
}
