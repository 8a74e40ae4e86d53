// The double-precision Fourier fit of a span loading.
#include "vortlin/precisefit.hpp"

#include "precisefit/inparts.hpp"
#include "precisefit/largematrix.hpp"
#include "precisefit/normalequations.hpp"
#include "precisefit/sharedsystems.hpp"
#include "precisefit/sinesystem.hpp"

#include <stdlib.h>
#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <numbers>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace vortlinprecise {

namespace {

constexpr double notanumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

using std::numbers::pi;

// theta(i) = arccos(2 y(i) / span); not-a-number beyond the tips.
Eigen::VectorXd stationangles(std::span<const double> y, double span) {
  Eigen::VectorXd theta(static_cast<Eigen::Index>(y.size()));
  for (std::size_t i = 0; i < y.size(); ++i) {
    theta(static_cast<Eigen::Index>(i)) = std::acos(2.0 * y[i] / span);
  }
  return theta;
}

bool allfinite(std::span<const double> values) {
  return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

bool fittable(const Loading& loading, const Eigen::VectorXd& theta) {
  return loading.y.size() == loading.ccl.size() && std::isfinite(loading.span) &&
         loading.span != 0.0 && allfinite(loading.ccl) && theta.allFinite();
}

}  // namespace

// S W^-1/2: column j holds sin(n(j) theta) / sqrt(w(j)). Down each run of
// columns the point (cos, sin)(n theta) of every station is turned on to
// the next harmonic (by theta, or by 2 theta over the odd harmonics of a
// symmetric loading), and set afresh from cos and sin at the start of each
// run of turnsbetweenrestarts, so a sine costs a few products instead of a
// call. The runs are shared out among threads; each entry is the same
// whoever computes it.
Eigen::MatrixXd scaledsystem(const Eigen::VectorXd& theta, std::int32_t nterms, bool symmetric) {
  Eigen::MatrixXd a = largematrix(theta.size(), nterms);
  Eigen::ArrayXd turncos(theta.size()), turnsin(theta.size());
  for (Eigen::Index i = 0; i < theta.size(); ++i) {
    const double turn = (symmetric ? 2.0 : 1.0) * theta(i);
    turncos(i) = std::cos(turn);
    turnsin(i) = std::sin(turn);
  }
  const std::int32_t runs = (nterms + turnsbetweenrestarts - 1) / turnsbetweenrestarts;
  const auto columns = [&](std::int64_t firstrun, std::int64_t lastrun, base::Threads) {
    Eigen::ArrayXd c(theta.size()), s(theta.size());
    const auto first = static_cast<std::int32_t>(firstrun * turnsbetweenrestarts);
    const auto last =
        static_cast<std::int32_t>(std::min<std::int64_t>(lastrun * turnsbetweenrestarts, nterms));
    for (std::int32_t j = first; j < last; ++j) {
      const double n = static_cast<double>(harmonic(symmetric, j + 1));
      if ((j - first) % turnsbetweenrestarts == 0) {
        for (Eigen::Index i = 0; i < theta.size(); ++i) {
          c(i) = std::cos(n * theta(i));
          s(i) = std::sin(n * theta(i));
        }
      } else {
        const Eigen::ArrayXd next = c * turncos - s * turnsin;
        s = s * turncos + c * turnsin;
        c = next;
      }
      a.col(j) = s * (1.0 / std::sqrt(weight(symmetric, j + 1)));
    }
  };
  inranges(runs, helpersfor(a.size(), 200000), columns);
  return a;
}

namespace {

// Ratio of the largest to the smallest of the min(rows, columns) singular
// values: infinite when the rows or columns are dependent.
double conditionnumber(const Eigen::MatrixXd& a) {
  if (a.size() == 0) return a.cols() == 0 && a.rows() > 0 ? infinity : 1.0;
  const Eigen::VectorXd sigma = Eigen::BDCSVD<Eigen::MatrixXd>(a).singularValues();
  const double smallest = sigma(sigma.size() - 1);
  return smallest > 0.0 ? sigma(0) / smallest : infinity;
}

// The largest miss of the series a u at the stations, in loads:
// |4 span (a u)(i) - ccl(i)|, a plain |ccl(i)| where there are no terms.
double largestresidual(const Eigen::MatrixXd& a, const Eigen::VectorXd& u, const Loading& loading) {
  const Eigen::VectorXd series = a * u;
  double largest = 0.0;
  for (Eigen::Index i = 0; i < series.size(); ++i) {
    const double fitted = 4.0 * loading.span * series(i);
    largest = std::max(largest, std::abs(fitted - loading.ccl[static_cast<std::size_t>(i)]));
  }
  return largest;
}

PreciseFit notanumberfit(std::int32_t nterms, double aspectratio) {
  PreciseFit fit;
  fit.coeff.assign(static_cast<std::size_t>(nterms), notanumber);
  fit.aspectratio = aspectratio;
  fit.cl = fit.cdi = fit.e = notanumber;
  fit.largestresidual = fit.condition = notanumber;
  fit.rank = 0;
  return fit;
}

// Below this many stations the whole decomposition takes less than loading
// LAPACK and starting its threads (about 10 ms; the decomposition of 150
// stations with 300 terms takes about as long).
constexpr Eigen::Index fastfrom = 150;

}  // namespace

// coeff = W^-1/2 u.
std::vector<double> unscaled(const Eigen::VectorXd& u, bool symmetric) {
  std::vector<double> coeff(static_cast<std::size_t>(u.size()), 0.0);
  for (std::size_t j = 0; j < coeff.size(); ++j) {
    const auto jj = static_cast<std::int64_t>(j) + 1;
    coeff[j] = u(static_cast<Eigen::Index>(j)) / std::sqrt(weight(symmetric, jj));
  }
  return coeff;
}

namespace {

// The minimum-norm least-squares u of a u = rhs by the decomposition; its
// rank and condition into fit. The decomposition and the condition number
// are made on the system's first need of them.
Eigen::VectorXd decompose(SharedSystem& system, const Eigen::VectorXd& rhs, PreciseFit& fit) {
  fit.solver = Solver::decomposition;
  std::call_once(system.decomposed, [&system] {
    system.condition = conditionnumber(system.a);
    if (system.a.size() == 0) return;
    system.cod.emplace(system.a);
    system.rank = system.cod->rank();
  });
  fit.condition = system.condition;
  if (system.a.size() == 0) {
    fit.rank = 0;
    return Eigen::VectorXd::Zero(system.a.cols());
  }
  fit.rank = system.rank;
  return system.cod->solve(rhs);
}

// The normal equations where they give a certified answer; their rows are
// then independent, so the rank is the number of stations. The factor is
// made on the system's first need of it.
std::optional<Eigen::VectorXd> solvefast(SharedSystem& system, const Eigen::VectorXd& rhs,
                                         PreciseFit& fit) {
  std::call_once(system.factored,
                 [&system] { system.normal = factornormalequations(system.a); });
  if (!system.normal) return std::nullopt;
  std::optional<NormalSolution> solution = solvefactored(system.a, *system.normal, rhs);
  if (!solution) return std::nullopt;
  fit.solver = Solver::normalequations;
  fit.rank = system.a.rows();
  fit.condition = solution->condition;
  return std::move(solution->u);
}

// The system of the loading's stations: the held one of the same stations
// where it is shared, else one made now (and kept where it is shared).
std::shared_ptr<SharedSystem> systemfor(const Loading& loading, const Eigen::VectorXd& theta,
                                        std::int32_t nterms, bool shared) {
  if (shared) return sharedsystem(loading.y, loading.span, theta, nterms, loading.symmetric);
  auto made = std::make_shared<SharedSystem>();
  made->a = scaledsystem(theta, nterms, loading.symmetric);
  return made;
}

// LAPACK loaded on a thread of its own while this one builds the system,
// where the normal equations will be tried and it is not loaded yet; joined
// when it goes.
class LapackLoader {
public:
  explicit LapackLoader(bool wanted) {
    if (!wanted || !lapackloading()) return;
    try {
      thread_ = std::thread(loadlapack);
    } catch (const std::system_error&) {
    }
  }
  ~LapackLoader() {
    if (thread_.joinable()) thread_.join();
  }
  LapackLoader(const LapackLoader&) = delete;
  LapackLoader& operator=(const LapackLoader&) = delete;

private:
  std::thread thread_;
};

PreciseFit fitloading(const Loading& loading, std::int32_t nterms, Solver solver, bool shared) {
  const double aspectratio = loading.span * loading.span / loading.sref;
  const Eigen::VectorXd theta = stationangles(loading.y, loading.span);
  if (!fittable(loading, theta)) return notanumberfit(nterms, aspectratio);

  const bool fast = solver == Solver::normalequations ||
                    (solver == Solver::automatic && theta.size() >= fastfrom);
  PreciseFit fit;
  Eigen::VectorXd u;
  {
    const LapackLoader loader(fast);
    const std::shared_ptr<SharedSystem> system = systemfor(loading, theta, nterms, shared);
    Eigen::VectorXd rhs(theta.size());
    for (Eigen::Index i = 0; i < rhs.size(); ++i) {
      rhs(i) = loading.ccl[static_cast<std::size_t>(i)] / (4.0 * loading.span);
    }
    std::optional<Eigen::VectorXd> solved;
    if (fast) solved = solvefast(*system, rhs, fit);
    u = solved ? std::move(*solved) : decompose(*system, rhs, fit);
    fit.largestresidual = largestresidual(system->a, u, loading);
  }
  fit.coeff = unscaled(u, loading.symmetric);
  fit.aspectratio = aspectratio;
  fit.cl = liftcoefficient(fit.coeff, aspectratio);
  fit.cdi = induceddrag(fit.coeff, loading.symmetric, aspectratio);
  fit.e = spanefficiency(fit.cl, fit.cdi, aspectratio);
  return fit;
}

PreciseFit fitof(const Loading& loading, std::int32_t nterms, Solver solver, bool shared) {
  nterms = std::max<std::int32_t>(nterms, 0);
  try {
    return fitloading(loading, nterms, solver, shared);
  } catch (const std::bad_alloc&) {
    return notanumberfit(0, loading.span * loading.span / loading.sref);
  }
}

}  // namespace

std::int32_t fitthreads(std::size_t stations) {
  return stations >= static_cast<std::size_t>(fastfrom) ? lapackthreads() : 1;
}

double weight(bool symmetric, std::int64_t j) {
  const double n = static_cast<double>(harmonic(symmetric, j));
  return (n * n) * (n * n) * (symmetric ? pi / 2.0 : pi);
}

PreciseFit precisefit(const Loading& loading, std::int32_t nterms, Solver solver) {
  return fitof(loading, nterms, solver, false);
}

PreciseFit sharedprecisefit(const Loading& loading, std::int32_t nterms, Solver solver) {
  return fitof(loading, nterms, solver, true);
}

double liftcoefficient(std::span<const double> coeff, double aspectratio) {
  return coeff.empty() ? 0.0 : pi * aspectratio * coeff[0];
}

double induceddrag(std::span<const double> coeff, bool symmetric, double aspectratio) {
  double sum = 0.0;
  for (std::size_t j = 0; j < coeff.size(); ++j) {
    const double n = static_cast<double>(harmonic(symmetric, static_cast<std::int64_t>(j) + 1));
    sum += n * coeff[j] * coeff[j];
  }
  return pi * aspectratio * sum;
}

double spanefficiency(double cl, double cdi, double aspectratio) {
  return cl * cl / (pi * aspectratio * cdi);
}

double ellipticdrag(double cl, double aspectratio) { return cl * cl / (pi * aspectratio); }

namespace {

// sin(n theta) of each harmonic in turn, as the series takes them: the point
// (cos, sin)(n theta) is turned on to the next harmonic (by theta, or by 2
// theta over the odd harmonics of a symmetric loading) instead of a sine per
// term; each turn adds a rounding or two, so the point is set afresh from
// cos and sin every seriesrestart terms.
class HarmonicSines {
 public:
  HarmonicSines(double theta, bool symmetric)
      : theta_(theta), symmetric_(symmetric),
        turncos_(std::cos(symmetric ? 2.0 * theta : theta)),
        turnsin_(std::sin(symmetric ? 2.0 * theta : theta)) {}

  // sin(n(j + 1) theta) for j = 0, 1, 2, ... on successive calls.
  double next() {
    if (j_ % seriesrestart == 0) {
      const double n = static_cast<double>(harmonic(symmetric_, static_cast<std::int64_t>(j_) + 1));
      c_ = std::cos(n * theta_);
      s_ = std::sin(n * theta_);
    } else {
      const double turned = c_ * turncos_ - s_ * turnsin_;
      s_ = s_ * turncos_ + c_ * turnsin_;
      c_ = turned;
    }
    ++j_;
    return s_;
  }

 private:
  static constexpr std::size_t seriesrestart = 32;
  double theta_;
  bool symmetric_;
  double turncos_, turnsin_;
  double c_ = 0.0, s_ = 0.0;
  std::size_t j_ = 0;
};

}  // namespace

double seriesloading(std::span<const double> coeff, double span, bool symmetric, double y) {
  HarmonicSines sines(std::acos(2.0 * y / span), symmetric);
  double sum = 0.0;
  for (const double c : coeff) sum += c * sines.next();
  return 4.0 * span * sum;
}

SeriesAtStations::SeriesAtStations(std::span<const double> y, double span, bool symmetric,
                                   std::size_t terms)
    : stations_(y.size()), terms_(terms), span_(span), sines_(y.size() * terms) {
  for (std::size_t i = 0; i < stations_; ++i) {
    HarmonicSines sines(std::acos(2.0 * y[i] / span), symmetric);
    for (std::size_t j = 0; j < terms_; ++j) sines_[j * stations_ + i] = sines.next();
  }
}

// Each station's sum takes its terms in seriesloading's order; the stations
// side by side let the sums run in parallel lanes.
void SeriesAtStations::loading(std::span<const double> coeff, std::span<double> at) const {
  if (coeff.size() != terms_ || at.size() != stations_) {
    std::fill(at.begin(), at.end(), notanumber);
    return;
  }
  std::fill(at.begin(), at.end(), 0.0);
  for (std::size_t j = 0; j < terms_; ++j) {
    const double c = coeff[j];
    const double* sines = sines_.data() + j * stations_;
    for (std::size_t i = 0; i < stations_; ++i) at[i] += c * sines[i];
  }
  for (double& sum : at) sum = 4.0 * span_ * sum;
}

double ellipticloading(double cl, double span, double sref, double y) {
  const double costheta = 2.0 * y / span;
  if (std::isnan(costheta)) return notanumber;
  if (std::abs(costheta) >= 1.0) return 0.0;
  const double c1 = cl / (pi * span * span / sref);
  return 4.0 * span * c1 * std::sqrt(1.0 - costheta * costheta);
}

}  // namespace vortlinprecise
