// The fast elimination against the reference on one arbitrary matrix, with
// every kernel set this processor runs: any difference in the factors, the
// pivots or the raised floating-point flags (invalid, division by zero,
// overflow, underflow) aborts.
//
// Input layout (missing bytes read as zero):
//   byte 0: order - 1 (orders 1 to 80; beyond 64 the panels and the tile
//           kernels of trailing columns take part), or order - 121 with
//           bit 3 of byte 1 (orders 121 to 200: 64-row tiles below the
//           first panel, and below the second from 193 on)
//   byte 1: how the elements are made, bits 0-1:
//           0 raw 32-bit patterns (NaN payloads, infinities, subnormals),
//           1 small integers over 8 (exact cancellations, zeros of both signs),
//           2 1 + k 2^-23 scaled, and a first column and row of multipliers
//             and pivot-row values 2^-12 (1 -+ 2^-18), so that step 1 meets
//             the halfway cases,
//           3 one byte per element: a mix of all three;
//           bit 2 repeats the first row at the bottom (an exactly zero pivot);
//           bit 3 the larger orders;
//           bits 4-5: the threads of the elimination less one (1 to 4), for
//           the orders up to 80 (the larger ones on one thread: their
//           element-by-element updates, slow under the fuzzer's
//           instrumentation, took seconds an input on several threads).
//   then the elements, column after column.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "analysis/fast/kernelset.hpp"
#include "analysis/fast/lufast.hpp"
#include "analysis/lu.hpp"
#include "base/floatingflags.hpp"

namespace {

using vortlindrag::Matrix;

class Input {
public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  std::uint32_t word() {
    std::uint32_t w = 0;
    for (int b = 0; b < 4; ++b) w |= static_cast<std::uint32_t>(byte()) << (8 * b);
    return w;
  }

private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

float nearhalfway(std::uint8_t code) {
  const float k = static_cast<float>(code & 7);
  const float x = std::ldexp(1.0f + k * std::ldexp(1.0f, -23), (code >> 3) % 16 - 8);
  return (code & 0x80) ? -x : x;
}

float halfwayfactor(std::uint8_t code) {
  const float factors[] = {std::ldexp(1.0f - std::ldexp(1.0f, -18), -12),
                           std::ldexp(1.0f + std::ldexp(1.0f, -18), -12), std::ldexp(1.0f, -12)};
  const float f = factors[code % 3];
  return (code & 0x80) ? -f : f;
}

float element(Input& in, int style) {
  switch (style) {
    case 0:
      return std::bit_cast<float>(in.word());
    case 1:
      return static_cast<float>(static_cast<std::int8_t>(in.byte())) / 8.0f;
    case 2:
      return nearhalfway(in.byte());
    default: {
      const std::uint8_t code = in.byte();
      if (code < 32) return std::bit_cast<float>(in.word());
      if (code < 128) return static_cast<float>(static_cast<std::int8_t>(in.byte())) / 8.0f;
      return nearhalfway(in.byte());
    }
  }
}

struct Outcome {
  std::vector<float> factors;
  std::vector<std::int32_t> ipvt;
  unsigned flags = 0;
};

void clearflags() { vortlindrag::floatingflags::clear(); }
// Invalid, division by zero, overflow, underflow. Not inexact, and not
// denormal: whether the reference raises it depends on how its loads were
// compiled and instrumented.
unsigned raisedflags() {
  namespace flags = vortlindrag::floatingflags;
  return flags::raised() &
         (flags::invalid | flags::dividebyzero | flags::overflow | flags::underflow);
}

template <class Eliminate>
Outcome run(const Matrix& original, Eliminate eliminate) {
  Matrix a;
  a.create(original.order());
  std::copy(original.data().begin(), original.data().end(), a.data().begin());
  Outcome outcome;
  outcome.ipvt.resize(static_cast<std::size_t>(a.order()));
  clearflags();
  eliminate(a, outcome.ipvt);
  outcome.flags = raisedflags();
  outcome.factors.assign(a.data().begin(), a.data().end());
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  const std::uint8_t order = in.byte();
  const std::uint8_t how = in.byte();
  const std::int32_t n = (how & 8) ? 121 + order % 80 : 1 + order % 80;
  const int style = how & 3;
  Matrix a;
  a.create(n);
  for (float& e : a.data()) e = element(in, style);
  if (style == 2) {
    a(1, 1) = -1.0f;
    for (std::int32_t i = 2; i <= n; ++i) a(i, 1) = halfwayfactor(in.byte());
    for (std::int32_t j = 2; j <= n; ++j)
      a(1, j) = std::ldexp(halfwayfactor(in.byte()), (j % 16) - 8);
  }
  if ((how & 4) && n > 1) {
    for (std::int32_t j = 1; j <= n; ++j) a(n, j) = a(1, j);
  }
  const std::int32_t threads = (how & 8) ? 1 : 1 + ((how >> 4) & 3);

  const Outcome reference =
      run(a, [](Matrix& m, std::span<std::int32_t> p) { vortlindrag::detail::eliminate(m, p); });
  static const std::vector<vortlindrag::Kernel> sets =
      vortlindrag::detail::kernelsonthisprocessor();
  for (const vortlindrag::Kernel kernel : sets) {
    const vortlindrag::detail::KernelSet& kernels = *vortlindrag::detail::kernelset(kernel);
    const Outcome fast = run(a, [&](Matrix& m, std::span<std::int32_t> p) {
      vortlindrag::detail::eliminatefast(m, p, kernels, threads);
    });
    if (reference.ipvt != fast.ipvt) std::abort();
    if (std::memcmp(reference.factors.data(), fast.factors.data(),
                    reference.factors.size() * sizeof(float)) != 0) {
      std::abort();
    }
    if (reference.flags != fast.flags) std::abort();
  }
  return 0;
}
