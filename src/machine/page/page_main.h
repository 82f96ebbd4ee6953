// The page's runs, as the browser's entries (browser_calls.cpp) make them:
// one for every run (the first, each "start again", each key file
// replayed), and the check of a key file before one.
#pragma once

#include <optional>
#include <string_view>

#include "machine/page/page_calls.h"

namespace velmic {

// The run's exit code: 1 after the program's exit, 2 for an address or a
// key file the page cannot run (the page is told why). `key_file`, when
// given, is the text of a key file to type in place of the address's keys.
int run_page(PageCalls& calls, std::string_view query, std::optional<std::string_view> key_file);

// Whether a key file's text can be replayed: the page is told what is wrong
// with it ("" when nothing), before it ends the run on the screen.
void check_key_file(PageCalls& calls, std::string_view text);

}  // namespace velmic
