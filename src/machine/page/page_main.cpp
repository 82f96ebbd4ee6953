/*
 * Runs the program once for an address, or checks a key file without running it, reporting through
 * PageCalls in both cases.
 */
#include "machine/page/page_main.h"

#include <memory>

#include "machine/common/exit_codes.h"
#include "machine/common/machine.h"
#include "machine/page/page_options.h"
#include "machine/page/web_page.h"
#include "velmic.h"

namespace velmic {

int run_page(PageCalls& calls, std::string_view query, std::optional<std::string_view> key_file) {
  PageParse parsed = parse_page_query(query);
  // An address error wins: the key file is then not even parsed.
  if (parsed.error.empty() && key_file) {
    const std::string e = use_key_file(parsed.options, *key_file);
    if (!e.empty()) parsed.error = "the key file: " + e;
  }
  if (!parsed.error.empty()) {
    calls.refuse(printable(parsed.error), page_parameter_list());
    return EXIT_CODE_ERROR;
  }
  const bool b = parsed.options.page.variant == 'b';
  // The clock, breaks and page are declared before the machine that takes them, so they are
  // destroyed after it.
  ClockTicks ticks([&calls] { return calls.now_ms(); });
  PageBreaks breaks(calls);
  WebPage page(calls, parsed.options.page, ticks);
  Machine machine(parsed.options, page, breaks, ticks);
  machine.add_sink(page_session(calls, b ? "velmic-b" : "velmic-a"));
  auto program = std::make_unique<VelmicProgram>(machine, b ? Variant::B : Variant::A);
  program->START();
  return machine.exit_code();
}

void check_key_file(PageCalls& calls, std::string_view text) {
  // Scratch options: the parsed keys are dropped with them, and only the error text goes out.
  Options options;
  calls.key_file_read(printable(use_key_file(options, text)));
}

}  // namespace velmic
