#include <windows.h>

#include "machine/host/retrace_timer.h"

// Newer than the MinGW-w64 headers of Debian 12.
#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace velmic {

namespace {

int64_t counter_frequency() {
  LARGE_INTEGER frequency{};
  QueryPerformanceFrequency(&frequency);
  return frequency.QuadPart;
}

// In whole seconds and the rest, so that no product overflows.
int64_t nanoseconds(int64_t count, int64_t per_second) {
  return count / per_second * 1'000'000'000 + count % per_second * 1'000'000'000 / per_second;
}

int64_t hundreds_of_ns(const FILETIME& t) { return int64_t{t.dwHighDateTime} << 32 | t.dwLowDateTime; }

// A timer that wakes within a fraction of a millisecond (Windows 10 1803
// on); elsewhere the ordinary one, at the millisecond prepare_process()
// asked for.
HANDLE make_timer() {
  if (HANDLE fine = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS))
    return fine;
  return CreateWaitableTimerW(nullptr, TRUE, nullptr);
}

}  // namespace

int64_t monotonic_ns() {
  static const int64_t frequency = counter_frequency();  // fixed at boot
  LARGE_INTEGER now{};
  QueryPerformanceCounter(&now);
  return nanoseconds(now.QuadPart, frequency);
}

int64_t process_cpu_ns() {
  FILETIME created{}, ended{}, kernel{}, user{};
  GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user);
  return (hundreds_of_ns(kernel) + hundreds_of_ns(user)) * 100;
}

void sleep_until_ns(int64_t when) {
  const int64_t left = when - monotonic_ns();
  if (left <= 0) return;
  const HANDLE timer = make_timer();
  LARGE_INTEGER due{};
  due.QuadPart = -((left + 99) / 100);  // relative, in units of 100 ns
  if (timer && SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE)) WaitForSingleObject(timer, INFINITE);
  else Sleep(static_cast<DWORD>((left + 999'999) / 1'000'000));
  if (timer) CloseHandle(timer);
}

}  // namespace velmic
