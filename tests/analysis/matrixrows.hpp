// Test helper: build a Matrix from its rows as written on paper.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "analysis/matrix.hpp"
#include "vortlin/vortlindrag.hpp"

namespace vortlindrag::testing {

inline Matrix matrixfromrows(std::initializer_list<std::initializer_list<float>> rows) {
  Matrix a;
  a.create(static_cast<std::int64_t>(rows.size()));
  std::int32_t i = 1;
  for (const auto& row : rows) {
    std::int32_t j = 1;
    for (const float value : row) a(i, j++) = value;
    ++i;
  }
  return a;
}

inline std::vector<float> elements(const Matrix& a) {
  return std::vector<float>(a.data().begin(), a.data().end());
}

}  // namespace vortlindrag::testing
