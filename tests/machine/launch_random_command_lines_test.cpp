// Random command lines, reproducible from the seed, made from the tables the
// parser reads (common_options(), each backend's flag and its own options),
// and held to what the tables' entries say of how options go together
// (needs, no_later_than, output, excludes, the backends that take an
// option): an option added to a table is probed here without a word
// changed, but for its line in EXPECTATIONS below, which says where its
// value must land; an option without one fails the test. Three kinds: good
// lines (which must parse back to exactly the options they stand for), good
// lines with one thing broken (always refused), and junk built from the
// options' names, numbers at and past every limit, malformed key lists,
// non-ASCII and control bytes (refused, or accepted as options that could
// be).
//
// For long soaks, VELMIC_SOAK_COMMAND_LINES sets the rounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "machine/launch/backends.h"
#include "machine/launch/command_line.h"

namespace velmic {
namespace {

// What an option's value is, from its name in the usage: a flag has none.
// File is a file written; Read, one only read (--config's, which the
// command line does not open itself), may share a name with one.
enum class Kind { Flag, Count, Keys, File, Read, Size, Scale, Place };

std::optional<Kind> kind_of(std::string_view value) {
  if (value.empty()) return Kind::Flag;
  if (value == "N") return Kind::Count;
  if (value == "LIST|@FILE") return Kind::Keys;
  if (value == "FILE") return Kind::File;
  if (value == "WxH") return Kind::Size;
  if (value == "HOW") return Kind::Scale;
  if (value == "X,Y") return Kind::Place;
  return std::nullopt;
}

// An option of the command line as the tables give it.
struct Entry {
  std::string name;
  Kind kind = Kind::Flag;
  const OptionSpec* rule = nullptr;  // null for a backend's flag
  const Backend* flag_of = nullptr;  // the backend the flag asks for
  bool own = false;                  // a backend's own option, not a common one
  bool asks_for_help = false;        // it only asks for the usage or the version: nothing else is checked then
  uint64_t most = 0;                 // a count's or a size's side's largest value its setter takes
};

// The largest n from 1 on that `accepts(n)` takes, for a setter that takes
// 1 to some n and nothing past it.
template <typename Accepts>
uint64_t largest_taken(uint64_t limit, Accepts accepts) {
  uint64_t lo = 1, hi = limit;  // lo is taken; nothing past hi is asked for
  if (!accepts(lo)) return 0;
  while (lo < hi) {
    const uint64_t mid = lo + (hi - lo + 1) / 2;
    if (accepts(mid)) lo = mid;
    else hi = mid - 1;
  }
  return lo;
}

// What a count's or a size's setter takes at the most.
uint64_t most_of(const OptionSpec& o, Kind kind) {
  Options scratch;
  if (kind == Kind::Count)
    return largest_taken(MAX_FRAMES, [&](uint64_t n) { return o.set(scratch, o.name, std::to_string(n)).empty(); });
  if (kind == Kind::Size)
    return largest_taken(1 << 20, [&](uint64_t n) {
      return o.set(scratch, o.name, std::to_string(n) + "x" + std::to_string(n)).empty();
    });
  return 0;
}

// Every option of the build's tables; `unknown` gets the values no kind
// here can make.
std::vector<Entry> table_entries(std::string& unknown) {
  std::vector<Entry> entries;
  const auto add_rule = [&](const OptionSpec& o, bool own) {
    for (const Entry& e : entries)
      if (e.rule == &o) return;  // an option more than one backend takes
    const auto kind = o.name == "--config" ? Kind::Read : kind_of(o.value);
    if (!kind) unknown += std::string(o.name) + " " + std::string(o.value) + "; ";
    Options alone;
    const bool help = kind == Kind::Flag && o.set(alone, o.name, "").empty() && (alone.help || alone.version);
    entries.push_back({std::string(o.name), kind.value_or(Kind::Flag), &o, nullptr, own, help,
                       kind ? most_of(o, *kind) : 0});
  };
  for (const Backend* b : backends())
    if (!b->flag.empty()) entries.push_back({std::string(b->flag), Kind::Flag, nullptr, b, false, false});
  for (const OptionSpec& o : common_options()) add_rule(o, false);
  for (const Backend* b : backends())
    for (const OptionSpec& o : b->options) add_rule(o, true);
  return entries;
}

// One option of a line with the value given.
struct Given {
  const Entry* entry;
  std::string value;                // as typed
  std::optional<uint64_t> count;    // a count's value
  std::vector<ScriptedKey> keys;    // a key list's keys
  WindowSize size;                  // a size's value
};

// Where each option's value must land in the parsed options: "" when it
// did. One line an option, by its name; an option of the tables without a
// line here fails the test (EveryOptionHasItsExpectations), so that a new
// option is held to its value too, not only to what its own setter makes
// of it.
struct Expectation {
  std::string_view name;
  std::string (*held)(const Options& o, const Given& g);
};

std::string held_file(const std::string& field, const Given& g) {
  return field == g.value ? "" : g.entry->name + ": another file";
}
std::string held_count(const std::optional<uint64_t>& field, const Given& g) {
  return field == g.count ? "" : g.entry->name + ": another count";
}
std::string held_flag(bool field, const Given& g) { return field ? "" : g.entry->name + ": not set"; }

const Expectation EXPECTATIONS[] = {
    {"--frames", [](const Options& o, const Given& g) { return held_count(o.frames, g); }},
    {"--screenshot-frame", [](const Options& o, const Given& g) { return held_count(o.screenshot_frame, g); }},
    {"--keys", [](const Options& o, const Given& g) { return o.keys == g.keys ? "" : g.entry->name + ": other keys"; }},
    {"--dump", [](const Options& o, const Given& g) { return held_file(o.dump, g); }},
    {"--screenshot", [](const Options& o, const Given& g) { return held_file(o.screenshot, g); }},
    {"--record", [](const Options& o, const Given& g) { return held_file(o.record, g); }},
    {"--save-keys", [](const Options& o, const Given& g) { return held_file(o.save_keys, g); }},
    {"--help", [](const Options& o, const Given& g) { return held_flag(o.help, g); }},
    {"--version", [](const Options& o, const Given& g) { return held_flag(o.version, g); }},
    {"--capture-4-3",
     [](const Options& o, const Given& g) {
       return g.count && o.capture_4_3 == *g.count ? "" : g.entry->name + ": another scale";
     }},
    {"--window-size",
     [](const Options& o, const Given& g) { return o.window.size == g.size ? "" : g.entry->name + ": another size"; }},
    {"--scale",
     [](const Options& o, const Given& g) {
       const Scale named = g.value == "nearest" ? Scale::Nearest
                           : g.value == "integer" ? Scale::Integer
                           : g.value == "crt"     ? Scale::Crt
                                                  : Scale::Sharp;
       return o.window.scale == named ? "" : g.entry->name + ": another scale";
     }},
    {"--fullscreen", [](const Options& o, const Given& g) { return held_flag(o.window.fullscreen, g); }},
    {"--window-place",
     [](const Options& o, const Given& g) {
       const size_t comma = g.value.find(',');
       const std::pair<int, int> place{std::stoi(g.value.substr(0, comma)), std::stoi(g.value.substr(comma + 1))};
       return o.window.position == place ? "" : g.entry->name + ": another place";
     }},
    {"--remember-window", [](const Options& o, const Given& g) { return held_flag(o.window.remember, g); }},
    {"--config", [](const Options& o, const Given& g) { return held_file(o.config, g); }},
    {"--no-config", [](const Options& o, const Given& g) { return held_flag(o.no_config, g); }},
    {"--vga-timing", [](const Options& o, const Given& g) { return held_flag(!o.window.display_rate, g); }},
    {"--display-rate", [](const Options& o, const Given& g) { return held_flag(o.window.display_rate, g); }},
};

const Expectation* expectation_of(std::string_view name) {
  for (const Expectation& e : EXPECTATIONS)
    if (e.name == name) return &e;
  return nullptr;
}

// What the parsed options must hold for an option given: its line of
// EXPECTATIONS (a backend's flag: that backend).
std::string held(const Options& o, const Given& g) {
  if (g.entry->flag_of) return o.backend == g.entry->flag_of ? "" : g.entry->name + ": another backend";
  const Expectation* e = expectation_of(g.entry->name);
  return e ? e->held(o, g) : g.entry->name + ": no line in EXPECTATIONS";
}

// The options an entry needs, one of which must be given with it.
std::vector<std::string> needs_of(const Entry& e) {
  std::vector<std::string> names;
  if (!e.rule) return names;
  for (std::string_view rest = e.rule->needs; !rest.empty();) {
    const std::string_view name = rest.substr(0, rest.find(' '));
    names.emplace_back(name);
    rest.remove_prefix(std::min(rest.size(), name.size() + 1));
  }
  return names;
}

// Random command lines of three kinds, reproducible from the seed.
class CommandLines {
 public:
  CommandLines(uint64_t seed, const std::vector<Entry>& entries) : rng_(seed), entries_(entries) {}

  // A good command line, the options it stands for, and each option given.
  std::vector<std::string> good(Options& wanted, std::vector<Given>& given) {
    given = good_options();
    wanted = Options{};
    for (const Given& g : given) {
      if (g.entry->flag_of) {
        wanted.backend = g.entry->flag_of;
        continue;
      }
      EXPECT_EQ(g.entry->rule->set(wanted, g.entry->name, g.value), "") << g.entry->name << " " << g.value;
      if (g.entry->own) wanted.backend_options.push_back(g.entry->rule);
    }
    return flat(typed(given));
  }

  // A good command line with one option given twice: always refused.
  std::vector<std::string> repeated() {
    Parts parts;
    while (parts.empty()) parts = typed(good_options());
    const auto again = parts[below(parts.size())];
    parts.insert(parts.begin() + static_cast<ptrdiff_t>(below(parts.size() + 1)), again);
    return flat(parts);
  }

  // A good command line with one thing broken: always refused.
  std::vector<std::string> broken(std::string& what) {
    Parts parts = typed(good_options(false));
    const auto add = [&](std::vector<std::string> args) {
      parts.insert(parts.begin() + static_cast<ptrdiff_t>(below(parts.size() + 1)), Part{"", std::move(args)});
    };
    const auto drop = [&](std::string_view name) {
      std::erase_if(parts, [&](const Part& part) { return part.name == name; });
    };
    static const char* const bad_counts[] = {"0", "-1", "+5", " 5", "5 ", "1e3", "0x10", "", "1000000000001",
                                             "18446744073709551616", "\xd9\xa3"};
    for (;;) {  // until a case this build's tables can make
      auto keys = random_keys(1 + below(20));
      const Entry* keys_option = any_of_kind(Kind::Keys);
      switch (below(15)) {
        case 0:
          if (!keys_option) continue;
          what = "a key's frame before the one ahead of it";
          keys.push_back({keys.back().frame + 1 + below(5), 0x4B});
          keys.push_back({1 + below(keys.back().frame - 1), 0x4D});
          drop(keys_option->name);
          add(valued(keys_option->name, key_list(keys)));
          break;
        case 1:
          if (!keys_option) continue;
          what = "a key in frame 0 or past the last frame there can be";
          drop(keys_option->name);
          add(valued(keys_option->name, key_list(keys) + (chance(2) ? ",0:4B" : ",1000000000001:4B")));
          break;
        case 2: {
          if (!keys_option) continue;
          static const char* const tails[] = {",", ",,1:4B", ",1:4", ",1:4B4", ",1:g0", ",1:", ",:4B", ",1;4B", ",1:4B:"};
          what = "a malformed key entry";
          drop(keys_option->name);
          add(valued(keys_option->name, key_list(keys) + pick(tails)));
          break;
        }
        case 3:
        case 4: {
          const Entry* count = any_of_kind(Kind::Count);
          if (!count) continue;
          what = "a frame count that is not one";
          drop(count->name);
          add(valued(count->name, pick(bad_counts)));
          break;
        }
        case 5: {
          // A frame after the last one, the option's needs met.
          const Entry* late = any_where([&](const Entry& e) { return e.rule && named(e.rule->no_later_than); });
          if (!late) continue;
          const Entry* last = named(late->rule->no_later_than);
          what = late->name + " after " + last->name;
          drop(late->name), drop(last->name);
          for (const std::string& need : needs_of(*late)) drop(need);
          if (const auto needs = needs_of(*late); !needs.empty()) {
            const Entry* need = named(needs[below(needs.size())]);
            if (!need) continue;
            add(valued(need->name, some_value(*need)));
          }
          add(valued(last->name, "10"));
          add(valued(late->name, std::to_string(11 + below(MAX_FRAMES - 10))));
          break;
        }
        case 6:
        case 12: {
          // An option without any of the options it needs.
          const Entry* needy = any_where([](const Entry& e) { return !needs_of(e).empty(); });
          if (!needy) continue;
          what = needy->name + " with none of what it needs";
          for (const std::string& need : needs_of(*needy)) drop(need);
          drop(needy->name);
          add(valued(needy->name, some_value(*needy)));
          break;
        }
        case 7: {
          // A backend's own option with the flag of a backend that does not take it.
          std::vector<std::pair<const Entry*, const Entry*>> pairs;
          for (const Entry& flag : entries_)
            for (const Entry& option : entries_)
              if (flag.flag_of && option.own && !flag.flag_of->accepts(option.rule)) pairs.push_back({&flag, &option});
          if (pairs.empty()) continue;
          const auto [flag, option] = pairs[below(pairs.size())];
          what = option->name + " with " + flag->name;
          std::erase_if(parts, [](const Part& part) { return part.entry_is_flag; });
          drop(option->name);
          add({flag->name});
          add({option->name});
          break;
        }
        case 8: {
          const Entry* file = any_of_kind(Kind::File);
          if (!file) continue;
          what = "an empty file name";
          drop(file->name);
          add(valued(file->name, ""));
          break;
        }
        case 9: {
          const Entry* flag = any_of_kind(Kind::Flag);
          if (!flag) continue;
          what = "a flag with a value";
          drop(flag->name);
          add({flag->name + "=1"});
          break;
        }
        case 10: {
          const Entry* valued_option = any_with_value();
          if (!valued_option) continue;
          what = "an option with its value missing at the end";
          drop(valued_option->name);
          parts.push_back({valued_option->name, {valued_option->name}});
          return flat(parts);
        }
        case 11: {
          const auto output = [](const Entry& e) { return e.rule && e.rule->output; };
          const Entry* first = any_where(output);
          const Entry* second = any_where(output);
          if (!first || first == second) continue;
          what = "one file for two outputs: " + first->name + " and " + second->name;
          drop(first->name), drop(second->name);
          const std::string name = random_name();
          add(valued(first->name, name));
          add(valued(second->name, name));
          break;
        }
        case 13: {
          const Entry* size = any_of_kind(Kind::Size);
          if (!size) continue;
          static const char* const bad_sizes[] = {"640", "640x", "x480", "0x480", "640x0", "640X", "640X480X2",
                                                  " 640x480", "-640x480", "640x99999999999999999999"};
          what = "a size that is not one";
          drop(size->name);
          add(valued(size->name, chance(2) ? pick(bad_sizes) : std::to_string(size->most + 1) + "x1"));
          break;
        }
        default:
          what = "an option that does not exist";
          add({unknown_name(), "5"});
          break;
      }
      return flat(parts);
    }
  }

  std::vector<std::string> junk() {
    std::vector<std::string> args;
    const uint64_t n = below(8);
    for (uint64_t i = 0; i < n; ++i) args.push_back(junk_word());
    return args;
  }

 private:
  // An option as typed: one argument or two.
  struct Part {
    std::string name;  // the option's, "" for one a broken line adds
    std::vector<std::string> args;
    bool entry_is_flag = false;  // a backend's flag
  };
  using Parts = std::vector<Part>;

  static std::vector<std::string> flat(const Parts& parts) {
    std::vector<std::string> args;
    for (const auto& part : parts) args.insert(args.end(), part.args.begin(), part.args.end());
    return args;
  }

  // The options of a good line, in the tables' order; `with_help`: it may
  // ask for the usage, and then what goes together is not checked.
  std::vector<Given> good_options(bool with_help = true) {
    std::vector<Given> given;
    std::vector<const Entry*> flags;
    for (const Entry& e : entries_)
      if (e.flag_of) flags.push_back(&e);
    const Backend* backend = nullptr;
    if (!flags.empty() && chance(2)) {
      const Entry* flag = flags[below(flags.size())];
      backend = flag->flag_of;
      given.push_back({flag, "", {}, {}, {}});
    }
    const auto excluded = [&](const Entry& e) {
      for (const Given& g : given)
        if (g.entry->rule && (g.entry->rule->excludes == e.name || e.rule->excludes == g.entry->name)) return true;
      return false;
    };
    const auto output = [](const Entry& e) { return e.rule && e.rule->output; };
    const auto has_file = [&](const std::string& name) {
      return std::any_of(given.begin(), given.end(), [&](const Given& g) { return output(*g.entry) && g.value == name; });
    };
    for (const Entry& e : entries_) {
      if (e.flag_of || (e.own && backend && !backend->accepts(e.rule))) continue;
      if ((e.asks_for_help && !with_help) || !chance(odds(e)) || excluded(e)) continue;
      Given g{&e, "", {}, {}, {}};
      switch (e.kind) {
        case Kind::Flag:
          break;
        case Kind::Count:
          g.count = 1 + below(chance(4) ? e.most : std::min<uint64_t>(e.most, 1000));
          g.value = std::to_string(*g.count);
          break;
        case Kind::Size:
          g.size = {static_cast<int>(1 + below(e.most)), static_cast<int>(1 + below(chance(4) ? e.most : 1000))};
          g.value = std::to_string(g.size.width) + (chance(4) ? "X" : "x") + std::to_string(g.size.height);
          break;
        case Kind::Keys:
          g.keys = random_keys(below(40));
          g.value = key_list(g.keys);
          break;
        case Kind::File:
          g.value = random_name();
          if (output(e) && has_file(g.value)) continue;  // two outputs may not share a file
          break;
        case Kind::Scale: {
          static const char* const scales[] = {"sharp", "nearest", "integer", "crt"};
          g.value = pick(scales);
          break;
        }
        case Kind::Read:
          g.value = random_name();
          break;
        case Kind::Place: {
          const auto coordinate = [&] { return std::to_string(static_cast<int64_t>(below(32769)) - 16384); };
          g.value = coordinate() + "," + coordinate();
          break;
        }
      }
      given.push_back(std::move(g));
    }
    // As the entries say: an option only with one of those it needs (until
    // none is left without), a frame no later than the last frame.
    const auto find = [&](std::string_view name) {
      return std::find_if(given.begin(), given.end(), [&](const Given& g) { return g.entry->name == name; });
    };
    const auto unmet = [&](const Given& g) {
      const std::vector<std::string> needs = needs_of(*g.entry);
      return !needs.empty() &&
             std::none_of(needs.begin(), needs.end(), [&](const std::string& n) { return find(n) != given.end(); });
    };
    while (std::erase_if(given, unmet) > 0) {
    }
    for (Given& g : given)
      if (const auto last = g.entry->rule ? find(g.entry->rule->no_later_than) : given.end(); last != given.end()) {
        g.count = 1 + below(*last->count);
        g.value = std::to_string(*g.count);
      }
    // In the order typed.
    std::shuffle(given.begin(), given.end(), rng_);
    return given;
  }

  // A value the entry takes.
  std::string some_value(const Entry& e) {
    switch (e.kind) {
      case Kind::Flag: return "";
      case Kind::Count: return std::to_string(1 + below(std::min<uint64_t>(e.most, 9)));
      case Kind::Size: return "640x480";
      case Kind::Keys: return key_list(random_keys(1 + below(5)));
      case Kind::File: return "taken.png";
      case Kind::Scale: return "crt";
      case Kind::Read: return "settings.conf";
      case Kind::Place: return "10,-20";
    }
    return "";
  }

  // One in how many good lines has the option.
  static uint64_t odds(const Entry& e) {
    switch (e.kind) {
      case Kind::Count:
      case Kind::Size:
      case Kind::Scale:
      case Kind::Place: return 2;
      case Kind::Keys:
      case Kind::File:
      case Kind::Read: return 3;
      case Kind::Flag: return e.own ? 4 : 10;
    }
    return 2;
  }

  // The options as typed, each value joined by '=' or not.
  Parts typed(const std::vector<Given>& given) {
    Parts parts;
    for (const Given& g : given) {
      Part part{g.entry->name, {g.entry->name}, g.entry->flag_of != nullptr};
      if (g.entry->kind != Kind::Flag) part.args = valued(g.entry->name, g.value);
      parts.push_back(std::move(part));
    }
    return parts;
  }

  const Entry* named(std::string_view name) const {
    for (const Entry& e : entries_)
      if (!name.empty() && e.name == name) return &e;
    return nullptr;
  }
  template <typename Test>
  const Entry* any_where(Test test) {
    std::vector<const Entry*> all;
    for (const Entry& e : entries_)
      if (test(e)) all.push_back(&e);
    return all.empty() ? nullptr : all[below(all.size())];
  }
  const Entry* any_of_kind(Kind kind) {
    return any_where([&](const Entry& e) { return e.kind == kind; });
  }
  const Entry* any_with_value() {
    std::vector<const Entry*> all;
    for (const Entry& e : entries_)
      if (e.kind != Kind::Flag) all.push_back(&e);
    return all.empty() ? nullptr : all[below(all.size())];
  }
  const std::string& any_name() { return entries_[below(entries_.size())].name; }

  // A real option's name, altered until it is none: a letter less, one dash
  // or three, upper case, a letter not in ASCII.
  std::string altered(const std::string& name) {
    std::string s = name;
    switch (below(5)) {
      case 0: s.pop_back(); break;
      case 1: s.erase(0, 1); break;
      case 2: s.insert(0, "-"); break;
      case 3: std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); }); break;
      default: s.replace(std::min<size_t>(3, s.size() - 1), 1, "\xc3\xbc"); break;
    }
    return s;
  }
  std::string unknown_name() {
    for (;;) {
      const std::string s = altered(any_name());
      if (s != "-h" && s != "-" && s != "--" && !named(s) && !named(s.substr(0, s.find('=')))) return s;
    }
  }

  uint64_t below(uint64_t n) { return n == 0 ? 0 : rng_() % n; }
  bool chance(uint64_t one_in) { return below(one_in) == 0; }
  template <size_t N>
  const char* pick(const char* const (&words)[N]) {
    return words[below(N)];
  }

  std::vector<std::string> valued(const std::string& name, const std::string& value) {
    if (chance(2)) return {name + "=" + value};
    return {name, value};
  }

  // A file name, some of them like options or odd in other ways.
  std::string random_name() {
    static const char* const names[] = {"out.raw", "shot.png", "rec.gif", "/dev/null", "-", "=", "a=b",
                                        "\xc5\xbc\xc3\xb3\xc5\x82w.png", " ", "x\ny"};
    if (chance(11)) return any_name();
    return pick(names);
  }

  std::vector<ScriptedKey> random_keys(uint64_t n) {
    std::vector<ScriptedKey> keys;
    uint64_t frame = 1;
    for (uint64_t i = 0; i < n; ++i) {
      if (chance(2)) frame += below(chance(8) ? MAX_FRAMES - frame + 1 : 10);
      keys.push_back({frame, static_cast<uint8_t>(below(256))});
    }
    if (keys.empty()) keys.push_back({1, 0x4B});
    return keys;
  }

  std::string key_list(const std::vector<ScriptedKey>& keys) {
    static const char* const HEX[] = {"0123456789abcdef", "0123456789ABCDEF"};
    std::string list;
    for (const ScriptedKey& k : keys) {
      const char* digits = HEX[below(2)];
      if (!list.empty()) list += ',';
      list += std::to_string(k.frame) + ':' + digits[k.scan >> 4] + digits[k.scan & 15];
    }
    return list;
  }

  std::string junk_number() {
    static const char* const numbers[] = {"0", "1", "-1", "-3", "+5", " 5", "5 ", "0x10", "1e9", "007", "",
                                          "1000000000000", "1000000000001", "18446744073709551615",
                                          "18446744073709551616", "99999999999999999999999",
                                          "\xd9\xa3", "\xef\xbc\x95", "4294967296", "65536", "32768"};
    if (chance(3)) {
      std::string digits;
      const uint64_t n = 1 + below(26);
      for (uint64_t i = 0; i < n; ++i) digits += static_cast<char>('0' + below(10));
      return digits;
    }
    return pick(numbers);
  }

  std::string junk_keys() {
    static const char* const entries[] = {"1:4B", "1:4b", "0:4B", "1:4", "1:GG", "1:4B4", ":4B", "1:",
                                          "", "2:01", "1:4B:4D", "x:4B", "-1:4B", "18446744073709551616:4B",
                                          "1000000000001:4B", "1000000000000:4B", "1 :4B", "\xc5\xbc:4B"};
    std::string list;
    const uint64_t n = below(chance(10) ? 3000 : 6);
    for (uint64_t i = 0; i < n; ++i) {
      if (i > 0) list += chance(20) ? ",," : ",";
      list += chance(2) ? pick(entries) : junk_number() + ":" + pick(entries);
    }
    if (chance(10)) list += ",";
    return list;
  }

  std::string junk_bytes() {
    std::string s;
    const uint64_t n = below(12);
    for (uint64_t i = 0; i < n; ++i) s += static_cast<char>(1 + below(255));  // no NUL: argv has none
    return s;
  }

  // An option's name as it is, altered, or one of the forms every parser meets.
  std::string junk_name() {
    static const char* const odd[] = {"-h", "--", "-", "", "\xff\xfe"};
    switch (below(4)) {
      case 0:
      case 1: return any_name();
      case 2: return altered(any_name());
      default: return pick(odd);
    }
  }

  std::string junk_word() {
    switch (below(6)) {
      case 0: return junk_name();
      case 1: return junk_name() + "=" + (chance(2) ? junk_number() : "");
      case 2: return junk_number();
      case 3: return junk_keys();
      case 4: return std::string(chance(2) ? "--keys=" : "") + junk_keys();
      default: return junk_bytes();
    }
  }

  std::mt19937_64 rng_;
  const std::vector<Entry>& entries_;
};

// What any accepted command line must give, whatever it was: the options
// its entries' setters make of the values given, in the order given; each
// value within what its entry takes; and, unless it asks for the usage or
// the version (then nothing else is checked), the options going together
// as their entries say.
std::string check_accepted(const ParseResult& p, const std::vector<Entry>& entries) {
  const auto entry_of = [&](const OptionSpec* option) -> const Entry* {
    for (const Entry& e : entries)
      if (e.rule == option) return &e;
    return nullptr;
  };
  const auto value_of = [&](std::string_view name) -> const std::string* {
    for (const GivenOption& g : p.read)
      if (!name.empty() && g.option->name == name) return &g.value;
    return nullptr;
  };
  Options again;
  again.backend = p.options.backend;
  bool about_the_program = false;
  for (const GivenOption& g : p.read) {
    const Entry* e = entry_of(g.option);
    if (!e) return std::string(g.option->name) + ": given, but in no table";
    if (!g.option->set(again, g.option->name, g.value).empty()) return e->name + ": given a value it refuses";
    if (e->own) again.backend_options.push_back(g.option);
    about_the_program = about_the_program || e->asks_for_help;
    uint64_t n = 0;
    if (e->kind == Kind::Count &&
        (parse_whole_number(g.value, n) != WholeNumber::Number || n == 0 || n > e->most))
      return e->name + ": " + g.value + " past what it takes";
  }
  if (!(again == p.options)) return "other options than the entries make of the values given";
  const Options& o = p.options;
  if (o.keys.size() > MAX_SCRIPTED_KEYS) return "too many keys";
  for (size_t i = 0; i < o.keys.size(); ++i) {
    if (o.keys[i].frame == 0 || o.keys[i].frame > MAX_FRAMES) return "key frame out of range";
    if (i > 0 && o.keys[i].frame < o.keys[i - 1].frame) return "key frames decrease";
  }
  if (about_the_program) return "";
  for (const GivenOption& g : p.read) {
    const Entry& e = *entry_of(g.option);
    const std::vector<std::string> needs = needs_of(e);
    if (!needs.empty() && std::none_of(needs.begin(), needs.end(), [&](const std::string& n) { return value_of(n); }))
      return e.name + " without what it needs";
    uint64_t frame = 0, last = 0;
    if (const std::string* last_value = value_of(g.option->no_later_than);
        last_value && parse_whole_number(g.value, frame) == WholeNumber::Number &&
        parse_whole_number(*last_value, last) == WholeNumber::Number && frame > last)
      return e.name + " after " + std::string(g.option->no_later_than);
    if (value_of(g.option->excludes)) return e.name + " with " + std::string(g.option->excludes);
    if (e.own && o.backend && !o.backend->accepts(g.option)) return e.name + " with " + std::string(o.backend->flag);
    for (const GivenOption& other : p.read)
      if (&other != &g && g.option->output && other.option->output && other.value == g.value)
        return "two outputs in one file";
  }
  return "";
}

std::string shown(const std::vector<std::string>& args) {
  std::string s;
  for (const auto& a : args) {
    s += '\'';
    for (unsigned char c : a) {
      if (c < 0x20 || c >= 0x7F) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02x", c);
        s += hex;
      } else {
        s += static_cast<char>(c);
      }
    }
    s += "' ";
  }
  return s.size() > 2000 ? s.substr(0, 2000) + "..." : s;
}

// A count from the environment for long soaks, else the quick one.
uint64_t soak_count(const char* name, uint64_t quick) {
  const char* env = std::getenv(name);
  if (env == nullptr || *env == '\0') return quick;
  return std::strtoull(env, nullptr, 10);
}

// Every option of the build's tables has its line of EXPECTATIONS.
TEST(CommandLine, EveryOptionHasItsExpectations) {
  std::string unknown;
  for (const Entry& e : table_entries(unknown))
    if (!e.flag_of) {
      EXPECT_NE(expectation_of(e.name), nullptr) << e.name << " has no line in EXPECTATIONS";
    }
}

TEST(CommandLine, RandomCommandLinesParseBackOrAreRefused) {
  std::string unknown;
  const std::vector<Entry> entries = table_entries(unknown);
  ASSERT_EQ(unknown, "") << "values of a kind these lines cannot make yet";
  for (const Entry& e : entries) ASSERT_TRUE(e.flag_of || expectation_of(e.name)) << e.name << ": no expectations";
  CommandLines lines(20240611, entries);
  const int rounds = static_cast<int>(soak_count("VELMIC_SOAK_COMMAND_LINES", 5000));
  int refused = 0, accepted = 0;
  for (int i = 0; i < rounds; ++i) {
    Options wanted;
    std::vector<Given> given;
    const auto args = lines.good(wanted, given);
    const ParseResult r = parse_options(args, backends());
    ASSERT_EQ(r.error, "") << shown(args);
    ASSERT_TRUE(r.options == wanted) << shown(args);
    for (const Given& g : given) ASSERT_EQ(held(r.options, g), "") << shown(args);

    const auto twice = lines.repeated();
    const ParseResult t = parse_options(twice, backends());
    ASSERT_NE(t.error.find("given twice"), std::string::npos) << shown(twice) << ": " << t.error;

    std::string what;
    const auto bad = lines.broken(what);
    ASSERT_NE(parse_options(bad, backends()).error, "") << what << ": " << shown(bad);

    for (int j = 0; j < 2; ++j) {
      const auto junk = lines.junk();
      const ParseResult p = parse_options(junk, backends());
      if (p.error.empty()) {
        ++accepted;
        ASSERT_EQ(check_accepted(p, entries), "") << shown(junk);
      } else {
        ++refused;
      }
    }
  }
  std::printf("%zu options from the tables; %d good, %d with an option twice, %d broken, %d junk accepted, "
              "%d junk refused\n",
              entries.size(), rounds, rounds, rounds, accepted, refused);
  // Junk must come out both ways, or it is not probing the parser.
  EXPECT_GT(accepted, rounds / 50);
  EXPECT_GT(refused, rounds / 2);
}

}  // namespace
}  // namespace velmic
