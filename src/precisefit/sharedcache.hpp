// Internal: the controls of the process's cache of the double-precision
// fit's systems (sharedsystems.hpp), for the programs and the Python
// package that bound it, without the systems' own types.
#pragma once

#include <cstddef>

#include "base/boundedcache.hpp"

namespace vortlinprecise {

// hits, misses, evictions, and the systems and bytes held now.
using SharedCounts = base::CacheCounts;

// Room for three systems of 1000 stations and 2000 terms.
constexpr std::size_t sharedbound = std::size_t{128} << 20;

SharedCounts sharedcounts();
std::size_t sharedcachebound();
void setsharedbound(std::size_t bytes);  // the least recently used let go down to it
void clearshared();                      // every system let go; the counts stay

}  // namespace vortlinprecise
