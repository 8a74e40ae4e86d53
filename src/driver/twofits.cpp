#include "driver/twofits.hpp"

#include <omp.h>
#include <unistd.h>

#include <thread>

#include "analysis/floatingflags.hpp"
#include "vortlin/vortlindrag.hpp"

namespace vortlinrun {

namespace {

namespace floatingflags = vortlindrag::floatingflags;

// A context that holds the fit's contacts with the program in held. Only
// the first array failure counts: it is the one the run ends on. threads:
// the most the fit may use, 0 for all.
vortlindrag::Context holdingcontext(HeldFit& held, vortlindrag::Kernel kernel, int threads) {
  vortlindrag::Context ctx;
  ctx.kernel = kernel;
  ctx.conditionrecord = [&held](float cond) { held.conditions.push_back(cond); };
  ctx.arrayfailure = [&held](vortlindrag::ArrayFailure failure) {
    if (!held.failure) held.failure = failure;
  };
  ctx.threads = threads;
  return ctx;
}

void fitmain(const vortlin::DeckRecord& deck, std::span<float> coeff, HeldFit& held,
             vortlindrag::Kernel kernel, int threads) {
  vortlindrag::computefouriercoefficients(deck.y, deck.ccl, deck.span, deck.symloading, coeff,
                                          holdingcontext(held, kernel, threads));
}

float fitsimple(const vortlin::DeckRecord& deck, HeldFit& held, vortlindrag::Kernel kernel,
                int threads) {
  const vortlindrag::Context ctx = holdingcontext(held, kernel, threads);
  return deck.symloading != 0
             ? vortlindrag::symmetricloadinginduceddrag(deck.y, deck.ccl, deck.span, deck.nterms, ctx)
             : vortlindrag::asymmetricloadinginduceddrag(deck.y, deck.ccl, deck.span, deck.nterms, ctx);
}

// Two fits at once hold two matrices: only where both are small beside the
// machine's memory, so that a deck that fits one after the other never runs
// short for running them together.
bool twomatricesfit(const vortlin::DeckRecord& deck) {
  const auto order = static_cast<double>(deck.y.size()) + static_cast<double>(deck.nterms);
  const double matrixbytes = order * order * sizeof(float);
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long pagesize = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pagesize <= 0) return false;
  return 2.0 * matrixbytes <= static_cast<double>(pages) * static_cast<double>(pagesize) / 8.0;
}

// A fit made beside the other keeps its flags apart from the thread's until
// it is known whether it counts.
void keepflagsapart(HeldFit& held) {
  held.flags = floatingflags::raised();
  floatingflags::clear();
}

}  // namespace

TwoFits::TwoFits(const vortlin::DeckRecord& deck, std::span<float> coeff,
                 vortlindrag::Kernel kernel, int threads)
    : deck_(deck), coeff_(coeff), kernel_(kernel), threads_(threads) {
  if (threads <= 0) threads = omp_get_max_threads();
  if (threads < 2 || !twomatricesfit(deck)) return;
  const floatingflags::Control control = floatingflags::callercontrol();
  const int simplethreads = threads / 2;
  std::thread beside;
  try {
    beside = std::thread([&] {
      floatingflags::enterhelper(control);
      simpledrag_ = fitsimple(deck_, simple_, kernel_, simplethreads);
      simple_.flags = floatingflags::raised();
    });
  } catch (...) {  // no thread to be had: one fit after the other
    return;
  }
  // The main fit runs here; the run's flags so far are set aside meanwhile.
  const std::uint32_t before = floatingflags::raised();
  floatingflags::clear();
  fitmain(deck_, coeff_, main_, kernel_, threads - simplethreads);
  keepflagsapart(main_);
  floatingflags::raise(before);
  beside.join();
  maindone_ = !main_.failure;
  simpledone_ = !simple_.failure;
}

// A fit made beside the other counts when it had all its arrays: its flags
// join the run's. One that did not is made again alone, where the array
// rule acts as in a run of one fit after the other.
HeldFit TwoFits::mainfit() {
  if (maindone_) {
    floatingflags::raise(main_.flags);
    return main_;
  }
  HeldFit alone;
  fitmain(deck_, coeff_, alone, kernel_, threads_);
  return alone;
}

HeldFit TwoFits::simplefit(float& drag) {
  if (simpledone_) {
    floatingflags::raise(simple_.flags);
    drag = simpledrag_;
    return simple_;
  }
  HeldFit alone;
  drag = fitsimple(deck_, alone, kernel_, threads_);
  return alone;
}

}  // namespace vortlinrun
