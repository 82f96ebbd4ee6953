// The settings file: a user's preferences, any option of the table that is
// marked for it, one `name = value` a line (`fullscreen = yes`, `scale =
// crt`), `#` comments. It is read through the same table as the command
// line, and the command line wins over it. The window's memory, which the
// window writes itself, is read the same way and wins over the file.
#pragma once

#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "machine/common/options.h"
#include "machine/launch/backends.h"

namespace velmic {

// One line of a settings file.
struct Setting {
  const OptionSpec* option = nullptr;
  bool own = false;     // a backend's own option
  std::string value;    // "" for a flag
  bool on = true;       // false: a flag set to no, as if not given (but it still hides the same name further down)
  uint64_t line = 0;
};

// The settings in `text`, each checked against the table and its value read
// as the command line reads it: "" when all are good, else "line N: ...".
std::string parse_settings(std::string_view text, BackendTable backends, std::vector<Setting>& settings);

// The settings file at `path`: "" when it is good, else one line naming it,
// "PATH: line N: ..." or "PATH: cannot read: ...". With `may_be_missing`,
// no file there is no settings.
std::string read_settings(const std::string& path, bool may_be_missing, BackendTable backends,
                          std::vector<Setting>& settings);

// The settings file a run reads, by the options: --config's, none with
// --no-config, else the user's own (user_files.h), which may be missing.
// "" when it is good.
std::string read_run_settings(const Options& options, BackendTable backends, std::vector<Setting>& settings);

// Puts `ranked` into `options`, first to last: an option the command line
// gave (`given`), or an earlier setting of the same option, or one it
// excludes, goes before it; a backend's own options only when `backend`
// (the one chosen) takes them, as settings for another backend have
// nothing to say to this one.
void apply_settings(Options& options, const std::set<std::string>& given, std::span<const Setting> ranked,
                    const Backend& backend);

// The settings file's options, and, where --remember-window is given or
// set, the window's memory ahead of them; `options.window.memory_file` is
// then where the window is to remember itself.
void apply_run_settings(Options& options, const std::set<std::string>& given, const std::vector<Setting>& file,
                        BackendTable backends, const Backend& backend);

}  // namespace velmic
