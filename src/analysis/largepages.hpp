// Storage for arrays of megabytes on the processor's large pages, where the
// system offers them.
//
// The elimination sweeps a matrix of tens of megabytes again and again; on
// 4 KiB pages most of its column starts miss the address-translation caches.
// An allocation of at least one large page is aligned to one and marked for
// large pages before it is first touched; smaller ones, and systems without
// the hint, get ordinary storage.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace vortlindrag {

inline constexpr std::size_t largepagebytes = std::size_t{2} << 20;

template <class T>
struct LargePageAllocator {
  using value_type = T;

  LargePageAllocator() noexcept = default;
  template <class U>
  LargePageAllocator(const LargePageAllocator<U>&) noexcept {}

  T* allocate(std::size_t count) {
    if (count > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    const std::size_t bytes = count * sizeof(T);
    if (bytes < largepagebytes) return static_cast<T*>(::operator new(bytes));
    void* storage = nullptr;
    if (::posix_memalign(&storage, largepagebytes, roundedup(bytes)) != 0) throw std::bad_alloc();
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    ::madvise(storage, roundedup(bytes), MADV_HUGEPAGE);  // a hint: refused, it changes nothing
#endif
    return static_cast<T*>(storage);
  }

  void deallocate(T* storage, std::size_t count) noexcept {
    if (count * sizeof(T) < largepagebytes) {
      ::operator delete(storage);
    } else {
      std::free(storage);
    }
  }

  template <class U>
  bool operator==(const LargePageAllocator<U>&) const noexcept {
    return true;
  }

private:
  static std::size_t roundedup(std::size_t bytes) {
    return (bytes + largepagebytes - 1) / largepagebytes * largepagebytes;
  }
};

}  // namespace vortlindrag
