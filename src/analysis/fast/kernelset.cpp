// The kernel sets and the choice among them.
#include "analysis/fast/kernelset.hpp"

#include <cstdint>

#include "base/platform.hpp"

#if VORTLIN_X86
#include <cpuid.h>
#endif

namespace vortlindrag::detail {

namespace kernels {

bool processorhasavx2fma() {
#if VORTLIN_X86
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
  return false;
#endif
}

#if VORTLIN_X86
namespace {

// The state components the system saves for this process (xgetbv 0).
std::uint64_t savedstate() {
  // The instruction faults unless the system has enabled it, so the caller must have seen the
  // OSXSAVE bit first.
  std::uint32_t low = 0;
  std::uint32_t high = 0;
  asm volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  return (static_cast<std::uint64_t>(high) << 32) | low;
}

}  // namespace
#endif

// The order matters: OSXSAVE is tested before xgetbv runs, and the saved state before the
// instruction sets count. A system that saves only x87, xmm and ymm state reports 0x7, which lacks
// the 0xE0 part of zmmstate, so the answer is false whatever the processor offers.
bool processorhasavx512() {
#if VORTLIN_X86
  unsigned eax = 0;
  unsigned ebx = 0;
  unsigned ecx = 0;
  unsigned edx = 0;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
  constexpr unsigned osxsave = 1u << 27;
  if ((ecx & osxsave) == 0) return false;
  // xmm, ymm, the opmask registers, the upper halves of zmm0-15 and zmm16-31.
  constexpr std::uint64_t zmmstate = 0x2 | 0x4 | 0x20 | 0x40 | 0x80;
  if ((savedstate() & zmmstate) != zmmstate) return false;
  // This overwrites all four registers, so the leaf 1 bits must have been used by now.
  if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) return false;
  constexpr unsigned f = 1u << 16;
  constexpr unsigned dq = 1u << 17;
  constexpr unsigned bw = 1u << 30;
  constexpr unsigned vl = 1u << 31;
  constexpr unsigned wanted = f | dq | bw | vl;
  // AVX2 and FMA are required too because the avx512 set borrows AVX2 kernels.
  return (ebx & wanted) == wanted && processorhasavx2fma();
#else
  return false;
#endif
}

}  // namespace kernels

namespace {

// Built on the first call and then kept, so its address is stable; kernelof tells the sets apart
// by address.
const KernelSet& portableset() {
  static const KernelSet set{kernels::portabletiles(),
                             {kernels::columnupdateportable, kernels::solvetileportable},
                             kernels::nansumportable,
                             {kernels::batchsubstituteportable, kernels::singlesubstituteportable},
                             "portable"};
  return set;
}

#if VORTLIN_X86
const KernelSet& avx2set() {
  static const KernelSet set{kernels::avx2tiles(),
                             {kernels::columnupdateavx2, kernels::solvetileavx2},
                             kernels::nansumavx2,
                             {kernels::batchsubstituteavx2, kernels::singlesubstituteavx2},
                             "avx2"};
  return set;
}

// The elimination's tiles, the NaN sum and the batched solve's lanes on
// 512-bit registers. The solve's column update and tile, bound by reading
// the matrix rather than by their arithmetic, and the one-loading kernel
// are the AVX2 set's.
const KernelSet& avx512set() {
  static const KernelSet set{kernels::avx512tiles(),
                             {kernels::columnupdateavx2, kernels::solvetileavx2},
                             kernels::nansumavx512,
                             {kernels::batchsubstituteavx512, kernels::singlesubstituteavx2},
                             "avx512"};
  return set;
}
#endif

}  // namespace

// Requests only ever step down: avx512 asked with only avx2 true gives avx2, and automatic with
// neither gives portable. Asking for avx2 never yields avx512, even where that is available.
Kernel kernelthatruns(Kernel asked, bool avx2, bool avx512) {
  switch (asked) {
    case Kernel::reference:
    case Kernel::portable:
      return asked;
    case Kernel::automatic:
    case Kernel::avx512:
      if (avx512) return Kernel::avx512;
      [[fallthrough]];
    case Kernel::avx2:
      return avx2 ? Kernel::avx2 : Kernel::portable;
  }
  // Reached only by a value that names no enumerator.
  return Kernel::portable;
}

const KernelSet* kernelset(Kernel kernel) {
  // Detection runs on the first call only; later calls reuse the two answers.
  static const bool avx2 = kernels::processorhasavx2fma();
  static const bool avx512 = kernels::processorhasavx512();
  switch (kernelthatruns(kernel, avx2, avx512)) {
    case Kernel::reference:
      return nullptr;
#if VORTLIN_X86
    case Kernel::avx2:
      return &avx2set();
    case Kernel::avx512:
      return &avx512set();
#endif
    // Takes the portable kernel and, where the x86 cases are not built, everything but reference.
    default:
      return &portableset();
  }
}

// Compares addresses, not contents, so a copy of the avx2 or avx512 set would be reported as
// portable. Pass the pointer that kernelset returned.
Kernel kernelof(const KernelSet* set) {
  if (set == nullptr) return Kernel::reference;
#if VORTLIN_X86
  if (set == &avx2set()) return Kernel::avx2;
  if (set == &avx512set()) return Kernel::avx512;
#endif
  return Kernel::portable;
}

std::vector<Kernel> kernelsonthisprocessor() {
  std::vector<Kernel> available{Kernel::portable};
  if (kernels::processorhasavx2fma()) available.push_back(Kernel::avx2);
  // This test includes AVX2 and FMA, so avx512 is never listed without avx2 before it.
  if (kernels::processorhasavx512()) available.push_back(Kernel::avx512);
  return available;
}

}  // namespace vortlindrag::detail
