// What /proc says of a running child: its CPU time and its resident memory.
#pragma once

#include <sys/types.h>

#include <cstdint>

namespace velmic::test {

int64_t cpu_ns_of(pid_t pid);  // user + system, -1 when it cannot be read
long rss_kb_of(pid_t pid);     // -1 when it cannot be read

}  // namespace velmic::test
