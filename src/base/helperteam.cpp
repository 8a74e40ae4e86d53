/*
 * Shares one piece of work at a time between a caller and its sleeping helper threads. Dispatch
 * writes the settings and counters, then publishes a new round word, whose release pairs with the
 * helpers' acquire. Each member helper adds its flags and counts itself off, and finish sleeps
 * until none is left. Rounds must not overlap, since the team holds one set of these fields.
 */
#include "base/helperteam.hpp"

#include <new>
#include <system_error>

namespace base {

namespace floatingflags = vortlindrag::floatingflags;

HelperTeam::HelperTeam(std::int32_t wanted) {
  // The round word keeps the member count in its low 8 bits, so 300 becomes 255.
  wanted = std::min(wanted, static_cast<std::int32_t>(membermask));
  if (wanted <= 1) return;
  try {
    helpers_.reserve(static_cast<std::size_t>(wanted - 1));
    for (std::int32_t member = 1; member < wanted; ++member) {
      helpers_.emplace_back([this, member] { helper(member); });
    }
  } catch (const std::system_error&) {  // no more threads to be had
  } catch (const std::bad_alloc&) {
  }
}

HelperTeam::~HelperTeam() {
  if (helpers_.empty()) return;
  ending_.store(true, std::memory_order_relaxed);
  round_.fetch_add(1u << memberbits, std::memory_order_release);
  round_.notify_all();
  for (std::thread& helper : helpers_) helper.join();
}

// A helper looks at each round word once. Only the round's members take
// part and are waited for; the others go back to sleep at once and read
// nothing but the word.
void HelperTeam::helper(std::int32_t member) {
  std::uint32_t seen = 0;
  for (;;) {
    round_.wait(seen, std::memory_order_acquire);
    seen = round_.load(std::memory_order_acquire);
    if (ending_.load(std::memory_order_relaxed)) return;
    if (member >= static_cast<std::int32_t>(seen & membermask)) continue;
    floatingflags::enterhelper(control_);
    work_(job_, member);
    // Must precede the count-off, whose release makes these flags visible to finish.
    raised_.fetch_or(floatingflags::raised(), std::memory_order_relaxed);
    if (pending_.fetch_sub(1, std::memory_order_acq_rel) == 1) pending_.notify_one();
  }
}

void HelperTeam::dispatch(std::int32_t count) {
  control_ = floatingflags::callercontrol();
  raised_.store(0, std::memory_order_relaxed);
  pending_.store(count - 1, std::memory_order_relaxed);
  // The number rises so that the word differs even for an equal count, or sleepers would not wake:
  // the first round of 3 members is 256 + 3 = 259.
  const std::uint32_t next = ((round_.load(std::memory_order_relaxed) >> memberbits) + 1)
                             << memberbits;
  round_.store(next | static_cast<std::uint32_t>(count), std::memory_order_release);
  round_.notify_all();
}

void HelperTeam::finish() {
  for (std::int32_t left = pending_.load(std::memory_order_acquire); left != 0;
       left = pending_.load(std::memory_order_acquire)) {
    pending_.wait(left, std::memory_order_acquire);
  }
  floatingflags::raise(raised_.load(std::memory_order_relaxed));
}

}  // namespace base
