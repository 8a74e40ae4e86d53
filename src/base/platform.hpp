// Internal: the one switch between processor-specific code and portable C++.
//
// VORTLIN_X86 says whether the processor family is x86: only there are the
// AVX2+FMA kernels built and the floating-point flags read from the
// processor itself; elsewhere only the portable kernels exist, every choice
// falls back to them, and the flags are the standard <cfenv> ones.
// VORTLIN_AVX2 is the target attribute every AVX2+FMA function carries, so
// that those files are compiled like every other (no -mavx2 for the build)
// and only run where the kernel set found the processor able.
// VORTLIN_AVX512 is the same for the AVX-512 functions (F, DQ, BW and VL with
// FMA): an attribute rather than flags for their files, so that no inline
// function of a shared header is compiled there with instructions that an
// AVX2-only processor lacks and then picked by the linker for every caller.
#pragma once

#if defined(__x86_64__) || defined(__i386__)
#define VORTLIN_X86 1
#define VORTLIN_AVX2 __attribute__((target("avx2,fma")))
#define VORTLIN_AVX512 __attribute__((target("avx2,fma,avx512f,avx512dq,avx512bw,avx512vl")))
#else
#define VORTLIN_X86 0
#endif
