// The one place where the tile kernel is chosen.
#include "analysis/fast/kernels/tilekernel.hpp"

namespace vortlindrag::detail::kernels {

bool processorhasavx2fma() {
#if defined(__x86_64__) || defined(__i386__)
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
  return false;
#endif
}

const TileKernels& choosekernels(KernelChoice choice) {
#if defined(__x86_64__) || defined(__i386__)
  if (choice != KernelChoice::portable && processorhasavx2fma()) return avx2kernels();
#endif
  return portablekernels();
}

}  // namespace vortlindrag::detail::kernels
