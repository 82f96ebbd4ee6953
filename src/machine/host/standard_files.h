// Standard output and standard error as the system tells what they are.
#pragma once

namespace velmic::standard_files {

// Standard output is a terminal (on Windows, a console).
bool output_is_terminal();
// Standard output and standard error are one file, terminal or console
// (2>&1).
bool output_and_error_are_one();

}  // namespace velmic::standard_files
