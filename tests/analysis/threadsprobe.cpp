// Test helper: prints the threads a fit of the smallest threaded order runs
// on when none are asked for, as the fit itself records them, so that a test
// can run it under an affinity mask or an OMP_NUM_THREADS of its choosing.
#include <cstdio>
#include <vector>

#include "analysis/helperthreads.hpp"
#include "bordered.hpp"
#include "vortlin/vortlindrag.hpp"

int main() {
  using namespace vortlindrag;
  constexpr std::int32_t npts = detail::smallestthreadedorder / 3;
  const std::vector<float> y = testing::cosinestations(npts, 10.0f, false);
  const std::vector<float> ccl(y.size(), 1.0f);
  std::vector<float> coeff(static_cast<std::size_t>(detail::smallestthreadedorder - npts));
  std::vector<FactorisationRun> runs;
  Context ctx;
  ctx.kernel = Kernel::portable;
  ctx.threads = 0;
  ctx.runrecord = [&runs](const FactorisationRun& run) { runs.push_back(run); };
  computefouriercoefficients(y, ccl, 10.0f, 0, coeff, ctx);
  if (runs.size() != 1) return 1;
  std::printf("%d\n", static_cast<int>(runs[0].threads));
  return 0;
}
