// The limits of a deck: how much of a line is seen, how many loading points
// the table holds. Every message and check that names a limit takes it from
// here.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vortlin {

// Only the first 132 columns of a deck line are seen.
inline constexpr std::size_t decklinelength = 132;
// The loading table's room: at most this many points.
inline constexpr std::int32_t maxloadingpoints = 1000;

}  // namespace vortlin
