// The small cache behind sharedprecisefit: the work of a fit that does not
// look at the loads, kept for each set of stations.
//
// A system is found by the exact bits of its stations and span, its number
// of terms and its symmetry. It holds the scaled sine system and, made on
// first need and then shared, the decomposition's pieces (condition number,
// rank, complete orthogonal decomposition) and the normal equations' factor
// and condition (or that they give none). The cache holds at most its bound
// in bytes (systembytes: about 8 (2 stations terms + stations^2), so 40 MB
// for 1000 stations and 2000 terms) and lets the least recently used go
// first; a system larger than the bound is used but not kept, and a bound of
// 0 switches the cache off (the process's one cache policy,
// base/boundedcache.hpp). A system that leaves the cache lives on while a
// fit holds it. Thread-safe: a system is built once however many threads
// ask for it, its pieces made once, and only read after.
#pragma once

#include "precisefit/normalequations.hpp"
#include "precisefit/sharedcache.hpp"

#include <Eigen/Dense>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

namespace vortlinprecise {

struct SharedSystem {
  Eigen::MatrixXd a;  // S W^-1/2

  std::once_flag decomposed;
  double condition = 0.0;
  Eigen::Index rank = 0;
  std::optional<Eigen::CompleteOrthogonalDecomposition<Eigen::MatrixXd>> cod;  // none for an empty a

  std::once_flag factored;
  std::optional<NormalFactor> normal;  // none where the normal equations give none
};

// What a system of this many stations and terms is counted as.
std::size_t systembytes(std::size_t stations, std::int32_t nterms);

// The system of these stations (theta their angles): the held one, the one
// another thread is building (waited for), or one made now and kept within
// the bound. May throw std::bad_alloc.
std::shared_ptr<SharedSystem> sharedsystem(std::span<const double> y, double span,
                                           const Eigen::VectorXd& theta, std::int32_t nterms,
                                           bool symmetric);


}  // namespace vortlinprecise
