// Normal equations by LAPACK: dsyrk forms a a^T, dpotrf factorises it as
// L L^T, and dpotrs and dgemv solve and refine.
// The singular values of L are those of a; the condition number takes the
// largest of them by power steps through L and the smallest as the largest
// eigenvalue of (L L^T)^-1 (dpotri, then dsyevr for that one value).
//
// LAPACKE, and the LAPACK and BLAS that Debian's alternatives give it
// (OpenBLAS, the reference ones, or any other), are loaded on first use, not
// at program start: their loading and thread pool cost more than a whole
// small fit, which never needs them.
#include "precisefit/normalequations.hpp"

#include "precisefit/inparts.hpp"

#include <cblas.h>
#include <dlfcn.h>
#include <lapacke.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <thread>
#include <vector>

namespace vortlinprecise {

namespace {

// The entries of the libraries this solver calls.
struct Lapack {
  decltype(&cblas_dsyrk) dsyrk = nullptr;
  decltype(&cblas_dgemv) dgemv = nullptr;
  decltype(&LAPACKE_dpotrf) dpotrf = nullptr;
  decltype(&LAPACKE_dpotrs) dpotrs = nullptr;
  decltype(&cblas_dtrmv) dtrmv = nullptr;
  decltype(&LAPACKE_dpotri) dpotri = nullptr;
  decltype(&LAPACKE_dsyevr) dsyevr = nullptr;
  decltype(&openblas_set_num_threads) setthreads = nullptr;  // OpenBLAS's own; may be missing
  bool complete() const { return dsyrk && dgemv && dpotrf && dpotrs && dtrmv && dpotri && dsyevr; }
};

template <typename Entry>
void find(void* library, const char* name, Entry& entry) {
  entry = reinterpret_cast<Entry>(dlsym(library, name));
}

// LAPACKE brings LAPACK and BLAS with it. The fit runs beside the
// single-precision one, whose helper threads take the cores: OpenBLAS gets a
// quarter of them unless OPENBLAS_NUM_THREADS says otherwise, since its
// waiting threads spin where they share cores with busy ones. A BLAS without
// threads of its own (the reference one) has nothing to limit.
Lapack load() {
  Lapack l;
  void* library = dlopen("liblapacke.so.3", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return l;
  find(library, "cblas_dsyrk", l.dsyrk);
  find(library, "cblas_dgemv", l.dgemv);
  find(library, "LAPACKE_dpotrf", l.dpotrf);
  find(library, "LAPACKE_dpotrs", l.dpotrs);
  find(library, "cblas_dtrmv", l.dtrmv);
  find(library, "LAPACKE_dpotri", l.dpotri);
  find(library, "LAPACKE_dsyevr", l.dsyevr);
  find(library, "openblas_set_num_threads", l.setthreads);
  if (l.complete() && l.setthreads != nullptr && std::getenv("OPENBLAS_NUM_THREADS") == nullptr) {
    l.setthreads(static_cast<int>(quarterofthecores()));
  }
  return l;
}

// Loaded once, on first use, and never changed after: null where the
// libraries are not there.
// Whether the first load has been made: set once, after it.
std::atomic<bool>& lapacktried() {
  static std::atomic<bool> tried{false};
  return tried;
}

const Lapack* lapack() {
  static const Lapack loaded = [] {
    Lapack l = load();
    lapacktried().store(true, std::memory_order_release);
    return l;
  }();
  return loaded.complete() ? &loaded : nullptr;
}

// Refinement converges while the condition of a a^T, the square of a's,
// times the unit roundoff stays well below one; a a^T of a 1000-station deck
// is near 1e13.
constexpr double largestcondition = 3.1e7;  // of a: about 1e15 for a a^T

// Steps of refinement after the first solve.
constexpr int refinements = 2;

// Power steps for the largest singular value, and the residual, relative to
// the Rayleigh quotient, at which a step has settled it.
constexpr int powersteps = 60;
constexpr double settled = 1e-10;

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

// The largest singular value of the lower triangle L of factor: the square
// root of the largest eigenvalue of L L^T, by power steps x <- L L^T x from
// the unit vector of the largest diagonal. The next eigenvalue of the
// weighted sine systems is about 1/80 of the largest, so a few steps settle
// it; a step is kept once the Rayleigh quotient's residual, which bounds its
// distance to an eigenvalue, is at rounding level. None where it does not
// settle.
std::optional<double> largestsingularvalue(const Eigen::MatrixXd& factor) {
  const auto m = static_cast<lapack_int>(factor.rows());
  Eigen::Index start = 0;
  factor.diagonal().cwiseAbs().maxCoeff(&start);
  Eigen::VectorXd x = Eigen::VectorXd::Unit(factor.rows(), start);
  for (int step = 0; step < powersteps; ++step) {
    Eigen::VectorXd lx = x;
    lapack()->dtrmv(CblasColMajor, CblasLower, CblasTrans, CblasNonUnit, m, factor.data(), m,
                    lx.data(), 1);
    const double quotient = lx.squaredNorm();  // x^T L L^T x for a unit x
    Eigen::VectorXd next = lx;
    lapack()->dtrmv(CblasColMajor, CblasLower, CblasNoTrans, CblasNonUnit, m, factor.data(), m,
                    next.data(), 1);
    const double miss = (next - quotient * x).norm();
    if (!(quotient > 0.0) || !std::isfinite(quotient)) return std::nullopt;
    if (miss <= settled * quotient) return std::sqrt(quotient);
    x = next / next.norm();
  }
  return std::nullopt;
}

// The smallest singular value of L: one over the square root of the largest
// eigenvalue of P = (L L^T)^-1 = L^-T L^-1. The small singular values lie in
// a tight cluster (2e-5 apart at 1000 stations), so no iteration settles
// them, but the largest eigenvalue of P is found by a direct method to the
// rounding of P, and P itself keeps about as many digits as the singular
// values of L would; the eigenvalues of L L^T would lose many more.
std::optional<double> smallestsingularvalue(const Eigen::MatrixXd& factor) {
  Eigen::MatrixXd inverse = factor;
  const auto m = static_cast<lapack_int>(factor.rows());
  if (lapack()->dpotri(LAPACK_COL_MAJOR, 'L', m, inverse.data(), m) != 0) return std::nullopt;
  lapack_int found = 0;
  // dsyevr may use all m places of its eigenvalue array, though it returns one.
  std::vector<double> eigenvalues(static_cast<std::size_t>(m), 0.0);
  lapack_int support[2] = {0, 0};
  if (lapack()->dsyevr(LAPACK_COL_MAJOR, 'N', 'I', 'L', m, inverse.data(), m, 0.0, 0.0, m, m, 0.0,
                       &found, eigenvalues.data(), nullptr, 1, support) != 0 ||
      found != 1 || !(eigenvalues[0] > 0.0) || !std::isfinite(eigenvalues[0])) {
    return std::nullopt;
  }
  return 1.0 / std::sqrt(eigenvalues[0]);
}

// Largest over smallest singular value of the lower triangle L of factor,
// which are those of a, since L L^T = a a^T; none where either cannot be
// had, and the caller decomposes a instead.
std::optional<double> triangularcondition(const Eigen::MatrixXd& factor) {
  const std::optional<double> largest = largestsingularvalue(factor);
  if (!largest) return std::nullopt;
  const std::optional<double> smallest = smallestsingularvalue(factor);
  if (!smallest) return std::nullopt;
  return *largest / *smallest;
}

}  // namespace

void loadlapack() { lapack(); }

bool lapackloading() { return !lapacktried().load(std::memory_order_acquire); }

std::optional<NormalFactor> factornormalequations(const Eigen::MatrixXd& a) {
  if (a.rows() == 0 || a.rows() > a.cols() || !fitslapack(a.size())) return std::nullopt;
  const Lapack* l = lapack();
  if (l == nullptr) return std::nullopt;
  const auto m = static_cast<lapack_int>(a.rows()), n = static_cast<lapack_int>(a.cols());

  NormalFactor made;
  made.factor = Eigen::MatrixXd::Zero(a.rows(), a.rows());
  l->dsyrk(CblasColMajor, CblasLower, CblasNoTrans, m, n, 1.0, a.data(), m, 0.0,
           made.factor.data(), m);
  if (l->dpotrf(LAPACK_COL_MAJOR, 'L', m, made.factor.data(), m) != 0) return std::nullopt;
  const std::optional<double> condition = triangularcondition(made.factor);
  if (!condition || !(*condition <= largestcondition)) return std::nullopt;
  made.condition = *condition;
  return made;
}

std::optional<NormalSolution> solvefactored(const Eigen::MatrixXd& a, const NormalFactor& factor,
                                            const Eigen::VectorXd& rhs) {
  NormalSolution solution;
  solution.condition = factor.condition;
  solution.u = Eigen::VectorXd::Zero(a.cols());
  Eigen::VectorXd r = rhs;
  for (int step = 0; step <= refinements; ++step) {
    if (!correct(a, factor.factor, r, solution.u)) return std::nullopt;
    r = residual(a, solution.u, rhs);
  }
  const double scale = std::max(rhs.lpNorm<Eigen::Infinity>(), std::numeric_limits<double>::min());
  if (!(r.lpNorm<Eigen::Infinity>() <= certifiedresidual * scale)) return std::nullopt;
  return solution;
}

std::optional<NormalSolution> solvenormalequations(const Eigen::MatrixXd& a,
                                                   const Eigen::VectorXd& rhs) {
  const std::optional<NormalFactor> factor = factornormalequations(a);
  if (!factor) return std::nullopt;
  return solvefactored(a, *factor, rhs);
}

}  // namespace vortlinprecise
