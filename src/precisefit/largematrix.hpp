// The double-precision fit's matrices of megabytes on the processor's large
// pages, where the system offers them (base/largepages.hpp): at 1000
// stations the sine system (16 MB), the normal matrix's factor and its
// inverse (8 MB each) would otherwise cost 8000 page faults as they are
// first filled, beside the report's fit, and as many pages to give back.
#pragma once

#include <Eigen/Dense>
#include <cstddef>

#include "base/largepages.hpp"

namespace vortlinprecise {

// A rows x columns matrix whose entries are not yet set (nor touched).
inline Eigen::MatrixXd largematrix(Eigen::Index rows, Eigen::Index columns) {
  Eigen::MatrixXd m(rows, columns);
  base::preferlargepages(m.data(), static_cast<std::size_t>(m.size()) * sizeof(double));
  return m;
}

}  // namespace vortlinprecise
