// Normal equations by LAPACK: dsyrk forms a a^T, dpotrf factorises it as
// L L^T, dpocon estimates its condition, dpotrs and dgemv solve and refine,
// and dgesdd gives the singular values of L, which are those of a.
//
// LAPACKE and OpenBLAS are loaded on first use, not at program start: their
// loading and thread pool cost more than a whole small fit, which never
// needs them.
#include "precisefit/normalequations.hpp"

#include <cblas.h>
#include <dlfcn.h>
#include <lapacke.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <thread>

namespace vortlinprecise {

namespace {

// The entries of the libraries this solver calls.
struct Lapack {
  decltype(&cblas_dsyrk) dsyrk = nullptr;
  decltype(&cblas_dgemv) dgemv = nullptr;
  decltype(&LAPACKE_dlansy) dlansy = nullptr;
  decltype(&LAPACKE_dpotrf) dpotrf = nullptr;
  decltype(&LAPACKE_dpocon) dpocon = nullptr;
  decltype(&LAPACKE_dpotrs) dpotrs = nullptr;
  decltype(&LAPACKE_dgesdd) dgesdd = nullptr;
  decltype(&openblas_set_num_threads) setthreads = nullptr;
  bool complete() const {
    return dsyrk && dgemv && dlansy && dpotrf && dpocon && dpotrs && dgesdd && setthreads;
  }
};

template <typename Entry>
void find(void* library, const char* name, Entry& entry) {
  entry = reinterpret_cast<Entry>(dlsym(library, name));
}

// LAPACKE brings LAPACK and BLAS (OpenBLAS) with it. The fit runs beside the
// single-precision one, whose OpenMP threads take the cores: OpenBLAS gets a
// quarter of them unless OPENBLAS_NUM_THREADS says otherwise, since its
// waiting threads spin where they share cores with busy ones.
Lapack load() {
  Lapack l;
  void* library = dlopen("liblapacke.so.3", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return l;
  find(library, "cblas_dsyrk", l.dsyrk);
  find(library, "cblas_dgemv", l.dgemv);
  find(library, "LAPACKE_dlansy", l.dlansy);
  find(library, "LAPACKE_dpotrf", l.dpotrf);
  find(library, "LAPACKE_dpocon", l.dpocon);
  find(library, "LAPACKE_dpotrs", l.dpotrs);
  find(library, "LAPACKE_dgesdd", l.dgesdd);
  find(library, "openblas_set_num_threads", l.setthreads);
  if (l.complete() && std::getenv("OPENBLAS_NUM_THREADS") == nullptr) {
    l.setthreads(static_cast<int>(std::max(1u, std::thread::hardware_concurrency() / 4)));
  }
  return l;
}

// Loaded once, on first use, and never changed after: null where the
// libraries are not there.
const Lapack* lapack() {
  static const Lapack loaded = load();
  return loaded.complete() ? &loaded : nullptr;
}

// Refinement converges while the condition of a a^T times the unit roundoff
// stays well below one; a a^T of a 1000-station deck is near 1e13.
constexpr double smallestrcond = 1e-15;

// Steps of refinement after the first solve.
constexpr int refinements = 2;

// A residual this small, relative to the loads, is the rounding of the
// double-precision product a u itself.
constexpr double certifiedresidual = 1e-12;

bool fitslapack(Eigen::Index size) {
  return size <= static_cast<Eigen::Index>(std::numeric_limits<lapack_int>::max());
}

// r = rhs - a u.
Eigen::VectorXd residual(const Eigen::MatrixXd& a, const Eigen::VectorXd& u,
                         const Eigen::VectorXd& rhs) {
  Eigen::VectorXd r = rhs;
  const auto m = static_cast<lapack_int>(a.rows()), n = static_cast<lapack_int>(a.cols());
  lapack()->dgemv(CblasColMajor, CblasNoTrans, m, n, -1.0, a.data(), m, u.data(), 1, 1.0, r.data(),
                  1);
  return r;
}

// u += a^T (L L^T)^-1 r.
bool correct(const Eigen::MatrixXd& a, const Eigen::MatrixXd& factor, Eigen::VectorXd r,
             Eigen::VectorXd& u) {
  const auto m = static_cast<lapack_int>(a.rows()), n = static_cast<lapack_int>(a.cols());
  if (lapack()->dpotrs(LAPACK_COL_MAJOR, 'L', m, 1, factor.data(), m, r.data(), m) != 0) {
    return false;
  }
  lapack()->dgemv(CblasColMajor, CblasTrans, m, n, 1.0, a.data(), m, r.data(), 1, 1.0, u.data(), 1);
  return true;
}

// Largest over smallest singular value of the lower triangle L of factor,
// which are those of a, since L L^T = a a^T. The small ones lie in a tight
// cluster (2e-4 apart at 300 stations), so no iteration on L L^T settles
// them; the eigenvalues of a a^T itself would lose four digits of them at
// 1000 stations where the singular values of L keep nine.
double triangularcondition(const Eigen::MatrixXd& factor) {
  Eigen::MatrixXd l = factor.triangularView<Eigen::Lower>();
  const auto m = static_cast<lapack_int>(l.rows());
  Eigen::VectorXd sigma(l.rows());
  if (lapack()->dgesdd(LAPACK_COL_MAJOR, 'N', m, m, l.data(), m, sigma.data(), nullptr, 1, nullptr,
                       1) != 0) {
    return std::numeric_limits<double>::quiet_NaN();
  }
  const double smallest = sigma(sigma.size() - 1);
  return smallest > 0.0 ? sigma(0) / smallest : std::numeric_limits<double>::infinity();
}

}  // namespace

std::optional<NormalSolution> solvenormalequations(const Eigen::MatrixXd& a,
                                                   const Eigen::VectorXd& rhs) {
  if (a.rows() == 0 || a.rows() > a.cols() || !fitslapack(a.size())) return std::nullopt;
  const Lapack* l = lapack();
  if (l == nullptr) return std::nullopt;
  const auto m = static_cast<lapack_int>(a.rows()), n = static_cast<lapack_int>(a.cols());

  Eigen::MatrixXd factor = Eigen::MatrixXd::Zero(a.rows(), a.rows());
  l->dsyrk(CblasColMajor, CblasLower, CblasNoTrans, m, n, 1.0, a.data(), m, 0.0, factor.data(), m);
  const double norm = l->dlansy(LAPACK_COL_MAJOR, '1', 'L', m, factor.data(), m);
  if (l->dpotrf(LAPACK_COL_MAJOR, 'L', m, factor.data(), m) != 0) return std::nullopt;
  double rcond = 0.0;
  if (l->dpocon(LAPACK_COL_MAJOR, 'L', m, factor.data(), m, norm, &rcond) != 0 ||
      !(rcond >= smallestrcond)) {
    return std::nullopt;
  }

  NormalSolution solution;
  solution.u = Eigen::VectorXd::Zero(a.cols());
  Eigen::VectorXd r = rhs;
  for (int step = 0; step <= refinements; ++step) {
    if (!correct(a, factor, r, solution.u)) return std::nullopt;
    r = residual(a, solution.u, rhs);
  }
  const double scale = std::max(rhs.lpNorm<Eigen::Infinity>(), std::numeric_limits<double>::min());
  if (!(r.lpNorm<Eigen::Infinity>() <= certifiedresidual * scale)) return std::nullopt;

  solution.condition = triangularcondition(factor);
  return solution;
}

}  // namespace vortlinprecise
