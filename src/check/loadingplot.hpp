// The drawing of a deck's loading as an SVG picture: the deck's points, the
// series rebuilt from the double- and the single-precision coefficients, the
// elliptic loading of the same lift, the least-drag loading of the same
// lift and root bending moment and the loading's own series (the one its
// values come from), on axes y and ccl with ticks, a legend and the deck's
// title; under it a second panel with the induced angle along the span of
// the fits and of the loading's series, scaled to the body of the curve.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "check/comparison.hpp"
#include "deck/processcommands.hpp"

namespace vortlincheck {

// Element ids of the curves, for scripts and tests.
inline constexpr const char* deckpointsid = "deck-points";
inline constexpr const char* doubleseriesid = "series-double";
inline constexpr const char* singleseriesid = "series-single";
inline constexpr const char* loadingseriesid = "series-loading";
inline constexpr const char* loadingangleid = "induced-angle-loading";
inline constexpr const char* anglecutid = "angle-cut";
inline constexpr const char* ellipticid = "elliptic";
inline constexpr const char* bendingid = "least-drag-bending";
inline constexpr const char* doubleangleid = "induced-angle-double";
inline constexpr const char* singleangleid = "induced-angle-single";

// Stations at which the series and the ellipse are drawn.
inline constexpr int plotstations = 301;

// The induced-angle panel's range comes from the body of the curve, the
// stations within this fraction of the half span from the root: the tips'
// spikes would flatten the rest. Beyond it a curve may leave the panel,
// and the drawing says where.
inline constexpr double anglebody = 0.9;

// Round tick values covering [low, high], about count of them, step 1, 2
// or 5 times a power of ten. The first tick is <= low, the last >= high.
std::vector<double> niceticks(double low, double high, int count);

// The path data ("M x y L x y ...") through the points (x[k], y[k]) of the
// picture: a point that is not finite ends one piece of the line and the
// next finite point begins another with a move, so that no segment bridges
// a gap.
std::string pathdata(std::span<const double> x, std::span<const double> y);

// Text as XML text or an attribute's value: the markup characters as
// entities, control characters left out.
std::string escaped(std::string_view text);

// The whole SVG document.
std::string loadingsvg(const vortlin::DeckRecord& deck, const Comparison& c);

}  // namespace vortlincheck
