// The factorised system: the fit's matrix built and factorised once, then
// many loadings solved through it.
//
// Why each loading gets the single fit's bits and flags:
// - The build is computefouriercoefficients' own (buildandfactorise) less
//   its solve: the same angles, the same bordered matrix, the same
//   ludecompose with the same kernel, so the same factors, pivots and
//   estimate on any number of threads. Its flags are measured once and
//   belong to every loading.
// - A loading's right-hand side is made by the fit's own loads(): the same
//   quotients and flags.
// - Its solve is the single fit's solve (detail::solve with the system's
//   kernel), or the batch's lanes, or the one-loading kernel, which give
//   the reference's bits and, for the loadings they keep, no flag but
//   inexact where the reference raises none but inexact either
//   (fast/exactness.hpp, part 7; fast/kernels/batchkernel.hpp). A loading
//   a lane drops goes to the one-loading kernel, with its midpoints made
//   again; one that kernel does not keep is solved by the single solve, its
//   flags measured on their own.
// - CL, CD and the drag are computed by the very arithmetic of liftanddrag
//   and dragfromcoefficients (dragparts.hpp). The one-call drag function
//   repeats the main fit with the symmetric flag 1 or 0, which chooses the
//   same harmonics and weights as the system's flag (the library looks at
//   it only as zero or nonzero): its coefficients are the fit's, and its
//   drag the drag of the fit's coefficients, with no flag the fit and CD do
//   not raise already.
// Flags are sticky, so a loading's flags are the union of those parts'
// whatever their order.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "analysis/batchfit.hpp"
#include "analysis/dragparts.hpp"
#include "analysis/extended.hpp"
#include "analysis/fast/exactness.hpp"
#include "analysis/fast/kernels/floatbits.hpp"
#include "analysis/fast/kernelset.hpp"
#include "analysis/fourierfit.hpp"
#include "analysis/helperthreads.hpp"
#include "analysis/lu.hpp"
#include "base/floatingflags.hpp"
#include "base/runarray.hpp"
#include "base/threadpolicy.hpp"
#include "vortlin/factorised.hpp"
#include "vortlin/series.hpp"

namespace vortlindrag {

static_assert(fitflags::invalid == floatingflags::invalid &&
              fitflags::denormal == floatingflags::denormal &&
              fitflags::dividebyzero == floatingflags::dividebyzero &&
              fitflags::overflow == floatingflags::overflow &&
              fitflags::underflow == floatingflags::underflow);

namespace {

using Parts = FactorisedSystem::Parts;
using detail::kernels::batchlanes;

// The fewest loadings a group of lanes takes: at 100 stations the lanes'
// substitution costs about as much for one loading as for eight (170 us),
// the one-loading kernel about 30 us a loading; at 1000 stations the two
// cost about the same a loading (bench/bench_batch.cpp, BM_few_onethread).
constexpr std::int32_t fewestgrouped = 6;

// The doubles a member's rows hold: a group's, or none when no group of
// `count` loadings is large enough for the lanes.
std::int64_t rowsize(std::int64_t order, std::size_t count) {
  return count >= static_cast<std::size_t>(fewestgrouped) ? order * batchlanes : 0;
}

// The system as computefouriercoefficients builds it, less its solve.
void build(Parts& p, std::span<const float> y, std::int64_t terms, const Context& ctx) {
  const auto npts = static_cast<std::int64_t>(y.size());
  const std::int64_t n = npts + terms;
  if (n == 0) {
    p.condition = detail::singularcondition;
    return;
  }
  if (Matrix::orderfits(n, nullptr)) {  // the sizes the loadings are given in
    p.npts = static_cast<std::int32_t>(npts);
    p.nterms = static_cast<std::int32_t>(terms);
  }
  std::vector<float> theta;
  if (!p.factors.create(n, ctx.arrayfailure) || !makearray(p.ipvt, n, ctx.arrayfailure) ||
      !makearray(theta, npts, ctx.arrayfailure) ||
      !makearray(p.harmonics, terms, ctx.arrayfailure)) {
    p.complete = false;
    p.condition = detail::notanumber;
    return;
  }
  detail::buildandfactorise(y, p.span, p.symloading, theta, p.factors, p.ipvt, &p.condition, ctx,
                            nullptr);
  releasearray(theta);
  detail::harmonicnumbers(p.symloading, p.harmonics);
  p.lanesready = detail::lanesmaytake(p.factors);
}

// The flags `work` raises in this thread, from none.
template <class Work>
std::uint32_t flagsof(const Work& work) {
  floatingflags::clear();
  work();
  return floatingflags::raised();
}

// One member's work arrays: a group's rows, one loading's right-hand side
// and its rows in the one-loading kernel.
struct Scratch {
  std::vector<double> rows;
  std::vector<float> rhs;
  std::vector<double> one;
};

class BatchFit {
public:
  BatchFit(const Parts& p, std::span<const float> loads, float sref, const FitResults& out)
      : p_(p), loads_(loads), sref_(sref), out_(out), kernels_(detail::kernelset(p.kernel)) {}

  std::size_t count() const { return out_.cl.size(); }

  // The loadings of group g; the reported flags they raised.
  std::uint32_t group(std::size_t g, Scratch* scratch) const {
    const std::size_t first = g * batchlanes;
    const auto inthis = static_cast<std::int32_t>(std::min<std::size_t>(batchlanes, count() - first));
    std::uint32_t loadflags[batchlanes] = {};
    // A few loadings would cost the lanes a whole group: each goes alone.
    const bool grouped = inthis >= fewestgrouped;
    std::uint32_t live = scratch && grouped ? startlanes(first, inthis, *scratch, loadflags) : 0;
    if (live != 0) {
      live = kernels_->batch.substitute(p_.factors.data().data(), p_.order(), p_.ipvt.data(),
                                        scratch->rows.data(), live);
    }
    std::uint32_t raised = 0;
    for (std::int32_t lane = 0; lane < inthis; ++lane) {
      const std::size_t k = first + static_cast<std::size_t>(lane);
      std::uint32_t flags = p_.buildflags;
      if (live & (1u << lane)) {
        takelane(*scratch, lane, coefficients(k));
        flags |= loadflags[lane];
      } else if (scratch && solveone(k, *scratch, flags, grouped)) {
        // Kept by the one-loading kernel: a loading of a small group, or
        // one a lane dropped, most often at a midpoint.
      } else {
        flags |= solvealone(k, scratch);
      }
      flags |= results(k);
      out_.flags[k] = flags & fitflags::reported;
      raised |= out_.flags[k];
    }
    return raised;
  }

private:
  std::span<const float> loading(std::size_t k) const {
    const auto npts = static_cast<std::size_t>(p_.npts);
    return loads_.subspan(k * npts, npts);
  }
  std::span<float> coefficients(std::size_t k) const {
    const auto nterms = static_cast<std::size_t>(p_.nterms);
    return out_.coeff.subspan(k * nterms, nterms);
  }

  // The factors the double path may take.
  bool lanesopen() const { return kernels_ && p_.complete && p_.lanesready && p_.order() > 0; }

  // The group's right-hand sides into the lanes; the lanes that may take
  // them, with the flags their loads raised.
  std::uint32_t startlanes(std::size_t first, std::int32_t inthis, Scratch& scratch,
                           std::uint32_t* loadflags) const {
    if (!lanesopen()) return 0;
    std::fill(scratch.rows.begin(), scratch.rows.end(), 0.0);
    std::uint32_t live = 0;
    const std::span<float> rhs = std::span<float>(scratch.rhs).first(static_cast<std::size_t>(p_.npts));
    for (std::int32_t lane = 0; lane < inthis; ++lane) {
      loadflags[lane] = flagsof(
          [&] { detail::loads(loading(first + static_cast<std::size_t>(lane)), p_.span, rhs); });
      if (!std::all_of(rhs.begin(), rhs.end(), detail::kernels::batchadmits)) continue;
      for (std::size_t i = 0; i < rhs.size(); ++i)
        scratch.rows[i * batchlanes + static_cast<std::size_t>(lane)] = detail::kernels::widen(rhs[i]);
      live |= 1u << lane;
    }
    return live;
  }

  void takelane(const Scratch& scratch, std::int32_t lane, std::span<float> coeff) const {
    for (std::size_t j = 0; j < coeff.size(); ++j) {
      const std::size_t row = static_cast<std::size_t>(p_.npts) + j;
      coeff[j] = detail::kernels::narrow(scratch.rows[row * batchlanes + static_cast<std::size_t>(lane)]);
    }
  }

  // Loading k through the one-loading kernel, the flags its loads raised
  // added to flags; false (flags unchanged) when the kernel did not keep it.
  // Midpoints are looked for as they come only after a first pass met one,
  // or at once for a loading a lane dropped (`dropped`).
  bool solveone(std::size_t k, Scratch& scratch, std::uint32_t& flags, bool dropped) const {
    using detail::kernels::SingleOutcome;
    if (!lanesopen()) return false;
    const auto npts = static_cast<std::size_t>(p_.npts);
    const std::span<float> rhs = std::span<float>(scratch.rhs).first(npts);
    const std::uint32_t loadflags = flagsof([&] { detail::loads(loading(k), p_.span, rhs); });
    if (!std::all_of(rhs.begin(), rhs.end(), detail::kernels::batchadmits)) return false;
    double* b = scratch.one.data();
    const auto pass = [&](bool redomidpoints) {
      for (std::size_t i = 0; i < npts; ++i) b[i] = detail::kernels::widen(rhs[i]);
      std::fill(b + npts, b + p_.order(), 0.0);
      return kernels_->batch.substituteone(p_.factors.data().data(), p_.order(), p_.ipvt.data(),
                                           b, redomidpoints);
    };
    SingleOutcome outcome = pass(dropped);
    if (outcome == SingleOutcome::midpoint) outcome = pass(true);
    if (outcome != SingleOutcome::kept) return false;
    const std::span<float> coeff = coefficients(k);
    for (std::size_t j = 0; j < coeff.size(); ++j) coeff[j] = detail::kernels::narrow(b[npts + j]);
    flags |= loadflags;
    return true;
  }

  // Loading k as the single fit solves it: its loads and flags.
  std::uint32_t solvealone(std::size_t k, Scratch* scratch) const {
    const std::span<float> coeff = coefficients(k);
    if (!scratch || !p_.complete) {
      std::fill(coeff.begin(), coeff.end(), detail::notanumber);
      return 0;
    }
    if (p_.order() == 0) return 0;
    const std::span<float> rhs = scratch->rhs;
    const auto npts = static_cast<std::size_t>(p_.npts);
    const std::uint32_t flags = flagsof([&] {
      detail::loads(loading(k), p_.span, rhs.first(npts));
      std::fill(rhs.begin() + static_cast<std::ptrdiff_t>(npts), rhs.end(), 0.0f);
      detail::solve(p_.factors, p_.ipvt, rhs, p_.kernel);
    });
    std::copy(rhs.begin() + static_cast<std::ptrdiff_t>(npts), rhs.end(), coeff.begin());
    return flags;
  }

  // CL, CD and the one-call drag of loading k's coefficients.
  std::uint32_t results(std::size_t k) const {
    const std::span<const float> coeff = coefficients(k);
    return flagsof([&] {
      out_.cl[k] = detail::liftcoefficient(coeff, p_.span, sref_);
      // Without its harmonic numbers the system has only not-a-number coefficients.
      const float drag = p_.complete ? detail::dragwith(p_.harmonics, coeff, p_.span)
                                     : detail::notanumber;
      out_.drag[k] = drag;
      out_.cd[k] = dragcoefficient(drag, sref_);
    });
  }

  const Parts& p_;
  std::span<const float> loads_;
  float sref_;
  const FitResults& out_;
  const detail::KernelSet* kernels_;
};

bool sizesfit(const Parts& p, std::span<const float> loads, const FitResults& out) {
  const std::size_t count = out.cl.size();
  return loads.size() == count * static_cast<std::size_t>(p.npts) &&
         out.coeff.size() == count * static_cast<std::size_t>(p.nterms) &&
         out.cd.size() == count && out.drag.size() == count && out.flags.size() == count;
}

void fillnotanumber(const FitResults& out) {
  for (const std::span<float> values : {out.coeff, out.cl, out.cd, out.drag})
    std::fill(values.begin(), values.end(), detail::notanumber);
  std::fill(out.flags.begin(), out.flags.end(), 0u);
}

}  // namespace

FactorisedSystem::FactorisedSystem(std::span<const float> y, float span, std::int32_t terms,
                                   std::int32_t symloading, const Context& ctx)
    : parts_(std::make_unique<Parts>()) {
  Parts& p = *parts_;
  p.span = span;
  p.symloading = symloading;
  p.kernel = ctx.kernel;
  const std::uint32_t callerflags = floatingflags::raised();
  p.buildflags =
      flagsof([&] { build(p, y, std::max<std::int64_t>(terms, 0), ctx); }) & fitflags::reported;
  floatingflags::raise(callerflags);
}

FactorisedSystem::~FactorisedSystem() = default;
FactorisedSystem::FactorisedSystem(FactorisedSystem&&) noexcept = default;
FactorisedSystem& FactorisedSystem::operator=(FactorisedSystem&&) noexcept = default;

void FactorisedSystem::fit(std::span<const float> loads, float sref, const FitResults& out,
                           const Context& ctx) const {
  detail::fitloadings(*this, loads, sref, out, ctx,
                      detail::batchthreads(*this, out.cl.size(), ctx.threads));
}

std::int32_t FactorisedSystem::stations() const { return parts_->npts; }
std::int32_t FactorisedSystem::terms() const { return parts_->nterms; }
std::int32_t FactorisedSystem::order() const { return parts_->order(); }
bool FactorisedSystem::symmetric() const { return vortlin::issymmetric(parts_->symloading); }
float FactorisedSystem::span() const { return parts_->span; }
Kernel FactorisedSystem::kernel() const { return parts_->kernel; }
float FactorisedSystem::condition() const { return parts_->condition; }
std::uint32_t FactorisedSystem::buildflags() const { return parts_->buildflags; }
bool FactorisedSystem::complete() const { return parts_->complete; }

std::size_t FactorisedSystem::bytes() const {
  const Parts& p = *parts_;
  return sizeof(Parts) + p.factors.data().size_bytes() + p.ipvt.size() * sizeof(std::int32_t) +
         p.harmonics.size() * sizeof(float);
}

namespace detail {

bool lanesmaytake(const Matrix& factors) {
  bool all = true;
  for (const float element : factors.data()) {
    const std::uint32_t bits = kernels::bitsof(element);
    const std::int32_t field = kernels::exponentfield(bits);
    all &= (bits & magnitudemask) == 0 || normalfinite(field);
  }
  return all;
}

std::int32_t batchthreads(const FactorisedSystem& system, std::size_t count, std::int32_t most) {
  // About a millisecond of lane updates on one thread.
  constexpr std::int64_t updatesperthread = 1 << 21;
  const double order = system.order();
  // Counted in doubles, whole numbers far below the 2^62 they are cut to.
  const double work = std::min(static_cast<double>(count) * order * order, 0x1p62);
  return base::threadsfor(static_cast<std::int64_t>(work), updatesperthread, most);
}

void fitloadings(const FactorisedSystem& system, std::span<const float> loads, float sref,
                 const FitResults& out, const Context& ctx, std::int32_t threads) {
  const Parts& p = system.parts();
  if (!sizesfit(p, loads, out)) {
    fillnotanumber(out);
    return;
  }
  const BatchFit batch(p, loads, sref, out);
  if (batch.count() == 0) return;
  const std::size_t groups = (batch.count() + batchlanes - 1) / batchlanes;
  const std::uint32_t callerflags = floatingflags::raised();

  HelperTeam team(static_cast<std::int32_t>(std::min<std::size_t>(
      groups, static_cast<std::size_t>(std::max(1, threads)))));
  if (ctx.runrecord) ctx.runrecord({kernelof(kernelset(p.kernel)), team.size()});
  std::vector<Scratch> scratch;
  // A system without its factors solves nothing: no work arrays.
  bool had = p.complete && makearray(scratch, team.size(), ctx.arrayfailure);
  const auto n = static_cast<std::int64_t>(p.order());
  for (Scratch& s : scratch) {
    had = had && makearray(s.rows, rowsize(n, batch.count()), ctx.arrayfailure) &&
          makearray(s.rhs, n, ctx.arrayfailure) && makearray(s.one, n, ctx.arrayfailure);
  }
  std::atomic<std::size_t> next{0};
  team.run(team.size(), [&](std::int32_t member) {
    Scratch* mine = had ? &scratch[static_cast<std::size_t>(member)] : nullptr;
    std::uint32_t raised = 0;
    for (std::size_t g = next++; g < groups; g = next++) raised |= batch.group(g, mine);
    floatingflags::clear();
    floatingflags::raise(raised);
  });
  std::uint32_t all = 0;
  for (const std::uint32_t flags : out.flags) all |= flags;
  floatingflags::clear();
  floatingflags::raise(callerflags | all);
}

}  // namespace detail

}  // namespace vortlindrag
