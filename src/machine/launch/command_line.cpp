#include "machine/launch/command_line.h"

#include <algorithm>
#include <iterator>
#include <set>
#include <utility>
#include <vector>

namespace velmic {

const Backend* backend_with_flag(BackendTable backends, std::string_view name) {
  for (const Backend* b : backends)
    if (!b->flag.empty() && b->flag == name) return b;
  return nullptr;
}

const OptionSpec* option_named(BackendTable backends, std::string_view name, bool& own) {
  own = false;
  if (const OptionSpec* o = option_in(common_options(), name)) return o;
  own = true;
  for (const Backend* b : backends)
    if (const OptionSpec* o = option_in(b->options, name)) return o;
  return nullptr;
}

namespace {

// "the window", "the window or the terminal": the backends that take `option`.
std::string backends_taking(BackendTable backends, const OptionSpec* option) {
  std::string names;
  for (const Backend* b : backends) {
    if (!b->accepts(option)) continue;
    names += (names.empty() ? "the " : " or the ") + std::string(b->name);
  }
  return names;
}

// Edits from `a` to `b`: a character put in, taken out, changed, or two
// neighbours swapped (the optimal string alignment distance).
size_t edits(std::string_view a, std::string_view b) {
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i)
    for (size_t j = 1; j <= b.size(); ++j) {
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  return d[a.size()][b.size()];
}

}  // namespace

std::string_view meant(BackendTable backends, std::string_view name) {
  if (name.size() > 64) return "";  // nobody mistypes that much
  std::string_view best;
  size_t best_edits = 3;
  auto consider = [&](std::string_view known) {
    const size_t e = edits(name, known);
    if (e < best_edits && 3 * e < std::max(name.size(), known.size())) {
      best = known;
      best_edits = e;
    }
  };
  for (const Backend* b : backends)
    if (!b->flag.empty()) consider(b->flag);
  for (const OptionSpec& o : common_options()) consider(o.name);
  for (const Backend* b : backends)
    for (const OptionSpec& o : b->options) consider(o.name);
  return best;
}

namespace {

// The value read for the option `name`, or null.
const std::string* value_given(const std::vector<GivenOption>& read, std::string_view name) {
  for (const GivenOption& g : read)
    if (g.option->name == name) return &g.value;
  return nullptr;
}

// The options of the tables, common ones first, in the usage's order.
std::vector<const OptionSpec*> every_option(BackendTable backends) {
  std::vector<const OptionSpec*> all;
  for (const OptionSpec& o : common_options()) all.push_back(&o);
  for (const Backend* b : backends)
    for (const OptionSpec& o : b->options)
      if (std::find(all.begin(), all.end(), &o) == all.end()) all.push_back(&o);
  return all;
}

// What no single option can check: how the options go together, as their
// entries say (needs, no_later_than, output, excludes) and as the backend
// asked for takes them.
std::string check_together(const ParseResult& r, BackendTable backends) {
  const Options& o = r.options;
  const std::vector<const OptionSpec*> options = every_option(backends);
  for (const OptionSpec* option : options) {
    if (option->needs.empty() || !value_given(r.read, option->name)) continue;
    bool met = false;
    std::string needed;
    for (std::string_view rest = option->needs; !rest.empty();) {
      const std::string_view name = rest.substr(0, rest.find(' '));
      rest.remove_prefix(std::min(rest.size(), name.size() + 1));
      met = met || value_given(r.read, name);
      needed += (needed.empty() ? "" : " or ") + std::string(name);
    }
    if (!met) return std::string(option->name) + " needs " + needed;
  }
  for (const OptionSpec* option : options) {
    const std::string* mine = value_given(r.read, option->name);
    const std::string* last = option->no_later_than.empty() ? nullptr : value_given(r.read, option->no_later_than);
    uint64_t frame = 0, last_frame = 0;
    if (mine && last && parse_whole_number(*mine, frame) == WholeNumber::Number &&
        parse_whole_number(*last, last_frame) == WholeNumber::Number && frame > last_frame)
      return std::string(option->name) + ": frame " + std::to_string(frame) + " comes after the last frame " +
             std::to_string(last_frame);
  }
  // Two outputs into one file would leave only the one finished last.
  for (size_t i = 0; i < r.read.size(); ++i)
    for (size_t j = i + 1; j < r.read.size(); ++j)
      if (r.read[i].option->output && r.read[j].option->output && r.read[i].value == r.read[j].value)
        return "the same file is given for two outputs";
  // The first by name is the one a message names.
  std::vector<const OptionSpec*> own = o.backend_options;
  std::sort(own.begin(), own.end(), [](const OptionSpec* a, const OptionSpec* b) { return a->name < b->name; });
  if (o.backend)
    for (const OptionSpec* option : own)
      if (!o.backend->accepts(option))
        return std::string(option->name) + " needs " + backends_taking(backends, option) + ", not " +
               std::string(o.backend->flag);
  for (const std::string& name : r.given) {  // in order of their names
    bool backend_own = false;
    const OptionSpec* option = option_named(backends, name, backend_own);
    if (option && !option->excludes.empty() && r.given.count(std::string(option->excludes)))
      return name + " and " + std::string(option->excludes) + " exclude each other";
  }
  return "";
}

}  // namespace

ParseResult parse_options(const std::vector<std::string>& args, BackendTable backends) {
  ParseResult result;
  Options& o = result.options;
  std::set<std::string>& seen = result.given;  // for the settings: what the command line said
  GivenOnce given_once;
  auto fail = [&](std::string message) {
    result.error = std::move(message);
    return result;
  };
  for (size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::optional<std::string> inline_value;
    if (const size_t eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
      inline_value = name.substr(eq + 1);
      name.resize(eq);
    }
    const Backend* picked = backend_with_flag(backends, name);
    bool own = false;
    const OptionSpec* option = picked ? nullptr : option_named(backends, name == "-h" ? "--help" : name, own);
    if (!picked && !option) {
      const std::string_view near = meant(backends, name);
      const std::string guess = near.empty() ? "" : ": did you mean " + std::string(near) + "?";
      return fail("unknown option '" + args[i] + "'" + guess);
    }
    if (std::string e = given_once.check(name); !e.empty()) return fail(e);
    seen.insert(name);
    const bool takes_value = option && !option->value.empty();
    if (!takes_value && inline_value) return fail(name + " takes no value");
    std::string value;
    if (takes_value) {
      if (inline_value) value = *inline_value;
      else if (i + 1 < args.size()) value = args[++i];
      else return fail(name + " needs a value");
    }
    if (picked) {
      if (o.backend) return fail(std::string(o.backend->flag) + " and " + name + " ask for two backends");
      o.backend = picked;
      continue;
    }
    if (std::string e = option->set(o, name, value); !e.empty()) return fail(e);
    if (own) o.backend_options.push_back(option);
    result.read.push_back({option, value});
  }
  if (o.help || o.version) return result;
  if (std::string e = check_together(result, backends); !e.empty()) return fail(e);
  return result;
}

namespace {

// "--name VALUE", or "--name" for a flag.
std::string with_value(const OptionSpec& o) {
  std::string text(o.name);
  if (!o.value.empty()) text.append(" ").append(o.value);
  return text;
}

// The option's help lines: "  NAME   help", one per form.
void help_lines(std::string& text, const OptionSpec& o, std::string_view prefix) {
  std::string_view names = o.help_name.empty() ? std::string_view{} : o.help_name, help = o.help;
  const std::string plain = with_value(o);
  for (;;) {
    const size_t name_end = names.find('\n'), help_end = help.find('\n');
    std::string left(names.empty() ? std::string_view(plain) : names.substr(0, name_end));
    left.resize(std::max<size_t>(left.size() + 1, 22), ' ');
    text += "  " + left + std::string(prefix) + std::string(help.substr(0, help_end)) + "\n";
    if (help_end == std::string_view::npos) return;
    names.remove_prefix(name_end + 1);
    help.remove_prefix(help_end + 1);
  }
}

// --help and --version come last, after every option of a run.
bool about_the_program(const OptionSpec& o) { return o.name == "--help" || o.name == "--version"; }

void help_line(std::string& text, std::string left, std::string_view help) {
  left.resize(std::max<size_t>(left.size() + 1, 22), ' ');
  text += "  " + left + std::string(help) + "\n";
}

}  // namespace

std::string usage(const std::string& program, BackendTable backends) {
  std::string text = "usage: " + program + " ";
  std::string flags;
  for (const Backend* b : backends)
    if (!b->flag.empty()) flags.append(flags.empty() ? "[" : " | ").append(b->flag);
  if (!flags.empty()) text += flags + "] ";
  bool line_start = true;
  for (const OptionSpec& o : common_options()) {
    std::string_view form = o.synopsis;
    if (form == "-") continue;
    const std::string plain = "[" + with_value(o) + "]";
    if (form.empty()) form = plain;
    if (form.front() == '\n') {
      text += "\n       ";
      form.remove_prefix(1);
      line_start = true;
    }
    text += (line_start ? "" : " ") + std::string(form);
    line_start = false;
  }
  text += "\n";
  // The backends' own options, on lines of at most 100 characters.
  std::string line;
  for (const Backend* b : backends)
    for (const OptionSpec& o : b->options) {
      const std::string form = " [" + with_value(o) + "]";
      if (!line.empty() && line.size() + form.size() > 100) text += std::exchange(line, "") + "\n";
      if (line.empty()) line = "      ";
      line += form;
    }
  if (!line.empty()) text += line + "\n";
  text +=
      "\n"
      "A Gouraud-shaded sphere lit by a point light. Arrows (or keypad 4 6 8 2)\n"
      "swing the light, keypad + and - move it; any other key ends the demo and\n"
      "prints the frame rate.\n"
      "\n";
  for (const Backend* b : backends)
    if (!b->flag.empty()) help_line(text, std::string(b->flag), b->help);
  for (const OptionSpec& o : common_options())
    if (!about_the_program(o)) help_lines(text, o, "");
  for (const Backend* b : backends)
    for (const OptionSpec& o : b->options) help_lines(text, o, std::string(b->name) + ": ");
  for (const OptionSpec& o : common_options())
    if (about_the_program(o)) help_lines(text, o, "");
  return text;
}

}  // namespace velmic
