// Files a test writes, and what a run leaves of the files it writes.
#pragma once

#include <string>

namespace velmic::test {

// A fresh file in this run's test folder holding `text`; its path.
std::string written(const std::string& name, const std::string& text);

// Whether an unfinished file (its name holds ".tmp-") is left in the folder
// of `path`.
bool leftover_temporaries(const std::string& path);

// A PNG written to its end: the signature first, the IEND chunk last.
bool whole_png(const std::string& data);

}  // namespace velmic::test
