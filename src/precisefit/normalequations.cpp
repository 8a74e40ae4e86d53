// Normal equations by LAPACK: dsyrk forms a a^T, dpotrf factorises it as
// L L^T, and dpotrs and dgemv solve and refine.
// The singular values of L are those of a; the condition number takes the
// largest of them by power steps through L and the smallest from the largest
// eigenvalue of P = (L L^T)^-1 (dpotri): Lanczos steps on P bring it within
// reach, and Lanczos steps on (s I - P)^-1, a shift s just above it, settle
// it (dpotrf of s I - P, dtrsv); dsyevr where they do not.
//
// LAPACKE, and the LAPACK and BLAS that Debian's alternatives give it
// (OpenBLAS, the reference ones, or any other), are loaded on first use, not
// at program start: their loading and thread pool cost more than a whole
// small fit, which never needs them.
#include "precisefit/normalequations.hpp"

#include "precisefit/inparts.hpp"
#include "precisefit/lanczos.hpp"
#include "precisefit/largematrix.hpp"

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
  decltype(&cblas_dsymv) dsymv = nullptr;
  decltype(&cblas_dtrsv) dtrsv = nullptr;
  decltype(&LAPACKE_dpotri) dpotri = nullptr;
  decltype(&LAPACKE_dsyevr) dsyevr = nullptr;
  decltype(&openblas_set_num_threads) setthreads = nullptr;  // OpenBLAS's own; may be missing
  decltype(&LAPACKE_dgesv) dgesv = nullptr;  // for solvesquare alone
  bool complete() const {
    return dsyrk && dgemv && dpotrf && dpotrs && dtrmv && dsymv && dtrsv && dpotri && dsyevr;
  }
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
  find(library, "cblas_dsymv", l.dsymv);
  find(library, "cblas_dtrsv", l.dtrsv);
  find(library, "LAPACKE_dpotri", l.dpotri);
  find(library, "LAPACKE_dsyevr", l.dsyevr);
  find(library, "openblas_set_num_threads", l.setthreads);
  find(library, "LAPACKE_dgesv", l.dgesv);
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

// Lanczos steps on P itself: at 1000 stations they bring the largest Ritz
// value within about 4e-4 of the top of the cluster, too coarse to settle it
// (they would need thousands of steps) but close enough for a shift. Then
// the steps on the shifted inverse, where the top eigenvalue 1/(s - lambda1)
// stands well clear of the next: about 30 at 1000 stations.
constexpr int plainsteps = 40;
constexpr int shiftedsteps = 80;

// The plain steps are cheap beside a look at their Ritz values.
constexpr int plainlooks = 8;

// Shifts tried, each four times as far above the plain Ritz value as the one
// before, until s I - P is positive definite.
constexpr int shifts = 5;

// A Ritz value that may lie this far below the eigenvalue, relative, is the
// eigenvalue to the rounding of P.
constexpr double eigenvaluesettled = 1e-13;

// x <- P x, P in the lower triangle of p.
void applysymmetric(const Eigen::MatrixXd& p, Eigen::VectorXd& x) {
  const auto m = static_cast<lapack_int>(p.rows());
  Eigen::VectorXd px(p.rows());
  lapack()->dsymv(CblasColMajor, CblasLower, m, 1.0, p.data(), m, x.data(), 1, 0.0, px.data(), 1);
  x = px;
}

// x <- (U^T U)^-1 x, U in the upper triangle of u.
void applyinverse(const Eigen::MatrixXd& u, Eigen::VectorXd& x) {
  const auto m = static_cast<lapack_int>(u.rows());
  lapack()->dtrsv(CblasColMajor, CblasUpper, CblasTrans, CblasNonUnit, m, u.data(), m, x.data(), 1);
  lapack()->dtrsv(CblasColMajor, CblasUpper, CblasNoTrans, CblasNonUnit, m, u.data(), m, x.data(),
                  1);
}

// s I - P into the upper triangle of p, whose lower triangle holds P off the
// diagonal and diagonal its diagonal, so that P stays whole beside it. Tiles
// keep the transposed reads in cache.
void shiftedintoupper(Eigen::MatrixXd& p, const Eigen::VectorXd& diagonal, double shift) {
  constexpr Eigen::Index tile = 64;
  const Eigen::Index m = p.rows();
  for (Eigen::Index firstcolumn = 0; firstcolumn < m; firstcolumn += tile) {
    const Eigen::Index lastcolumn = std::min(firstcolumn + tile, m);
    for (Eigen::Index firstrow = 0; firstrow < lastcolumn; firstrow += tile) {
      for (Eigen::Index j = firstcolumn; j < lastcolumn; ++j) {
        const Eigen::Index lastrow = std::min(firstrow + tile, j);
        for (Eigen::Index i = firstrow; i < lastrow; ++i) p(i, j) = -p(j, i);
      }
    }
  }
  p.diagonal() = shift - diagonal.array();
}

// The largest eigenvalue of P, in the lower triangle of p, by the two runs
// of Lanczos steps; the upper triangle of p is used for the shifted factor.
// None where they do not settle it. Each Ritz value lies below the
// eigenvalue, so a shift above the plain one by twice what its second half
// of steps gained is usually above the eigenvalue, and dpotrf says whether it
// is; close above it, the inverse's top eigenvalue stands apart.
std::optional<double> lanczoseigenvalue(Eigen::MatrixXd& p) {
  if (p.rows() == 0 || p.rows() != p.cols() || !fitslapack(p.size())) return std::nullopt;
  const Eigen::Index m = p.rows();
  const auto order = static_cast<lapack_int>(m);
  const RitzValue plain = largestritzvalue(
      m, [&p](Eigen::VectorXd& x) { applysymmetric(p, x); }, plainsteps, plainlooks,
      [](double value, double shortfall) { return shortfall <= eigenvaluesettled * value; });
  if (!(plain.value > 0.0) || !std::isfinite(plain.value)) return std::nullopt;
  if (plain.settled) return plain.value;

  const Eigen::VectorXd diagonal = p.diagonal();
  double margin = std::max(2.0 * (plain.value - plain.halfway), 1e-6 * plain.value);
  std::optional<double> found;
  for (int attempt = 0; attempt < shifts; ++attempt, margin *= 4.0) {
    const double shift = plain.value + margin;
    if (!std::isfinite(shift)) break;
    shiftedintoupper(p, diagonal, shift);
    if (lapack()->dpotrf(LAPACK_COL_MAJOR, 'U', order, p.data(), order) != 0) continue;
    const RitzValue shifted = largestritzvalue(
        m, [&p](Eigen::VectorXd& x) { applyinverse(p, x); }, shiftedsteps, 1,
        [shift](double value, double shortfall) {
          // lambda = s - 1/mu moves by shortfall/mu^2 as mu moves by
          // shortfall; divided in turn, since mu^2 may overflow.
          return shortfall / value / value <= eigenvaluesettled * (shift - 1.0 / value);
        });
    const double lambda = shift - 1.0 / shifted.value;
    if (shifted.settled && shifted.value > 0.0 && lambda >= plain.value) found = lambda;
    break;
  }
  p.diagonal() = diagonal;
  return found;
}

// The largest eigenvalue of P by a direct method, to the rounding of P:
// dsyevr for that one value.
std::optional<double> directeigenvalue(Eigen::MatrixXd& p) {
  const auto m = static_cast<lapack_int>(p.rows());
  lapack_int found = 0;
  // dsyevr may use all m places of its eigenvalue array, though it returns one.
  std::vector<double> eigenvalues(static_cast<std::size_t>(m), 0.0);
  lapack_int support[2] = {0, 0};
  if (lapack()->dsyevr(LAPACK_COL_MAJOR, 'N', 'I', 'L', m, p.data(), m, 0.0, 0.0, m, m, 0.0, &found,
                       eigenvalues.data(), nullptr, 1, support) != 0 ||
      found != 1) {
    return std::nullopt;
  }
  return eigenvalues[0];
}

// The smallest singular value of L: one over the square root of the largest
// eigenvalue of P = (L L^T)^-1 = L^-T L^-1. P keeps about as many digits of
// it as the singular values of L would; the eigenvalues of L L^T would lose
// many more. The small singular values lie in a tight cluster (1.5e-5 apart
// at 1000 stations), which plain iteration on P settles only in thousands of
// steps, and a shift and inversion in a few dozen.
std::optional<double> smallestsingularvalue(const Eigen::MatrixXd& factor) {
  Eigen::MatrixXd inverse = largematrix(factor.rows(), factor.cols());
  inverse = factor;
  const auto m = static_cast<lapack_int>(factor.rows());
  if (lapack()->dpotri(LAPACK_COL_MAJOR, 'L', m, inverse.data(), m) != 0) return std::nullopt;
  std::optional<double> largest = lanczoseigenvalue(inverse);
  if (!largest) largest = directeigenvalue(inverse);
  if (!largest || !(*largest > 0.0) || !std::isfinite(*largest)) return std::nullopt;
  return 1.0 / std::sqrt(*largest);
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

std::optional<double> iteratedeigenvalue(Eigen::MatrixXd& p) {
  if (lapack() == nullptr) return std::nullopt;
  return lanczoseigenvalue(p);
}

std::optional<NormalFactor> factornormalequations(const Eigen::MatrixXd& a) {
  if (a.rows() == 0 || a.rows() > a.cols() || !fitslapack(a.size())) return std::nullopt;
  const Lapack* l = lapack();
  if (l == nullptr) return std::nullopt;
  const auto m = static_cast<lapack_int>(a.rows()), n = static_cast<lapack_int>(a.cols());

  NormalFactor made;
  made.factor = largematrix(a.rows(), a.rows());
  made.factor.setZero();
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

std::optional<Eigen::MatrixXd> solvesquare(Eigen::MatrixXd a, Eigen::MatrixXd rhs) {
  const Lapack* l = lapack();
  if (l == nullptr || l->dgesv == nullptr || a.rows() != a.cols() || rhs.rows() != a.rows() ||
      !fitslapack(a.rows() * a.rows()))
    return std::nullopt;
  const auto n = static_cast<lapack_int>(a.rows());
  std::vector<lapack_int> pivots(static_cast<std::size_t>(a.rows()));
  if (l->dgesv(LAPACK_COL_MAJOR, n, static_cast<lapack_int>(rhs.cols()), a.data(), n, pivots.data(),
               rhs.data(), n) != 0)
    return std::nullopt;
  return rhs;
}

}  // namespace vortlinprecise
