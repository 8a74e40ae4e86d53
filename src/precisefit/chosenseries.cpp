// The cross-validated sine series of a loading (chosenseries.hpp).
#include "precisefit/chosenseries.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "precisefit/sinesystem.hpp"
#include "vortlin/precisefit.hpp"

namespace vortlinprecise {

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

// A sine whose part outside the earlier ones is below this fraction of it
// adds no term: the sines are dependent at the stations.
constexpr double dependent = 1e-10;

// Leverages within this of one give no leave-one-out residual.
constexpr double fullleverage = 1e-10;

// Mean squared leave-one-out residuals below this fraction of the largest
// load, squared, are rounding: all counts below it fit equally well.
constexpr double roundingfloor = 1e-13;

Eigen::VectorXd placeangles(const Places& places, double span) {
  return places.at.unaryExpr([span](double y) { return std::acos(2.0 * y / span); });
}

// Gram-Schmidt with one reorthogonalisation, column after column, until the
// sines turn dependent; the basis keeps the columns made.
void orthonormalise(const Eigen::MatrixXd& sines, SeriesBasis& basis) {
  const Eigen::Index rows = sines.rows(), most = sines.cols();
  basis.q.resize(rows, most);
  basis.r = Eigen::MatrixXd::Zero(most, most);
  Eigen::Index made = 0;
  for (; made < most; ++made) {
    Eigen::VectorXd v = sines.col(made);
    const double size = v.norm();
    Eigen::VectorXd along = Eigen::VectorXd::Zero(made);
    for (int pass = 0; pass < 2 && made > 0; ++pass) {
      const Eigen::VectorXd part = basis.q.leftCols(made).transpose() * v;
      v -= basis.q.leftCols(made) * part;
      along += part;
    }
    const double rest = v.norm();
    if (!(rest > dependent * size)) break;
    basis.q.col(made) = v / rest;
    basis.r.col(made).head(made) = along;
    basis.r(made, made) = rest;
  }
  basis.q.conservativeResize(rows, made);
  basis.r.conservativeResize(made, made);
}

void leverages(SeriesBasis& basis) {
  const Eigen::Index rows = basis.q.rows(), terms = basis.q.cols();
  basis.inflation.resize(rows, terms);
  Eigen::ArrayXd leverage = Eigen::ArrayXd::Zero(rows);
  for (Eigen::Index k = 0; k < terms; ++k) {
    leverage += basis.q.col(k).array().square();
    for (Eigen::Index i = 0; i < rows; ++i) {
      const double free = 1.0 - leverage(i);
      basis.inflation(i, k) = free > fullleverage ? 1.0 / free : infinity;
    }
  }
}

// The count whose leave-one-out residuals are least, the smallest of those
// within rounding of it; the first where none is finite.
Eigen::Index chosencount(const Eigen::VectorXd& score, double floor) {
  double least = infinity;
  for (Eigen::Index k = 0; k < score.size(); ++k) least = std::min(least, score(k));
  const double good = std::max(least, floor);
  for (Eigen::Index k = 0; k < score.size(); ++k) {
    if (score(k) <= good) return k + 1;
  }
  return std::min<Eigen::Index>(1, score.size());
}

}  // namespace

std::int32_t mostterms(std::size_t places) {
  if (places <= 1) return static_cast<std::int32_t>(places);
  const auto twothirds = static_cast<std::int64_t>((2 * places + 2) / 3);
  return static_cast<std::int32_t>(
      std::min<std::int64_t>({static_cast<std::int64_t>(places) - 1, twothirds, 128}));
}

SeriesBasis seriesbasis(std::span<const double> y, std::span<const std::size_t> stations,
                        double span, double sref, bool symmetric) {
  SeriesBasis basis;
  basis.places = placesof(y, stations, symmetric);
  basis.span = span;
  basis.aspectratio = span * span / sref;
  basis.symmetric = symmetric;
  const Eigen::VectorXd theta = placeangles(basis.places, span);
  orthonormalise(scaledsystem(theta, mostterms(static_cast<std::size_t>(theta.size())), symmetric),
                 basis);
  leverages(basis);
  return basis;
}

ChosenSeries chosenseries(const SeriesBasis& basis, std::span<const double> ccl) {
  const Eigen::Index rows = basis.q.rows(), terms = basis.q.cols();
  ChosenSeries series;
  if (terms == 0) return series;
  const Eigen::VectorXd loads = placeloads(basis.places, ccl);
  const Eigen::VectorXd along = basis.q.transpose() * loads;

  Eigen::VectorXd residual = loads, score(terms);
  for (Eigen::Index k = 0; k < terms; ++k) {
    residual -= along(k) * basis.q.col(k);
    const double sum = (residual.array() * basis.inflation.col(k).array()).square().sum();
    score(k) = std::isnan(sum) ? infinity : sum / static_cast<double>(rows);
  }
  const double largest = loads.cwiseAbs().maxCoeff();
  const Eigen::Index count = chosencount(score, std::pow(roundingfloor * largest, 2));

  const Eigen::VectorXd u =
      basis.r.topLeftCorner(count, count).triangularView<Eigen::Upper>().solve(along.head(count));
  std::vector<double> coeff = unscaled(u, basis.symmetric);
  for (double& c : coeff) c /= 4.0 * basis.span;
  series.cl = liftcoefficient(coeff, basis.aspectratio);
  series.cd = induceddrag(coeff, basis.symmetric, basis.aspectratio);
  series.terms = static_cast<std::int32_t>(count);
  series.coeff = std::move(coeff);
  return series;
}

}  // namespace vortlinprecise
