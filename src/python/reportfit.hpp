// The report's fit for the Python package: the coefficients, CL, CD and the
// one-call drag exactly as vortlin's run computes them, with the elimination
// and the thread count the caller chooses (every choice gives the same bits).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "deck/processcommands.hpp"
#include "vortlin/vortlindrag.hpp"

namespace vortlinpython {

struct FitSettings {
  vortlindrag::Kernel kernel = vortlindrag::Kernel::automatic;
  std::int32_t threads = 0;  // 0: the default count
};

struct ReportFit {
  std::vector<float> coeff;
  float cl = 0.0f;               // the report's "CL=" value
  float cd = 0.0f;               // the report's "CD=" value
  float simplecd = 0.0f;         // "CD from the simple function="
  float condition = 0.0f;        // the first "Condition number=" on the console
  float simplecondition = 0.0f;  // the second, of the one-call drag function's fit
  std::uint32_t flags = 0;       // floating-point flags the fits raised
  bool arraysmissing = false;    // a work array could not be had: results are NaN
};

// Both fits of a run on the deck, made as the run makes them (side by side
// where the machine allows). The deck must have terms (see fitproblem). The caller's floating-point
// flags are kept as they were; the fits' own are returned in flags.
ReportFit reportfit(const vortlin::DeckRecord& deck, const FitSettings& settings);

// The names of the raised flags among invalid, division by zero, overflow,
// underflow and denormal, in the order of the program's note.
std::vector<std::string> flagnames(std::uint32_t flags);

}  // namespace vortlinpython
