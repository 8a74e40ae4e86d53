// The drawing of a wing and its loading as an SVG picture, in three panels
// over one spanwise axis: the planform (straight quarter-chord line, its
// controls shaded), the loading ccl with the elliptic loading of the same
// lift, and the section lift coefficient (with the cl_max where the file
// gives one).
#pragma once

#include <string>

#include "vortlin/wing.hpp"
#include "wingtool/results.hpp"

namespace vortlinwingtool {

// Element ids of the drawing's parts, for scripts and tests.
inline constexpr const char* planformid = "planform";
inline constexpr const char* loadingid = "loading";
inline constexpr const char* ellipticid = "elliptic";
inline constexpr const char* sectionclid = "section-cl";
inline constexpr const char* clmaxid = "cl-max";

// Stations at which the loading and the section cl are drawn, besides both
// sides of every jump.
inline constexpr int drawingstations = 241;

// The whole SVG document of the first angle's solution.
std::string wingsvg(const WingResults& results, const vortlinwing::WingSystem& system);

}  // namespace vortlinwingtool
