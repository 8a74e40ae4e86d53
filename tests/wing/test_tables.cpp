// The tables between their stations: linear, a station given twice a jump
// whose first value holds up to it and second from it on.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "wing/tables.hpp"

namespace {

using vortlinwing::Side;
using vortlinwing::tablevalue;

// 1 at 0 rising to 3 at 2, a jump to 10 there, falling to 6 at 4.
const std::vector<double> y = {0.0, 2.0, 2.0, 4.0};
const std::vector<double> v = {1.0, 3.0, 10.0, 6.0};

struct At {
  double y;
  Side side;
  double value;
};

class Table : public testing::TestWithParam<At> {};

TEST_P(Table, IsLinearWithAJump) {
  EXPECT_DOUBLE_EQ(tablevalue(y, v, GetParam().y, GetParam().side), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(Values, Table,
                         testing::Values(At{0.0, Side::before, 1.0}, At{0.0, Side::after, 1.0},
                                         At{0.5, Side::after, 1.5}, At{1.5, Side::before, 2.5},
                                         At{2.0, Side::before, 3.0}, At{2.0, Side::after, 10.0},
                                         At{2.0, Side::mean, 6.5}, At{3.0, Side::mean, 8.0},
                                         At{4.0, Side::before, 6.0}, At{4.0, Side::after, 6.0}));

TEST(Table, IsNotANumberOffItsStations) {
  for (const double at : {-1e-12, 4.0000001, std::nan("")})
    for (const Side side : {Side::before, Side::after, Side::mean})
      EXPECT_TRUE(std::isnan(tablevalue(y, v, at, side))) << at;
}

// A symmetric wing's tables are the half span's, mirrored; an asymmetric
// wing's are its own on either side.
TEST(Table, MirrorsASymmetricWing) {
  vortlinwing::Wing wing;
  wing.span = 8.0;
  wing.y = y;
  wing.chord = v;
  wing.twist = {0.0, 1.0, 1.0, 2.0};
  wing.liftslope = {6.0, 6.0, 6.0, 6.0};
  wing.zeroliftangle = {-1.0, -1.0, 0.0, 0.0};
  const vortlinwing::Section right = vortlinwing::sectionat(wing, 3.0, Side::after);
  const vortlinwing::Section left = vortlinwing::sectionat(wing, -3.0, Side::after);
  EXPECT_DOUBLE_EQ(right.chord, 8.0);
  EXPECT_DOUBLE_EQ(left.chord, 8.0);
  EXPECT_DOUBLE_EQ(right.incidence, 1.5 * std::acos(-1.0) / 180);
  const vortlinwing::Section inboard = vortlinwing::sectionat(wing, 1.0, Side::after);
  EXPECT_DOUBLE_EQ(inboard.incidence, 1.5 * std::acos(-1.0) / 180);  // 0.5 - (-1)
}

}  // namespace
