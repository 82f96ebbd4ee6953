// Files a test writes, and what a run leaves of the files it writes.
#pragma once

#include <string>

namespace velmic::test {

// A fresh file in this run's test folder holding `text`; its path.
std::string written(const std::string& name, const std::string& text);

// A full device of the test's own, named `name` in this run's test folder:
// every write to it fails with ENOSPC, as to /dev/full. It is a device node
// where the test may make one (as root), else a symbolic link to /dev/full:
// either way a faulty program that renames a file over it replaces only
// this, never the system's /dev/full.
std::string full_device(const std::string& name);

// A pipe of the test's own (a FIFO) named `name` in this run's test folder.
std::string own_fifo(const std::string& name);

// Whether an unfinished file (its name holds ".tmp-") is left in the folder
// of `path`.
bool leftover_temporaries(const std::string& path);

// A PNG written to its end: the signature first, the IEND chunk last.
bool whole_png(const std::string& data);

}  // namespace velmic::test
