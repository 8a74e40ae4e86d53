// The run's two fits: the main one into coeff, and the one the one-call drag
// function makes of the same loading. The second repeats the first exactly
// (the argument is in twofits.cpp), so its arithmetic is not done again: it
// gives the first fit's condition estimate and the drag of its coefficients,
// while every array the one-call function would obtain is still obtained and
// released, so that the rule for arrays sized at run time ends a run exactly
// where it ended it when the fit was made twice.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "vortlin/arrayfailure.hpp"
#include "vortlin/deck.hpp"
#include "vortlin/vortlindrag.hpp"

namespace vortlinfits {

// What a fit held back from the program: its condition records and the
// first array it could not have.
struct HeldFit {
  std::vector<float> conditions;
  std::optional<vortlindrag::ArrayFailure> failure;
};

class TwoFits {
public:
  // coeff must live until mainfit() returns. kernel and threads are the
  // fits' Context fields (threads 0: the default count).
  TwoFits(const vortlin::DeckRecord& deck, std::span<float> coeff,
          vortlindrag::Kernel kernel = vortlindrag::Kernel::automatic, int threads = 0);

  // The main fit, made now, its result in coeff; its condition records are
  // for the caller to write, unless it failed.
  HeldFit mainfit();
  // The one-call drag function's fit and its drag (not yet divided by the
  // reference area), likewise.
  HeldFit simplefit(float& drag);

private:
  const vortlin::DeckRecord& deck_;
  std::span<float> coeff_;
  vortlindrag::Kernel kernel_;
  int threads_;
  HeldFit main_;
  std::optional<float> simpledrag_;  // known from the main fit
};

}  // namespace vortlinfits
