// The most heap a call holds at once, and all it asks for: operator new and
// delete replaced for the whole target (include this in its one source
// file), counting while a HeapCount is alive. The total shows what time
// cannot show reliably: a reader that copies what it has read again and
// again allocates far more than it ever holds. malloc_usable_size gives back the size asked for under
// AddressSanitizer, so no header of our own sits before the block.
#pragma once

#include <malloc.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace velmic::fuzz {

struct HeapCounter {
  bool on = false;
  size_t held = 0;   // bytes allocated while on and not yet freed
  size_t peak = 0;   // the most of them at once
  size_t total = 0;  // every byte allocated while on
};

inline HeapCounter& heap_counter() {
  static HeapCounter counter;
  return counter;
}

// Counts from its construction; peak() is the most held since.
class HeapCount {
 public:
  HeapCount() { heap_counter() = HeapCounter{true, 0, 0, 0}; }
  ~HeapCount() { heap_counter().on = false; }
  size_t peak() const { return heap_counter().peak; }
  size_t total() const { return heap_counter().total; }
};

inline void* counted_new(size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  HeapCounter& c = heap_counter();
  if (c.on) {
    const size_t n = malloc_usable_size(p);
    c.held += n;
    c.total += n;
    if (c.held > c.peak) c.peak = c.held;
  }
  return p;
}

inline void counted_delete(void* p) {
  if (p == nullptr) return;
  HeapCounter& c = heap_counter();
  // A block from before the count began is not in it.
  if (c.on) c.held -= std::min(c.held, malloc_usable_size(p));
  std::free(p);
}

}  // namespace velmic::fuzz

void* operator new(size_t size) { return velmic::fuzz::counted_new(size); }
void* operator new[](size_t size) { return velmic::fuzz::counted_new(size); }
void operator delete(void* p) noexcept { velmic::fuzz::counted_delete(p); }
void operator delete[](void* p) noexcept { velmic::fuzz::counted_delete(p); }
void operator delete(void* p, size_t) noexcept { velmic::fuzz::counted_delete(p); }
void operator delete[](void* p, size_t) noexcept { velmic::fuzz::counted_delete(p); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  try {
    return velmic::fuzz::counted_new(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p, const std::nothrow_t&) noexcept { velmic::fuzz::counted_delete(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { velmic::fuzz::counted_delete(p); }
