#include "python/reportfit.hpp"

#include <omp.h>

#include <algorithm>
#include <cmath>

#include "analysis/floatingflags.hpp"

namespace vortlinpython {

namespace {

namespace floatingflags = vortlindrag::floatingflags;

// The OpenMP thread count of this thread, set for one fit and put back.
class ThreadCount {
public:
  explicit ThreadCount(std::int32_t threads) : saved_(omp_get_max_threads()) {
    if (threads > 0) omp_set_num_threads(threads);
  }
  ~ThreadCount() { omp_set_num_threads(saved_); }
  ThreadCount(const ThreadCount&) = delete;
  ThreadCount& operator=(const ThreadCount&) = delete;

private:
  int saved_;
};

}  // namespace

ReportFit reportfit(const vortlin::DeckRecord& deck, const FitSettings& settings) {
  ReportFit fit;
  const ThreadCount threads(settings.threads);
  const std::uint32_t callerflags = floatingflags::raised();
  floatingflags::clear();

  std::vector<float> conditions;
  vortlindrag::Context ctx;
  ctx.conditionrecord = [&conditions](float cond) { conditions.push_back(cond); };
  ctx.arrayfailure = [&fit](vortlindrag::ArrayFailure) { fit.arraysmissing = true; };
  ctx.kernel = settings.kernel;

  fit.coeff.assign(static_cast<std::size_t>(std::max(deck.nterms, 0)), 0.0f);
  vortlindrag::computefouriercoefficients(deck.y, deck.ccl, deck.span, deck.symloading, fit.coeff, ctx);
  const vortlindrag::LiftAndDrag result =
      vortlindrag::liftanddrag(deck.symloading, fit.coeff, deck.span, deck.sref, ctx);
  fit.cl = result.cl;
  fit.cd = result.cd;
  const float simpledrag =
      deck.symloading != 0
          ? vortlindrag::symmetricloadinginduceddrag(deck.y, deck.ccl, deck.span, deck.nterms, ctx)
          : vortlindrag::asymmetricloadinginduceddrag(deck.y, deck.ccl, deck.span, deck.nterms, ctx);
  fit.simplecd = vortlindrag::dragcoefficient(simpledrag, deck.sref);
  // Each fit tells its estimate exactly once.
  fit.condition = conditions.size() > 0 ? conditions[0] : std::nanf("");
  fit.simplecondition = conditions.size() > 1 ? conditions[1] : std::nanf("");

  fit.flags = floatingflags::raised();
  floatingflags::clear();
  floatingflags::raise(callerflags);
  return fit;
}

std::vector<std::string> flagnames(std::uint32_t flags) {
  struct Named {
    std::uint32_t flag;
    const char* name;
  };
  constexpr Named order[] = {{floatingflags::invalid, "invalid"},
                             {floatingflags::dividebyzero, "divide_by_zero"},
                             {floatingflags::overflow, "overflow"},
                             {floatingflags::underflow, "underflow"},
                             {floatingflags::denormal, "denormal"}};
  std::vector<std::string> names;
  for (const Named& n : order) {
    if (flags & n.flag) names.emplace_back(n.name);
  }
  return names;
}

}  // namespace vortlinpython
