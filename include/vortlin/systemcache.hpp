// A bounded cache of factorised systems (vortlin/factorised.hpp), so that a
// loop of single fits at the same stations pays for one factorisation.
//
// A system is found by the exact bits of its stations and span, its number
// of terms (none when <= 0), its symmetric flag as zero or nonzero (the only
// way the fit looks at it) and Context::kernel. The cache holds at most its
// bound in bytes (FactorisedSystem::bytes: about 4 (stations + terms)^2, so
// 36 MB for 1000 stations and their default 2000 terms) and lets the least
// recently used systems go first; a system larger than the bound is built
// and handed out but not kept. A bound of 0 switches the cache off: every
// request builds its own system. Systems are shared: one that leaves the
// cache lives on while a caller holds it.
//
// Thread-safe: any number of threads may ask at once; a system asked for
// while another thread builds it is waited for and built once.
//
// The program vortlin and the library's documented single-fit functions
// never use a cache: their sequence of work arrays stays as it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "vortlin/factorised.hpp"
#include "vortlin/vortlindrag.hpp"

namespace vortlindrag {

struct CacheCounts {
  std::uint64_t hits = 0;       // requests answered by a held or building system
  std::uint64_t misses = 0;     // requests that built one
  std::uint64_t evictions = 0;  // systems let go to keep within the bound
  std::size_t systems = 0;      // held now
  std::size_t bytes = 0;        // held now
};

class SystemCache {
public:
  // Room for seven systems of 1000 stations.
  static constexpr std::size_t defaultbound = std::size_t{256} << 20;

  explicit SystemCache(std::size_t bound = defaultbound);
  ~SystemCache();
  SystemCache(const SystemCache&) = delete;
  SystemCache& operator=(const SystemCache&) = delete;

  // The system of these stations, held or built now (on ctx.threads, its
  // arrays' failures told to ctx.arrayfailure; a system whose arrays could
  // not be had is handed out but not kept). Its key's copy of the stations
  // is an array by the rule too: when it cannot be had, the system is
  // built and not kept. Never null.
  std::shared_ptr<const FactorisedSystem> system(std::span<const float> y, float span,
                                                 std::int32_t terms, std::int32_t symloading,
                                                 const Context& ctx = {});

  // A new bound, the least recently used systems let go down to it.
  void setbound(std::size_t bytes);
  std::size_t bound() const;
  // Let every system go (the counts stay).
  void clear();
  CacheCounts counts() const;

private:
  struct State;
  std::unique_ptr<State> state_;
};

// The process's cache, bound defaultbound at first: the library's one
// global mutable state, for the programs and bindings that fit many decks
// (the Python package, the checker's batches).
SystemCache& processcache();

}  // namespace vortlindrag
