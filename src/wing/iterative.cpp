#include "wing/iterative.hpp"

#include <unsupported/Eigen/FFT>
#include <cmath>
#include <complex>
#include <vector>

namespace vortlinwing {

namespace {

// y(k) = sum over i of x(i) sin(i k pi / (M + 1)), i, k = 1..M: the
// imaginary part of the transform of the odd extension of x.
class SineTransform {
 public:
  explicit SineTransform(Eigen::Index m) : m_(m), extended_(static_cast<std::size_t>(2 * (m + 1)), 0.0) {}

  Eigen::VectorXd operator()(const Eigen::VectorXd& x) {
    const auto m = static_cast<std::size_t>(m_);
    for (std::size_t i = 0; i < m; ++i) {
      extended_[i + 1] = x[static_cast<Eigen::Index>(i)];
      extended_[2 * m + 1 - i] = -x[static_cast<Eigen::Index>(i)];
    }
    fft_.fwd(spectrum_, extended_);
    Eigen::VectorXd y(m_);
    for (std::size_t k = 0; k < m; ++k) y[static_cast<Eigen::Index>(k)] = -0.5 * spectrum_[k + 1].imag();
    return y;
  }

 private:
  Eigen::Index m_;
  std::vector<double> extended_;
  std::vector<std::complex<double>> spectrum_;
  Eigen::FFT<double> fft_;
};

// The products the iterations take: K x and K^-1 x, each S diag S^-1 x.
struct Operators {
  SineTransform sines;
  Eigen::VectorXd harmonics;  // n = 1..M
  double scale;               // S^-1 = scale S

  explicit Operators(Eigen::Index m)
      : sines(m), harmonics(Eigen::VectorXd::LinSpaced(m, 1.0, static_cast<double>(m))),
        scale(2.0 / static_cast<double>(m + 1)) {}

  Eigen::VectorXd coefficients(const Eigen::VectorXd& x) { return scale * sines(x); }
  Eigen::VectorXd induced(const Eigen::VectorXd& x) {
    return sines(harmonics.cwiseProduct(coefficients(x)));
  }
  Eigen::VectorXd uninduced(const Eigen::VectorXd& x) {
    return sines(coefficients(x).cwiseQuotient(harmonics));
  }
};

// Residuals this small, relative to the right-hand side, are the rounding
// of the transforms themselves.
constexpr double settled = 1e-13;
constexpr int moststeps = 1000;

std::optional<Eigen::VectorXd> conjugategradients(Operators& op, const Eigen::VectorXd& d,
                                                  const Eigen::VectorXd& b) {
  Eigen::VectorXd x = Eigen::VectorXd::Zero(b.size());
  const double size = b.norm();
  if (size == 0.0) return x;
  Eigen::VectorXd r = b;
  Eigen::VectorXd z = op.uninduced(r);
  Eigen::VectorXd p = z;
  double rz = r.dot(z);
  for (int step = 0; step < moststeps; ++step) {
    const Eigen::VectorXd q = op.induced(p) + d.cwiseProduct(p);
    const double length = rz / p.dot(q);
    x += length * p;
    r -= length * q;
    if (!std::isfinite(r.norm())) return std::nullopt;
    if (r.norm() <= settled * size) return x;
    z = op.uninduced(r);
    const double next = r.dot(z);
    p = z + (next / rz) * p;
    rz = next;
  }
  return std::nullopt;
}

}  // namespace

std::optional<Eigen::MatrixXd> solvebytransforms(const Eigen::VectorXd& mu, const Eigen::VectorXd& sine,
                                                 const Eigen::MatrixXd& rhs) {
  const Eigen::Index m = mu.size();
  if (!(mu.minCoeff() > 0.0)) return std::nullopt;
  Operators op(m);
  const Eigen::VectorXd d = sine.cwiseQuotient(mu);
  Eigen::MatrixXd coeff(m, rhs.cols());
  for (Eigen::Index k = 0; k < rhs.cols(); ++k) {
    const auto x = conjugategradients(op, d, rhs.col(k).cwiseQuotient(mu));
    if (!x) return std::nullopt;
    coeff.col(k) = op.coefficients(*x);
  }
  return coeff;
}

}  // namespace vortlinwing
