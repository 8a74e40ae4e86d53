// Internal: the kernel set, every entry of the fast path in one table, and
// the one place that picks it.
//
// The fast elimination, the fast sweeps and the fast solve reach the
// processor-specific code only through a KernelSet. The portable set is a
// complete reference for every entry: the AVX2 set gives the same bits and
// flags, and a test runs both over the same inputs. Kernel::reference has no
// set: it runs the reference procedures of lu.cpp.
#pragma once

#include <vector>

#include "analysis/fast/kernels/batchkernel.hpp"
#include "analysis/fast/kernels/columnupdate.hpp"
#include "analysis/fast/kernels/nansum.hpp"
#include "analysis/fast/kernels/tilekernel.hpp"
#include "vortlin/vortlindrag.hpp"

namespace vortlindrag::detail {

namespace kernels {

// True where the processor runs AVX2 and FMA instructions (false where the
// kernels for them are not built).
bool processorhasavx2fma();

// True where the processor runs AVX-512 F, DQ, BW and VL instructions besides
// AVX2 and FMA, and the system saves the opmask and zmm registers.
bool processorhasavx512();

}  // namespace kernels

struct KernelSet {
  kernels::TileKernels elimination;  // tiles, triangles, packing, rows kept by zero steps
  kernels::SolveKernels solve;       // the solve's column update and tile
  kernels::NanSumUpdate nansum;      // the estimate's chains that have become NaN
  kernels::BatchKernels batch;       // many loadings' substitutions at once
  const char* name;
};

// The arithmetic that runs for a kernel asked for on a processor with AVX2
// and FMA (avx2) and with AVX-512 besides (avx512): never automatic, never a
// set the processor lacks. kernelset's choice, told the processor's sets.
Kernel kernelthatruns(Kernel asked, bool avx2, bool avx512);

// The set for a kernel: automatic takes AVX-512 where the processor has it,
// else AVX2+FMA where it has them (asked once); avx512 on a processor
// without AVX-512 gives the avx2 set, and avx2 on one without AVX2 the
// portable set; reference gives none (nullptr).
const KernelSet* kernelset(Kernel kernel);

// The kernel a set runs: reference for none, else portable, avx2 or avx512.
Kernel kernelof(const KernelSet* set);

// The kernels other than reference and automatic that run on this
// processor, portable first: what a test of fast against reference covers.
std::vector<Kernel> kernelsonthisprocessor();

}  // namespace vortlindrag::detail
