// The lifting-line equation collocated at a number of points: the series of
// each right-hand side of a wing, from one factorisation.
#pragma once

#include <cstdint>
#include <vector>

#include "vortlin/wing.hpp"

namespace vortlinwing {

// The series (precisefit.hpp's convention) the equation gives for each of
// its right-hand sides, which are linear in the angle of attack and in each
// deflection: the angle of attack of one radian; the wing's own incidence
// (twist minus zero-lift angle) at zero angle of attack; one radian of each
// control's deflection. Any angle and deflections are the combination
// alpha * perradian + own + sum of deflection * control: exact by
// linearity, since each is the solution of the same matrix.
struct Columns {
  std::int64_t points = 0;
  std::vector<double> perradian;
  std::vector<double> own;
  std::vector<std::vector<double>> controls;
};

// The collocation points: on a symmetric wing theta(i) = i pi / (2 points),
// i = 1..points (the root the last), with the odd harmonics 1 .. 2 points - 1;
// on an asymmetric one theta(i) = i pi / (points + 1), with the harmonics
// 1 .. points. So a symmetric wing solved asymmetrically on 2 points - 1 has
// the same points mirrored, and the same solution.
// How: a factorisation of the collocated matrix (LU with partial pivoting),
// or conjugate gradients through sine transforms (wing/iterative.hpp), which
// fall back to the factorisation where they do not settle (up to 4096
// points; beyond, the columns are not-a-number). Automatic: the
// factorisation up to 512 points on the half span (1023 over the whole),
// the transforms beyond.
enum class Method { automatic, factorisation, transforms };

Columns solvecolumns(const Wing& wing, std::int64_t points, Method method = Method::automatic);

}  // namespace vortlinwing
