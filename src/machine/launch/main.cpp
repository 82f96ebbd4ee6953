// The executables velmic-a and velmic-b: the command line, the backend, the run.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "machine/common/built_variant.h"
#include "machine/common/exit_codes.h"
#include "machine/common/machine.h"
#include "machine/files/dump.h"
#include "machine/files/key_file_sink.h"
#include "machine/files/png_sink.h"
#include "machine/files/recording.h"
#include "machine/host/break_signals.h"
#include "machine/host/console.h"
#include "machine/host/process.h"
#include "machine/host/ticker.h"
#include "machine/launch/backends.h"
#include "machine/launch/command_line.h"
#include "machine/launch/settings_file.h"
#include "velmic.h"

namespace {

constexpr velmic::Variant VARIANT = velmic::BUILT_VARIANT;
constexpr const char* NAME = velmic::BUILT_NAME;

// One line on standard error, whatever the program's name or the message
// hold, and exit code 2.
int refuse(const std::string& program, const std::string& message) {
  velmic::print_message(velmic::printable(program), velmic::printable(message), false);
  return velmic::EXIT_CODE_ERROR;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace velmic;
  // Before anything is opened (standard output's descriptor must not go to a
  // file of the run) and before any thread exists.
  prepare_process();
  // A break from here to the first frame ends a wait for a file (a pipe that
  // nobody reads or writes yet) as a refusal; from the first frame on, it is
  // the key check's.
  BreakSignals breaks;

  const std::string program = program_name(argc > 0 ? argv[0] : nullptr);
  ParseResult parsed = parse_options(std::vector<std::string>(argv + 1, argv + argc), backends());
  // A break while a key file was read (a pipe nobody writes) is no fault of
  // the command line's.
  if (!parsed.error.empty())
    return refuse(program, breaks.requested() ? parsed.error : parsed.error + " (see --help)");
  parsed.options.window.title = NAME;  // the window is titled with the variant's name, whatever argv[0] says
  parsed.options.program = program;
  if (parsed.options.help) {
    std::fputs(usage(program, backends()).c_str(), stdout);
    return 0;
  }
  if (parsed.options.version) {
    std::printf("%s %s\n", NAME, VELMIC_VERSION);
    return 0;
  }
  std::vector<Setting> settings;
  if (std::string e = read_run_settings(parsed.options, backends(), settings); !e.empty()) return refuse(program, e);
  std::string error;
  // Chosen by the command line alone: a setting never moves the run to
  // another backend, nor stops one that does not take it.
  const Backend* backend = choose_backend(backends(), parsed.options, error);
  if (!backend) return refuse(program, error);
  apply_run_settings(parsed.options, parsed.given, settings, backends(), *backend);
  const Options& options = parsed.options;
  Ticker ticker;  // the PC timer, on a thread of its own once the program hooks it
  const std::unique_ptr<Display> display = backend->open(options, error);
  if (!display) return refuse(program, error);
  const auto machine = std::make_unique<Machine>(options, *display, breaks, ticker);
  // Every file is opened before the first frame, so a path that cannot be
  // written stops the program before it draws.
  auto failed = [&](std::unique_ptr<FrameSink> sink) {  // true when it could not be opened
    if (!sink) return true;
    machine->add_sink(std::move(sink));
    return false;
  };
  const CaptureSize captured = CaptureSize::at_4_3(options.capture_4_3);
  if ((!options.dump.empty() && failed(DumpSink::open(options.dump, error))) ||
      (!options.screenshot.empty() &&
       failed(PngSink::open(options.screenshot, options.screenshot_frame, error, captured))) ||
      (!options.record.empty() && failed(open_recording(options.record, error, captured))) ||
      (!options.save_keys.empty() && failed(KeyFileSink::open(options.save_keys, NAME, error))))
    return refuse(program, error);

  auto velmic = std::make_unique<VelmicProgram>(*machine, VARIANT);
  breaks.run_starts();
  machine->run([&] { velmic->START(); });
  // A report that standard output did not take (its reader gone, a full
  // disk, a terminal hung up) is one line here; the files are finished all
  // the same, and the exit code is theirs.
  const bool report_lost = std::fflush(stdout) != 0 || std::ferror(stdout);
  bool line_open = report_lost ? false : end_text_line(machine->text_line_open());
  if (report_lost) print_message(program, "the report could not be written to standard output", false);
  for (const std::string& failure : machine->failures()) {
    print_message(program, printable(failure), line_open);
    line_open = false;
  }
  return machine->exit_code();
}
