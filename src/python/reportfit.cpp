#include "python/reportfit.hpp"

#include <omp.h>

#include <algorithm>
#include <cmath>

#include "analysis/floatingflags.hpp"

namespace vortlinpython {

namespace {

namespace floatingflags = vortlindrag::floatingflags;

using extended = long double;
constexpr float pi = 3.1415927f;

// CL = ((span pi) span) coeff(1) / sref in extended precision, rounded once.
float liftcoefficient(const vortlin::DeckRecord& deck, float firstcoefficient) {
  const extended product = static_cast<extended>(deck.span) * pi * deck.span * firstcoefficient;
  return static_cast<float>(product / deck.sref);
}

float perarea(float drag, float sref) { return static_cast<float>(static_cast<extended>(drag) / sref); }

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
  fit.cl = liftcoefficient(deck, fit.coeff.empty() ? 0.0f : fit.coeff[0]);
  fit.cd = perarea(vortlindrag::dragfromcoefficients(deck.symloading, fit.coeff, deck.span, ctx), deck.sref);
  const float simpledrag =
      deck.symloading != 0
          ? vortlindrag::symmetricloadinginduceddrag(deck.y, deck.ccl, deck.span, deck.nterms, ctx)
          : vortlindrag::asymmetricloadinginduceddrag(deck.y, deck.ccl, deck.span, deck.nterms, ctx);
  fit.simplecd = perarea(simpledrag, deck.sref);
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
