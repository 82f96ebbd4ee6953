#include "machine/host/process.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

namespace velmic {

void prepare_process() {
  SetErrorMode(GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  // The timer tick's thread and the retrace wait sleep to the millisecond,
  // not to the system's default tick of 15.6 ms.
  timeBeginPeriod(1);
  // The report is the DOS program's own bytes, its CR LF included, and every
  // other line is printed as on Linux: the C library is not to put a CR
  // before each LF on the way out.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

}  // namespace velmic
