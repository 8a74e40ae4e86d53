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
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "base/largepages.hpp"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace vortlindrag {

inline constexpr std::size_t largepagebytes = base::largepagebytes;

// Bytes rounded up to whole large pages.
inline std::size_t wholelargepages(std::size_t bytes) {
  return (bytes + largepagebytes - 1) / largepagebytes * largepagebytes;
}

// Fresh zero pages from the system, aligned to a large page and marked for
// large pages, for length bytes (whole large pages); nullptr where the
// system has no such mapping to give or refuses the memory.
inline void* mapzeropages(std::size_t length) {
#if defined(__linux__)
  void* raw = ::mmap(nullptr, length + largepagebytes, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t aligned = (start + largepagebytes - 1) / largepagebytes * largepagebytes;
  if (aligned > start) ::munmap(raw, aligned - start);
  const std::uintptr_t end = start + length + largepagebytes;
  if (end > aligned + length)
    ::munmap(reinterpret_cast<void*>(aligned + length), end - (aligned + length));
  base::preferlargepages(reinterpret_cast<void*>(aligned), length);
  return reinterpret_cast<void*>(aligned);
#else
  (void)length;
  return nullptr;
#endif
}

inline void unmapzeropages(void* storage, std::size_t length) noexcept {
#if defined(__linux__)
  ::munmap(storage, length);
#else
  (void)storage;
  (void)length;
#endif
}

// An allocator whose storage comes zero-filled: of a large page or more, the
// system's fresh zero pages, which are filled in only when first touched
// (so by whichever thread first writes them, not all at once by the one
// that asks); smaller, ordinary storage cleared here. A vector of floats
// that it holds is value-initialised without a write: its zeros are there.
template <class T>
struct LargePageAllocator {
  static_assert(std::is_trivially_copyable_v<T>);
  using value_type = T;

  LargePageAllocator() noexcept = default;
  template <class U>
  LargePageAllocator(const LargePageAllocator<U>&) noexcept {}

  T* allocate(std::size_t count) {
    if (count > (static_cast<std::size_t>(-1) - largepagebytes) / sizeof(T))
      throw std::bad_array_new_length();
    const std::size_t bytes = count * sizeof(T);
    if (!mapped(bytes)) {
      void* storage = ::operator new(bytes);
      std::memset(storage, 0, bytes);
      return static_cast<T*>(storage);
    }
    void* storage = mapzeropages(wholelargepages(bytes));
    if (storage == nullptr) throw std::bad_alloc();
    return static_cast<T*>(storage);
  }

  void deallocate(T* storage, std::size_t count) noexcept {
    const std::size_t bytes = count * sizeof(T);
    if (mapped(bytes)) {
      unmapzeropages(storage, wholelargepages(bytes));
    } else {
      ::operator delete(storage);
    }
  }

  // Value-initialisation keeps the zeros the storage came with; any other
  // construction is the ordinary one.
  template <class U>
  void construct(U*) noexcept {}
  template <class U, class... Args>
  void construct(U* at, Args&&... args) {
    ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
  }

  template <class U>
  bool operator==(const LargePageAllocator<U>&) const noexcept {
    return true;
  }

private:
  static bool mapped(std::size_t bytes) {
#if defined(__linux__)
    return bytes >= largepagebytes;
#else
    (void)bytes;
    return false;
#endif
  }
};

// A zero-filled work buffer of trivial elements on large pages. A buffer
// of half a large page or more comes straight from the system, whose fresh
// pages are zero and are only filled in when first touched, rounded up to
// whole large pages; a smaller one is filled here. For work buffers of megabytes that a run
// allocates anew each time, where filling them first would cost as much as the work they serve.
// allocate throws std::bad_alloc when the storage cannot be had.
template <class T>
class LargePageBuffer {
  static_assert(std::is_trivially_copyable_v<T>);

public:
  LargePageBuffer() = default;
  LargePageBuffer(const LargePageBuffer&) = delete;
  LargePageBuffer& operator=(const LargePageBuffer&) = delete;
  LargePageBuffer(LargePageBuffer&& other) noexcept { swap(other); }
  LargePageBuffer& operator=(LargePageBuffer&& other) noexcept {
    swap(other);
    return *this;
  }
  ~LargePageBuffer() { release(); }

  void allocate(std::size_t count) {
    release();
    if (count > (static_cast<std::size_t>(-1) - largepagebytes) / sizeof(T)) throw std::bad_alloc();
    const std::size_t bytes = count * sizeof(T);
    mapped_ = bytes >= mappedbytes && mapzeroed(bytes);
    if (!mapped_) {
      data_ = static_cast<T*>(::operator new(bytes));
      std::memset(static_cast<void*>(data_), 0, bytes);
    }
    bytes_ = bytes;
  }
  T* data() noexcept { return data_; }
  const T* data() const noexcept { return data_; }
  std::size_t size() const noexcept { return bytes_ / sizeof(T); }
  // True where the storage is the system's fresh pages, not yet touched.
  bool mapped() const noexcept { return mapped_; }
  T& operator[](std::size_t i) noexcept { return data_[i]; }
  const T& operator[](std::size_t i) const noexcept { return data_[i]; }

private:
  static constexpr std::size_t mappedbytes = largepagebytes / 2;

  // Fresh zero pages aligned to a large page; false where the system has
  // no such mapping to give.
  bool mapzeroed(std::size_t bytes) {
#if defined(__linux__)
    void* storage = mapzeropages(wholelargepages(bytes));
    if (storage == nullptr) throw std::bad_alloc();
    data_ = static_cast<T*>(storage);
    return true;
#else
    (void)bytes;
    return false;
#endif
  }

  void release() noexcept {
    if (data_ != nullptr) {
#if defined(__linux__)
      if (mapped_) {
        unmapzeropages(static_cast<void*>(data_), wholelargepages(bytes_));
      } else {
        ::operator delete(static_cast<void*>(data_));
      }
#else
      ::operator delete(static_cast<void*>(data_));
#endif
    }
    data_ = nullptr;
    bytes_ = 0;
    mapped_ = false;
  }
  void swap(LargePageBuffer& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(bytes_, other.bytes_);
    std::swap(mapped_, other.mapped_);
  }

  T* data_ = nullptr;
  std::size_t bytes_ = 0;
  bool mapped_ = false;
};

}  // namespace vortlindrag
