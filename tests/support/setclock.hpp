// Whether a test may run a program under faketime's set clock.
//
// Not in a build with the address sanitizer: its allocator reads the
// monotonic clock while faketime's first clock call is still looking up its
// own symbols (which allocates), and the program hangs at start-up. The
// date's text is the same code in every build, so the other builds cover it.
#pragma once

namespace vortlintest {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool clockcanbeset = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool clockcanbeset = false;
#else
inline constexpr bool clockcanbeset = true;
#endif
#else
inline constexpr bool clockcanbeset = true;
#endif

}  // namespace vortlintest
