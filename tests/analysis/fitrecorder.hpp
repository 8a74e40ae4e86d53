// Test helper: a Context that keeps every condition estimate it is given.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "vortlin/vortlindrag.hpp"

namespace vortlindrag::testing {

struct FitRecorder {
  std::vector<float> conditions;
  Context context() {
    Context ctx;
    ctx.conditionrecord = [this](float cond) { conditions.push_back(cond); };
    return ctx;
  }
};

// A value as the report's fixed-point fields print it.
inline std::string fixed(float value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, static_cast<double>(value));
  return text;
}

}  // namespace vortlindrag::testing
