// Where the run's text on standard output and the program's messages on
// standard error meet: in a terminal, or in one file (2>&1).
#pragma once

#include <string>

namespace velmic {

// The name messages start with: the last part of the program's path.
std::string program_name(const char* argv0);

// The run's text is over. Where standard output is a terminal and the text
// left its line open (the report has no line end) the line is ended, as the
// DOS shell did before its prompt; a pipe or a file keeps the bytes exactly
// as written. Returns whether the line is open still.
bool end_text_line(bool line_open);

// "name: message" on standard error, one line; it starts a line of its own
// when the text on standard output left its line open in the same file.
void print_message(const std::string& name, const std::string& message, bool line_open);

}  // namespace velmic
