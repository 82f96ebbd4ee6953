// The browser build's entry: web/page.js calls velmic_run() with the page's
// address for every run (the first, and each "start again").
#include <emscripten.h>

#include <memory>

#include "machine/page/page_options.h"
#include "machine/page/web_page.h"
#include "velmic.h"

namespace {

EM_JS(void, js_refuse, (const char* message), { Module.page.refuse(UTF8ToString(message)); });

}  // namespace

// The run's exit code: 1 after the program's exit, 2 for an address the page
// cannot run (the page is told why).
extern "C" EMSCRIPTEN_KEEPALIVE int velmic_run(const char* query) {
  using namespace velmic;
  const PageParse parsed = parse_page_query(query);
  if (!parsed.error.empty()) {
    js_refuse(printable(parsed.error).c_str());
    return 2;
  }
  ClockTicks ticks(page_now_ms);
  PageBreaks breaks;
  WebPage page(parsed.page, breaks, ticks);
  auto program = std::make_unique<VelmicProgram>(page, parsed.page.variant == 'b' ? Variant::B : Variant::A);
  program->START();
  return page.exit_code();
}
