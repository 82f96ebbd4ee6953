/*
 * Reads NAME = VALUE lines into Setting records and lays them under what the command line said. A
 * line is checked against the option tables as it is read, its value tried on a scratch Options,
 * so that errors surface with a line number before anything is applied. read_run_settings
 * therefore comes first, and apply_run_settings follows once the backend is known. Where sources
 * disagree, the command line beats the window's memory, which beats the settings file.
 */
#include "machine/launch/settings_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "machine/host/user_files.h"
#include "machine/launch/command_line.h"

namespace velmic {

namespace {

constexpr size_t MAX_LINE = 4096;
constexpr size_t MAX_FILE = 1 << 20;  // a settings file is a few lines

// Strips blanks and tabs only; a '\r' stays. Once a first character is found, the search for the
// last one must succeed too.
std::string_view trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// yes or no, in the words people use for it.
bool flag_value(std::string_view value, bool& on) {
  // The result says whether the word was understood, `on` what it meant; an unknown word leaves
  // `on` alone. Case matters, so "Yes" is refused.
  for (std::string_view yes : {"yes", "true", "on"})
    if (value == yes) return on = true;
  for (std::string_view no : {"no", "false", "off"})
    if (value == no) {
      on = false;
      return true;
    }
  return false;
}

// The entry of the table `name` ("fullscreen") is, or why it cannot be one.
std::string look_up(std::string_view name, BackendTable backends, Setting& setting) {
  // Settings are named like options without the dashes, so they are put back for the lookups and
  // cut off again for messages.
  const std::string option = "--" + std::string(name);
  if (backend_with_flag(backends, option) != nullptr)
    return std::string(name) + " is for the command line only, not a settings file";
  setting.option = option_named(backends, option, setting.own);
  if (setting.option == nullptr) {
    const std::string_view near = meant(backends, option);
    // The closest name may be a backend flag or an option that belongs to the command line only;
    // suggesting either would lead to a second refusal.
    const bool settable = [&] {
      bool own = false;
      const OptionSpec* o = option_named(backends, near, own);
      return o && o->in_settings;
    }();
    const std::string guess = settable ? ": did you mean " + std::string(near.substr(2)) + "?" : "";
    return "unknown setting '" + std::string(name) + "'" + guess;
  }
  if (!setting.option->in_settings) return std::string(name) + " is for the command line only, not a settings file";
  return "";
}

// One line that is not blank: NAME = VALUE.
std::string parse_line(std::string_view entry, BackendTable backends, Setting& setting) {
  const size_t eq = entry.find('=');
  const std::string_view name = trimmed(entry.substr(0, eq));
  // Without "=" `eq` is npos and the entry is refused before eq + 1 is used. "= yes" is refused
  // for its empty name.
  if (eq == std::string_view::npos || name.empty())
    return "'" + std::string(entry) + "' is not NAME = VALUE (e.g. fullscreen = yes)";
  if (std::string e = look_up(name, backends, setting); !e.empty()) return e;
  const std::string value(trimmed(entry.substr(eq + 1)));
  // An option that takes no value is a flag: its setting is yes or no, kept in `on`, and `value`
  // stays unused.
  if (setting.option->value.empty())
    return flag_value(value, setting.on) ? ""
                                         : std::string(name) + ": '" + value + "' is not yes or no";
  Options scratch;  // the value is read now, so that a bad one is refused before anything runs
  if (std::string e = setting.option->set(scratch, name, value); !e.empty()) return e;
  setting.value = value;
  return "";
}

// Two settings of the file that exclude each other, both on.
std::string check_excludes(const std::vector<Setting>& settings) {
  // The strict order of lines looks at each pair once and keeps a setting from being compared with
  // itself. A setting switched off conflicts with nothing.
  for (const Setting& later : settings)
    for (const Setting& earlier : settings)
      if (earlier.line < later.line && earlier.on && later.on && later.option->excludes == earlier.option->name)
        return "line " + std::to_string(later.line) + ": " + std::string(later.option->name.substr(2)) + " and " +
               std::string(earlier.option->name.substr(2)) + " exclude each other";
  return "";
}

std::string parse_numbered(std::string_view line, uint64_t number, BackendTable backends,
                           std::vector<Setting>& settings) {
  if (line.size() > MAX_LINE) return "longer than " + std::to_string(MAX_LINE) + " characters";
  // trimmed would leave the '\r' in place, and an otherwise blank line would then be taken for an
  // entry.
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);  // written on Windows
  const std::string_view entry = trimmed(line.substr(0, line.find('#')));
  if (entry.empty()) return "";
  Setting setting;
  setting.line = number;
  if (std::string e = parse_line(entry, backends, setting); !e.empty()) return e;
  // Comparing entries rather than values refuses a repeated setting even when both lines say the
  // same.
  for (const Setting& s : settings)
    if (s.option == setting.option)
      return std::string(setting.option->name.substr(2)) + " given twice (first on line " + std::to_string(s.line) +
             ")";
  settings.push_back(setting);
  return "";
}

}  // namespace

// On an error, `settings` holds the lines ahead of the bad one, so use it only when the result is
// empty.
std::string parse_settings(std::string_view text, BackendTable backends, std::vector<Setting>& settings) {
  settings.clear();
  uint64_t number = 1;
  for (size_t start = 0; start < text.size(); ++number) {
    // A last line without a line end stops at the end of the text, and `start` then passes it and
    // ends the loop. A final '\n' adds no further line.
    const size_t end = std::min(text.find('\n', start), text.size());
    if (std::string e = parse_numbered(text.substr(start, end - start), number, backends, settings); !e.empty())
      return "line " + std::to_string(number) + ": " + e;
    start = end + 1;
  }
  return check_excludes(settings);
}

std::string read_settings(const std::string& path, bool may_be_missing, BackendTable backends,
                          std::vector<Setting>& settings) {
  settings.clear();
  // Read while the command line is, before any thread or child process exists.
  std::FILE* file = std::fopen(path.c_str(), "rb");
  // Only a file that does not exist is excused; one that exists but cannot be opened is an error
  // even when it may be missing.
  if (file == nullptr && may_be_missing && errno == ENOENT) return "";
  if (file == nullptr) return path + ": cannot read: " + std::strerror(errno);
  // Asking for one byte beyond the limit tells a file of exactly 1048576 bytes, which passes, from
  // a longer one, without reading the rest of it.
  std::string text(MAX_FILE + 1, '\0');
  const size_t n = std::fread(text.data(), 1, text.size(), file);
  const bool failed = std::ferror(file);
  // Saved at once, since fclose may change errno.
  const int error = errno;
  std::fclose(file);
  if (failed) return path + ": cannot read: " + std::strerror(error);
  if (n > MAX_FILE) return path + ": more than " + std::to_string(MAX_FILE) + " bytes: not a settings file";
  text.resize(n);
  const std::string e = parse_settings(text, backends, settings);
  return e.empty() ? "" : path + ": " + e;
}

std::string read_run_settings(const Options& options, BackendTable backends, std::vector<Setting>& settings) {
  settings.clear();
  // no_config wins even over a named file. A file named in the options must exist, while the usual
  // one may be missing.
  if (options.no_config) return "";
  if (!options.config.empty()) return read_settings(options.config, false, backends, settings);
  const std::string usual = settings_file();
  return usual.empty() ? "" : read_settings(usual, true, backends, settings);
}

// `ranked` runs from strongest to weakest: the first setting to claim a name keeps it, and names
// in `given` are claimed from the start.
void apply_settings(Options& options, const std::set<std::string>& given, std::span<const Setting> ranked,
                    const Backend& backend) {
  std::set<std::string_view> taken(given.begin(), given.end());
  for (const Setting& s : ranked) {
    const std::string_view name = s.option->name;
    if (taken.count(name) || (!s.option->excludes.empty() && taken.count(s.option->excludes))) continue;
    // The name is claimed before the setting is known to have an effect. A "no" writes nothing
    // itself, but it keeps a weaker "yes" for the same option from being applied.
    taken.insert(name);
    if (!s.on || (s.own && !backend.accepts(s.option))) continue;
    s.option->set(options, name, s.value);  // its value was read when the file was
  }
}

namespace {

// What the window remembers of itself, and nothing else: a memory file is
// the program's own, and one that does not read is as good as none (the
// window writes it anew at the end).
std::vector<Setting> window_memory(const std::string& path, BackendTable backends) {
  std::vector<Setting> read, kept;
  if (path.empty() || !read_settings(path, true, backends, read).empty()) return {};
  for (const Setting& s : read)
    for (std::string_view name : {"--window-size", "--window-place", "--fullscreen"})
      if (s.option->name == name) kept.push_back(s);
  return kept;
}

}  // namespace

void apply_run_settings(Options& options, const std::set<std::string>& given, const std::vector<Setting>& file,
                        BackendTable backends, const Backend& backend) {
  // Whether the window remembers may itself come from the file, so a first pass on a copy finds
  // out. `options` must stay untouched: had the file's "fullscreen = yes" been written there, the
  // memory's "no" could not undo it.
  Options asked = options;
  apply_settings(asked, given, file, backend);
  std::vector<Setting> ranked;
  if (asked.window.remember) {
    options.window.memory_file = window_memory_file();
    ranked = window_memory(options.window.memory_file, backends);
  }
  // The memory goes ahead of the file, so a remembered window size beats the file's, and
  // --window-size on the command line beats both.
  ranked.insert(ranked.end(), file.begin(), file.end());
  apply_settings(options, given, ranked, backend);
}

}  // namespace velmic
