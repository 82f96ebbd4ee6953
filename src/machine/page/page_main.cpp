// The browser build's entry: web/page.js calls velmic_run() with the page's
// address for every run (the first, each "start again", each key file
// replayed).
#include <emscripten.h>

#include <memory>

#include "machine/common/exit_codes.h"
#include "machine/common/machine.h"
#include "machine/page/page_options.h"
#include "machine/page/web_page.h"
#include "velmic.h"

namespace {

EM_JS(void, js_refuse, (const char* message), { Module.page.refuse(UTF8ToString(message)); });
EM_JS(void, js_key_file_read, (const char* error), { Module.page.keyFileRead(UTF8ToString(error)); });

}  // namespace

// The run's exit code: 1 after the program's exit, 2 for an address or a key
// file the page cannot run (the page is told why). `key_file`, when not
// null, is the text of a key file to type in place of the address's keys.
extern "C" EMSCRIPTEN_KEEPALIVE int velmic_run(const char* query, const char* key_file, int key_file_size) {
  using namespace velmic;
  PageParse parsed = parse_page_query(query);
  if (parsed.error.empty() && key_file != nullptr) {
    const std::string e = use_key_file(parsed.page, std::string_view(key_file, static_cast<size_t>(key_file_size)));
    if (!e.empty()) parsed.error = "the key file: " + e;
  }
  if (!parsed.error.empty()) {
    js_refuse(printable(parsed.error).c_str());
    return EXIT_CODE_ERROR;
  }
  ClockTicks ticks(page_now_ms);
  PageBreaks breaks;
  WebPage page(parsed.page, ticks);
  Machine machine(parsed.page.options, page, breaks, ticks);
  machine.add_sink(page_session(parsed.page.variant == 'b' ? "velmic-b" : "velmic-a"));
  auto program = std::make_unique<VelmicProgram>(machine, parsed.page.variant == 'b' ? Variant::B : Variant::A);
  program->START();
  return machine.exit_code();
}

// Whether a key file's text can be replayed: the page is told what is wrong
// with it ("" when nothing), before it ends the run on the screen.
extern "C" EMSCRIPTEN_KEEPALIVE void velmic_read_key_file(const char* text, int size) {
  using namespace velmic;
  PageOptions page;
  js_key_file_read(printable(use_key_file(page, std::string_view(text, static_cast<size_t>(size)))).c_str());
}
