// The kernel sets and the choice among them.
#include "analysis/fast/kernelset.hpp"

#include "base/platform.hpp"

namespace vortlindrag::detail {

namespace kernels {

bool processorhasavx2fma() {
#if VORTLIN_X86
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
  return false;
#endif
}

}  // namespace kernels

namespace {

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
#endif

}  // namespace

const KernelSet* kernelset(Kernel kernel) {
  if (kernel == Kernel::reference) return nullptr;
#if VORTLIN_X86
  static const bool avx2 = kernels::processorhasavx2fma();
  if (kernel != Kernel::portable && avx2) return &avx2set();
#endif
  return &portableset();
}

Kernel kernelof(const KernelSet* set) {
  if (set == nullptr) return Kernel::reference;
#if VORTLIN_X86
  if (set == &avx2set()) return Kernel::avx2;
#endif
  return Kernel::portable;
}

std::vector<Kernel> kernelsonthisprocessor() {
  std::vector<Kernel> available{Kernel::portable};
  if (kernels::processorhasavx2fma()) available.push_back(Kernel::avx2);
  return available;
}

}  // namespace vortlindrag::detail
