// The signalling-NaN guard of the fast elimination. An x87 operation meeting
// a signalling NaN and a quiet one returns the quiet one, while a signalling
// NaN loaded first is quieted at the load: which payload survives depends on
// how the compiler laid out the reference's instructions. Arithmetic never
// makes a signalling NaN, so only an input can hold one; such an input goes
// to the reference itself.
// Relies on: a scan on the bits alone, which raises no flag.
#include "analysis/fast/nanguard.hpp"

#include <atomic>

#include "analysis/fast/exactness.hpp"
#include "analysis/fast/kernels/floatbits.hpp"
#include "analysis/helperthreads.hpp"

namespace vortlindrag::detail {

namespace {

using kernels::bitsof;

bool signallingnanamong(const float* x, std::int64_t count) {
  std::uint32_t found = 0;
  for (std::int64_t i = 0; i < count; ++i) {
    const std::uint32_t bits = bitsof(x[i]);
    const std::uint32_t magnitude = bits & magnitudemask;
    found |= static_cast<std::uint32_t>(magnitude > infinitybits) &
             static_cast<std::uint32_t>(magnitude < quietnanleast);
  }
  return found != 0;
}

}  // namespace

bool holdssignallingnan(const Matrix& a, HelperTeam& team) {
  constexpr std::int32_t columnsatonce = 64;
  const std::int32_t n = a.order();
  std::atomic<bool> found{false};
  spreadover(team, n, columnsatonce, [&](std::int32_t first, std::int32_t last) {
    const auto count = static_cast<std::int64_t>(last - first) * n;
    const float* x =
        a.data().data() + static_cast<std::size_t>(first) * static_cast<std::size_t>(n);
    if (signallingnanamong(x, count)) found.store(true, std::memory_order_relaxed);
  });
  return found.load();
}

}  // namespace vortlindrag::detail
