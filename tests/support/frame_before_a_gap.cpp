/*
 * Maps whole pages for a frame plus one more, bars access to that last page, and places the frame
 * to end right where it begins. The frame therefore seldom starts on a page boundary.
 */
#include "frame_before_a_gap.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "types.h"

namespace velmic::test {

#ifdef _WIN32

FrameBeforeAGap::FrameBeforeAGap() {
  SYSTEM_INFO system{};
  GetSystemInfo(&system);
  const size_t page = system.dwPageSize;
  size_ = (SCREEN_BYTES + page - 1) / page * page + page;
  base_ = static_cast<uint8_t*>(VirtualAlloc(nullptr, size_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
  DWORD before = 0;
  if (base_ && VirtualProtect(base_ + size_ - page, page, PAGE_NOACCESS, &before))
    frame_ = base_ + size_ - page - SCREEN_BYTES;
}

FrameBeforeAGap::~FrameBeforeAGap() {
  if (base_) VirtualFree(base_, 0, MEM_RELEASE);
}

#else

FrameBeforeAGap::FrameBeforeAGap() {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  // With 4,096-byte pages, 64,000 rounds up to 65,536 and the total is 69,632; the frame then
  // starts at offset 1,536.
  size_ = (SCREEN_BYTES + page - 1) / page * page + page;
  void* base = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (base == MAP_FAILED) return;
  base_ = static_cast<uint8_t*>(base);
  // If this fails, frame_ stays null but base_ is set, so the destructor still unmaps.
  if (mprotect(base_ + size_ - page, page, PROT_NONE) == 0) frame_ = base_ + size_ - page - SCREEN_BYTES;
}

FrameBeforeAGap::~FrameBeforeAGap() {
  if (base_) munmap(base_, size_);
}

#endif

}  // namespace velmic::test
