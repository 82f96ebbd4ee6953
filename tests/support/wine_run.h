// The Windows build's programs under Wine, for the tests that drive them
// from Linux (velmic_wine_tests). VELMIC_WINDOWS_BUILD names the Windows
// build's folder (scripts/test_windows.sh sets it); its tests/ folder holds
// velmic-a and velmic-b, which run the .exe files through scripts/wine.sh
// in the same process, in the build's own Wine prefix. Without it the tests
// skip.
#pragma once

#include <string>

#include "velmic.h"

namespace velmic::test {

// The Windows program of `variant`; "" with `why` when there is none.
std::string windows_program(Variant variant, std::string& why);

// A Wine server of the test's own for the programs it runs, started with
// nothing of the test's open: one that a program started would keep that
// program's output pipes open (and so would the helpers it starts) until it
// ended, seconds later. Its desktop keeps the display it was started on
// ("" for none): a window test needs a server of its own. Ended, with
// whatever still runs in it, when the object goes.
class WineServer {
 public:
  explicit WineServer(const std::string& display = "");
  ~WineServer();
  WineServer(const WineServer&) = delete;
  WineServer& operator=(const WineServer&) = delete;
};

}  // namespace velmic::test
