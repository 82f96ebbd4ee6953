#include "machine/host/process.h"

#include <csignal>

namespace velmic {

void prepare_process() { std::signal(SIGXFSZ, SIG_IGN); }

}  // namespace velmic
