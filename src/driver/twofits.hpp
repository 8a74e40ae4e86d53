// The run's two fits: the main one into coeff and the one made by the
// one-call drag function. They do not depend on each other, so where the
// machine allows they run side by side, each on half of the processors,
// with their contacts with the program held back; otherwise, or when one
// of them could not have its arrays beside the other, it runs alone when
// the main sequence asks for it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "vortlin/arrayfailure.hpp"
#include "vortlin/deck.hpp"
#include "vortlin/vortlindrag.hpp"

namespace vortlinrun {

// What a fit held back from the program: its condition records, the first
// array it could not have, and the floating-point flags it raised.
struct HeldFit {
  std::vector<float> conditions;
  std::optional<vortlindrag::ArrayFailure> failure;
  std::uint32_t flags = 0;
};

class TwoFits {
public:
  // Starts the fits side by side when two matrices fit beside each other
  // and a second thread can be had. coeff must live until mainfit().
  // kernel and threads are the fits' Context fields; threads, 0 for
  // OpenMP's count, is the most both fits together may use.
  TwoFits(const vortlin::DeckRecord& deck, std::span<float> coeff,
          vortlindrag::Kernel kernel = vortlindrag::Kernel::automatic, int threads = 0);

  // The main fit's result in coeff. Its flags have joined the thread's; its
  // condition records are for the caller to write, unless it failed.
  HeldFit mainfit();
  // The one-call drag function's fit and its drag, likewise.
  HeldFit simplefit(float& drag);

private:
  const vortlin::DeckRecord& deck_;
  std::span<float> coeff_;
  vortlindrag::Kernel kernel_;
  int threads_;
  HeldFit main_;
  HeldFit simple_;
  float simpledrag_ = 0.0f;
  bool maindone_ = false;    // made side by side with every array it needed
  bool simpledone_ = false;
};

}  // namespace vortlinrun
