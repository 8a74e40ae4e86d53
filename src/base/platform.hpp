// Internal: the one switch between processor-specific code and portable C++.
//
// VORTLIN_X86 says whether the processor family is x86: only there are the
// AVX2+FMA kernels built and the floating-point flags read from the
// processor itself; elsewhere only the portable kernels exist, every choice
// falls back to them, and the flags are the standard <cfenv> ones.
// VORTLIN_AVX2 is the target attribute every AVX2+FMA function carries, so
// that those files are compiled like every other (no -mavx2 for the build)
// and only run where the kernel set found the processor able.
#pragma once

#if defined(__x86_64__) || defined(__i386__)
#define VORTLIN_X86 1
#define VORTLIN_AVX2 __attribute__((target("avx2,fma")))
#else
#define VORTLIN_X86 0
#endif
