// Internal: the intrinsics of the 512-bit kernel files.
//
// g++ 12 warns of the self-initialised "undefined" vectors that its own
// AVX-512 intrinsics start from, and only for them: the warning is silenced
// around the header alone, never in the kernels' own code.
#pragma once

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#else
#include <immintrin.h>
#endif
