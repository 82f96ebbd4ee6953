// Fuzz target for the command line: the input is the argument vector, its
// arguments separated by NUL bytes (no argument holds one), parsed against
// every backend's table. It runs in a folder of its own that holds a few
// key files for --keys @FILE: k (good), bad (a bad line), none (no keys).
//
// An accepted line gives options in their ranges that go together, and
// they are the options the usage describes: written back as a command line
// of the names and forms the usage lists, they parse to the same options.
// A refused one gives a message that main() prints (with exit code 2) as one
// printable line. Either way the folder is as it was: nothing is written
// while the line is read.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "key_lists.h"
#include "machine/launch/command_line.h"

namespace velmic::fuzz {
namespace {

constexpr const char* PROGRAM = "velmic-a";

// Names, sizes and change times of everything in the working folder.
std::map<std::string, std::pair<uintmax_t, int64_t>> folder_now() {
  std::map<std::string, std::pair<uintmax_t, int64_t>> entries;
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    struct stat st {};
    ::lstat(entry.path().c_str(), &st);
    entries[entry.path().filename()] = {static_cast<uintmax_t>(st.st_size),
                                        int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec};
  }
  return entries;
}

// A folder of the target's own with its key files; what it holds then.
const std::map<std::string, std::pair<uintmax_t, int64_t>>& folder() {
  static const auto at_start = [] {
    static char pattern[] = "/tmp/velmic-fuzz-command-line-XXXXXX";
    if (::mkdtemp(pattern) == nullptr || ::chdir(pattern) != 0) std::abort();
    std::atexit([] { std::filesystem::remove_all(pattern); });  // a crash leaves it, with the input
    std::ofstream("k") << "# two keys\n1:4B\n2:4D\n";
    std::ofstream("bad") << "1:4B\n2:4\n";
    std::ofstream("none") << "# no keys\n";
    return folder_now();
  }();
  return at_start;
}

// "" when an accepted line's options are in range and go together (with
// --help only the usage is printed, so only the ranges hold).
std::string wrong_options(const Options& o) {
  const auto out_of_range = [](std::optional<uint64_t> n) { return n && (*n == 0 || *n > MAX_FRAMES); };
  if (out_of_range(o.frames) || out_of_range(o.screenshot_frame)) return "a frame number out of range";
  if (o.keys.size() > MAX_SCRIPTED_KEYS) return "too many keys";
  for (size_t i = 0; i < o.keys.size(); ++i) {
    if (o.keys[i].frame == 0 || o.keys[i].frame > MAX_FRAMES) return "a key's frame out of range";
    if (i > 0 && o.keys[i].frame < o.keys[i - 1].frame) return "key frames decrease";
  }
  if (o.capture_4_3 > 8) return "a capture scale out of range";
  if (o.window.size.width <= 0 || o.window.size.height <= 0) return "a window of no size";
  if (o.help || o.version) return "";
  if (o.screenshot_frame && o.screenshot.empty()) return "a screenshot frame without a screenshot";
  if (o.screenshot_frame && o.frames && *o.screenshot_frame > *o.frames) return "a screenshot after the last frame";
  const std::string* files[] = {&o.dump, &o.screenshot, &o.record, &o.save_keys};
  for (size_t i = 0; i < std::size(files); ++i)
    for (size_t j = i + 1; j < std::size(files); ++j)
      if (!files[i]->empty() && *files[i] == *files[j]) return "two outputs in one file";
  for (const OptionSpec* option : o.backend_options) {
    if (o.backend && !o.backend->accepts(option)) return std::string(option->name) + " with another backend";
    if (!option->excludes.empty())
      for (const OptionSpec* other : o.backend_options)
        if (other->name == option->excludes) return std::string(option->name) + " with " + std::string(other->name);
  }
  return "";
}

// The options as a command line of the usage's names and forms, each
// name checked against the usage's help lines.
std::vector<std::string> written_back(const Options& o, const std::string& usage_text, std::string_view input) {
  std::vector<std::string> args;
  const auto add = [&](std::string_view name, const std::string* value) {
    if (usage_text.find("\n  " + std::string(name) + " ") == std::string::npos)
      broken("accepted " + std::string(name) + ", which the usage does not describe", input);
    args.emplace_back(name);
    if (value) args.push_back(*value);
  };
  if (o.backend) add(o.backend->flag, nullptr);
  if (o.help) add("--help", nullptr);
  if (o.version) add("--version", nullptr);
  const std::string frames = o.frames ? std::to_string(*o.frames) : "";
  const std::string shot_frame = o.screenshot_frame ? std::to_string(*o.screenshot_frame) : "";
  const std::string keys = key_list_of(o.keys);
  if (o.frames) add("--frames", &frames);
  if (!o.keys.empty()) add("--keys", &keys);
  if (!o.save_keys.empty()) add("--save-keys", &o.save_keys);
  if (!o.dump.empty()) add("--dump", &o.dump);
  if (!o.screenshot.empty()) add("--screenshot", &o.screenshot);
  if (o.screenshot_frame) add("--screenshot-frame", &shot_frame);
  if (!o.record.empty()) add("--record", &o.record);
  const std::string scale = std::to_string(o.capture_4_3);
  if (o.capture_4_3 != 0) add("--capture-4-3", &scale);
  if (!o.config.empty()) add("--config", &o.config);
  if (o.no_config) add("--no-config", nullptr);
  // A backend's own options with a value: each one's setting, as its value.
  const std::string size = std::to_string(o.window.size.width) + "x" + std::to_string(o.window.size.height);
  const std::string scale_name = o.window.scale == Scale::Nearest   ? "nearest"
                                 : o.window.scale == Scale::Integer ? "integer"
                                 : o.window.scale == Scale::Crt     ? "crt"
                                                                    : "sharp";
  const std::string place = o.window.position ? std::to_string(o.window.position->first) + "," +
                                                   std::to_string(o.window.position->second)
                                             : "";
  for (const OptionSpec* option : o.backend_options) {
    if (option->value.empty()) add(option->name, nullptr);
    else if (option->name == "--window-size") add(option->name, &size);
    else if (option->name == "--scale") add(option->name, &scale_name);
    else if (option->name == "--window-place" && o.window.position) add(option->name, &place);
    else broken("the target cannot write " + std::string(option->name) + " back: teach it", input);
  }
  return args;
}

// What main() prints for a refused line, after the program's name.
void check_refused(const std::string& error, std::string_view input) {
  const std::string printed = printable(error + " (see --help)");
  if (!one_printable_line(printed)) broken("refused, but not in one printable line: " + escaped(printed), input);
}

}  // namespace
}  // namespace velmic::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace velmic;
  using namespace velmic::fuzz;
  const auto& before = folder();
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> args;
  for (size_t at = 0; at <= input.size();) {
    const size_t end = std::min(input.find('\0', at), input.size());
    args.emplace_back(input.substr(at, end - at));
    at = end + 1;
  }
  if (input.empty()) args.clear();

  const ParseResult parsed = parse_options(args, backends());
  if (folder_now() != before) broken("reading the command line changed the folder", input);
  if (!parsed.error.empty()) {
    check_refused(parsed.error, input);
    return 0;
  }
  if (const std::string e = wrong_options(parsed.options); !e.empty()) broken("accepted " + e, input);
  static const std::string usage_text = usage(PROGRAM, backends());
  const std::vector<std::string> again = written_back(parsed.options, usage_text, input);
  const ParseResult reparsed = parse_options(again, backends());
  if (!reparsed.error.empty()) broken("written back, the options are refused: " + reparsed.error, input);
  if (!(parsed.options == reparsed.options)) broken("written back, the options differ", input);
  return 0;
}
