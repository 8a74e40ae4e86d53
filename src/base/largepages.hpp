// The processor's large pages for arrays of megabytes, where the system
// offers them (transparent huge pages on Linux).
//
// An array first touched on 4 KiB pages costs a page fault for every 4 KiB
// (about a microsecond each in a virtual machine, 2000 for 8 MB), and its
// pages are given back one by one when it goes; on 2 MiB pages both cost a
// five-hundredth. The hint is given before the array is first touched and
// covers the whole large pages inside it, whoever's storage it is (a
// mapping of its own, or the allocator's); elsewhere it does nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace base {

inline constexpr std::size_t largepagebytes = std::size_t{2} << 20;

// Asks for large pages under the whole large pages of [storage, storage +
// bytes); a hint only, which the system may ignore.
inline void preferlargepages(void* storage, std::size_t bytes) noexcept {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  const auto start = reinterpret_cast<std::uintptr_t>(storage);
  const std::uintptr_t first = (start + largepagebytes - 1) / largepagebytes * largepagebytes;
  const std::uintptr_t last = (start + bytes) / largepagebytes * largepagebytes;
  if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
  (void)storage;
  (void)bytes;
#endif
}

}  // namespace base
