// Internal: the one switch between processor-specific kernels and portable C++.
//
// VORTLIN_X86 says whether the AVX2+FMA kernels are built at all; on other
// processors only the portable kernels exist and every choice falls back to
// them. VORTLIN_AVX2 is the target attribute every AVX2+FMA function carries,
// so that those files are compiled like every other (no -mavx2 for the
// build) and only run where the kernel set found the processor able.
#pragma once

#if defined(__x86_64__) || defined(__i386__)
#define VORTLIN_X86 1
#define VORTLIN_AVX2 __attribute__((target("avx2,fma")))
#else
#define VORTLIN_X86 0
#endif

namespace vortlindrag::detail::kernels {

// True where the processor runs AVX2 and FMA instructions (false where the
// kernels for them are not built).
bool processorhasavx2fma();

}  // namespace vortlindrag::detail::kernels
