// Internal: the one team of helper threads every module shares its work
// over: the single-precision fit (its matrix, the column-sum norm, the
// elimination, the estimate beside the solve), the double-precision fit and
// the checker's passes over the stations.
//
// A piece of work starts its team once and hands it to every step that
// shares work. Between steps the helpers sleep on a futex (std::atomic wait) instead of
// spinning, so an idle helper costs the other threads nothing, and the
// team's threads end with the team.
//
// Floating-point flags are per thread. Every helper starts each piece of
// work with the caller's settings and no flags raised, and what the helpers
// raise is raised in the caller at the end, so that the caller ends with
// exactly the flags the work raises on one thread. The work must not throw.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "base/floatingflags.hpp"
#include "base/threadpolicy.hpp"

namespace base {

// The calling thread and up to wanted - 1 helpers (a count from the thread
// policy, base/threadpolicy.hpp), as many as the system
// lets it start: the work gives the same bits on any number of threads, so a
// process short of memory or of threads runs slower instead of ending.
class HelperTeam {
public:
  explicit HelperTeam(std::int32_t wanted);
  ~HelperTeam();
  HelperTeam(const HelperTeam&) = delete;
  HelperTeam& operator=(const HelperTeam&) = delete;

  // The caller and the helpers.
  std::int32_t size() const { return static_cast<std::int32_t>(helpers_.size()) + 1; }

  // body(member) for member 0 .. count-1 (count cut to size()), the caller
  // as member 0; returns when every member is done, with the helpers' flags
  // raised here. One member runs here alone.
  template <class Body>
  void run(std::int32_t count, const Body& body) {
    count = std::min(count, size());
    if (count <= 1) {
      body(0);
      return;
    }
    work_ = [](const void* job, std::int32_t member) { (*static_cast<const Body*>(job))(member); };
    job_ = &body;
    dispatch(count);
    body(0);
    finish();
  }

private:
  using Work = void (*)(const void* job, std::int32_t member);

  // The round word: the round's number above its number of members.
  static constexpr std::uint32_t memberbits = 8;
  static constexpr std::uint32_t membermask = (1u << memberbits) - 1;

  void helper(std::int32_t member);
  void dispatch(std::int32_t count);
  void finish();

  std::vector<std::thread> helpers_;
  // The piece of work, written before the round word moves on and read,
  // after it, by the round's members only.
  Work work_ = nullptr;
  const void* job_ = nullptr;
  vortlindrag::floatingflags::Control control_{};
  std::atomic<bool> ending_{false};
  std::atomic<std::uint32_t> round_{0};   // moves on for each piece of work
  std::atomic<std::int32_t> pending_{0};  // the round's helpers not yet done
  std::atomic<std::uint32_t> raised_{0};  // the helpers' flags in the round
};

// body(first, last) over 0 .. count-1 in consecutive parts of `grain`
// (the last maybe fewer), claimed one after another by the team's members:
// a thread the system holds up keeps only the part it has.
template <class Body>
void spreadover(HelperTeam& team, std::int32_t count, std::int32_t grain, const Body& body) {
  const std::int32_t parts = (count + grain - 1) / grain;
  const auto run = [&](std::int32_t part) {
    body(part * grain, std::min(count, (part + 1) * grain));
  };
  if (team.size() > 1 && parts > 1) {
    std::atomic<std::int32_t> next{0};
    team.run(parts, [&](std::int32_t) {
      for (std::int32_t part = next++; part < parts; part = next++) run(part);
    });
    return;
  }
  for (std::int32_t part = 0; part < parts; ++part) run(part);
}

}  // namespace base
