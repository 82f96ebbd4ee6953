// Random command lines, reproducible from the seed, made from the tables the
// parser reads (common_options(), each backend's flag and its own options):
// an option added to a table is probed here without a word changed. Three
// kinds: good lines (which must parse back to exactly the options they stand
// for), good lines with one thing broken (always refused), and junk built
// from the options' names, numbers at and past every limit, malformed key
// lists, non-ASCII and control bytes (refused, or accepted as options that
// could be).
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

// The rules between options that no table states: the screenshot's frame
// needs a screenshot and comes no later than the last frame; captures at
// 4:3 need a capture.
constexpr std::string_view SHOT_FRAME = "--screenshot-frame", SHOT = "--screenshot", LAST_FRAME = "--frames";
constexpr std::string_view RECORD = "--record", AT_4_3 = "--capture-4-3";

// One option of a line with the value given.
struct Given {
  const Entry* entry;
  std::string value;                // as typed
  std::optional<uint64_t> count;    // a count's value
  std::vector<ScriptedKey> keys;    // a key list's keys
  WindowSize size;                  // a size's value
};

// What the parsed options must hold for an option this test knows by name,
// to hold its setter to the value given: "" when they do. An option not
// named here is held to what its own setter makes of the value.
std::string held(const Options& o, const Given& g) {
  const std::string& name = g.entry->name;
  const auto file = [&](const std::string& field) { return field == g.value ? "" : name + ": another file"; };
  if (g.entry->flag_of) return o.backend == g.entry->flag_of ? "" : name + ": another backend";
  if (name == "--frames") return o.frames == g.count ? "" : name + ": another count";
  if (name == "--screenshot-frame") return o.screenshot_frame == g.count ? "" : name + ": another count";
  if (name == "--keys") {
    bool same = o.keys.size() == g.keys.size();
    for (size_t i = 0; same && i < o.keys.size(); ++i)
      same = o.keys[i].frame == g.keys[i].frame && o.keys[i].scan == g.keys[i].scan;
    return same ? "" : name + ": other keys";
  }
  if (name == "--dump") return file(o.dump);
  if (name == "--screenshot") return file(o.screenshot);
  if (name == "--record") return file(o.record);
  if (name == "--save-keys") return file(o.save_keys);
  if (name == "--help") return o.help ? "" : name + ": not set";
  if (name == "--version") return o.version ? "" : name + ": not set";
  if (name == "--capture-4-3") return g.count && o.capture_4_3 == *g.count ? "" : name + ": another scale";
  if (name == "--window-size") return o.window.size == g.size ? "" : name + ": another size";
  if (name == "--fullscreen") return o.window.fullscreen ? "" : name + ": not set";
  if (name == "--vga-timing") return !o.window.display_rate ? "" : name + ": not set";
  if (name == "--display-rate") return o.window.display_rate ? "" : name + ": not set";
  return "";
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
        case 5:
          if (!named(SHOT_FRAME) || !named(SHOT) || !named(LAST_FRAME)) continue;
          what = "the screenshot after the last frame";
          drop(LAST_FRAME), drop(SHOT), drop(SHOT_FRAME);
          add(valued(std::string(LAST_FRAME), "10"));
          add(valued(std::string(SHOT), "s.png"));
          add(valued(std::string(SHOT_FRAME), std::to_string(11 + below(MAX_FRAMES - 10))));
          break;
        case 6:
          if (!named(SHOT_FRAME) || !named(SHOT)) continue;
          what = "a screenshot frame with no screenshot";
          drop(SHOT), drop(SHOT_FRAME);
          add(valued(std::string(SHOT_FRAME), "1"));
          break;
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
          const Entry* first = any_of_kind(Kind::File);
          const Entry* second = any_of_kind(Kind::File);
          if (!first || first == second) continue;
          what = "one file for two outputs: " + first->name + " and " + second->name;
          drop(first->name), drop(second->name);
          const std::string name = random_name();
          add(valued(first->name, name));
          add(valued(second->name, name));
          break;
        }
        case 12:
          if (!named(AT_4_3) || !named(SHOT) || !named(RECORD)) continue;
          what = "captures at 4:3 with no capture";
          drop(SHOT), drop(RECORD), drop(SHOT_FRAME), drop(AT_4_3);
          add(valued(std::string(AT_4_3), "2"));
          break;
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
    const auto has_file = [&](const std::string& name) {
      return std::any_of(given.begin(), given.end(),
                         [&](const Given& g) { return g.entry->kind == Kind::File && g.value == name; });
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
          if (has_file(g.value)) continue;  // two outputs may not share a file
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
    // The screenshot's frame only with a screenshot, and no later than the last frame.
    const auto find = [&](std::string_view name) {
      return std::find_if(given.begin(), given.end(), [&](const Given& g) { return g.entry->name == name; });
    };
    if (const auto at_4_3 = find(AT_4_3); at_4_3 != given.end() && find(SHOT) == given.end() && find(RECORD) == given.end())
      given.erase(at_4_3);
    if (const auto shot_frame = find(SHOT_FRAME); shot_frame != given.end()) {
      const auto last = find(LAST_FRAME);
      if (find(SHOT) == given.end()) {
        given.erase(shot_frame);
      } else if (last != given.end()) {
        shot_frame->count = 1 + below(*last->count);
        shot_frame->value = std::to_string(*shot_frame->count);
      }
    }
    return given;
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

  // The options as typed, in a random order, each value joined by '=' or not.
  Parts typed(const std::vector<Given>& given) {
    Parts parts;
    for (const Given& g : given) {
      Part part{g.entry->name, {g.entry->name}, g.entry->flag_of != nullptr};
      if (g.entry->kind != Kind::Flag) part.args = valued(g.entry->name, g.value);
      parts.push_back(std::move(part));
    }
    std::shuffle(parts.begin(), parts.end(), rng_);
    return parts;
  }

  const Entry* named(std::string_view name) const {
    for (const Entry& e : entries_)
      if (e.name == name) return &e;
    return nullptr;
  }
  const Entry* any_of_kind(Kind kind) {
    std::vector<const Entry*> all;
    for (const Entry& e : entries_)
      if (e.kind == kind) all.push_back(&e);
    return all.empty() ? nullptr : all[below(all.size())];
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

// What any accepted command line must give, whatever it was. With --help
// the program only prints the usage, so options that go together unchecked.
std::string check_accepted(const Options& o) {
  if (o.frames && (*o.frames == 0 || *o.frames > MAX_FRAMES)) return "frame count out of range";
  if (o.screenshot_frame && (*o.screenshot_frame == 0 || *o.screenshot_frame > MAX_FRAMES))
    return "screenshot frame out of range";
  if (o.keys.size() > MAX_SCRIPTED_KEYS) return "too many keys";
  for (size_t i = 0; i < o.keys.size(); ++i) {
    if (o.keys[i].frame == 0 || o.keys[i].frame > MAX_FRAMES) return "key frame out of range";
    if (i > 0 && o.keys[i].frame < o.keys[i - 1].frame) return "key frames decrease";
  }
  if (o.capture_4_3 > 8) return "capture scale out of range";
  if (o.window.size.width < 1 || o.window.size.height < 1) return "window size out of range";
  if (o.help || o.version) return "";
  if (o.screenshot_frame && o.screenshot.empty()) return "screenshot frame without a screenshot";
  if (o.capture_4_3 != 0 && o.screenshot.empty() && o.record.empty()) return "captures at 4:3 with no capture";
  if (o.screenshot_frame && o.frames && *o.screenshot_frame > *o.frames) return "screenshot after the last frame";
  if (o.backend)
    for (const OptionSpec* option : o.backend_options)
      if (!o.backend->accepts(option)) return std::string(option->name) + " with " + std::string(o.backend->flag);
  for (const OptionSpec* option : o.backend_options)
    for (const OptionSpec* other : o.backend_options)
      if (!option->excludes.empty() && option->excludes == other->name)
        return std::string(option->name) + " with " + std::string(other->name);
  const auto same = [](const std::string& a, const std::string& b) { return !a.empty() && a == b; };
  if (same(o.dump, o.screenshot) || same(o.dump, o.record) || same(o.screenshot, o.record) ||
      same(o.save_keys, o.dump) || same(o.save_keys, o.screenshot) || same(o.save_keys, o.record))
    return "two outputs in one file";
  return "";
}

std::string same_options(const Options& a, const Options& b) {
  auto sorted = [](std::vector<const OptionSpec*> v) {
    std::sort(v.begin(), v.end());
    return v;
  };
  if (a.help != b.help || a.version != b.version || a.backend != b.backend ||
      sorted(a.backend_options) != sorted(b.backend_options) || a.window.fullscreen != b.window.fullscreen ||
      a.window.display_rate != b.window.display_rate)
    return "flags differ";
  if (a.capture_4_3 != b.capture_4_3) return "capture scales differ";
  if (a.window.size != b.window.size) return "window sizes differ";
  if (a.frames != b.frames) return "frames differ";
  if (a.screenshot_frame != b.screenshot_frame) return "screenshot frames differ";
  if (a.dump != b.dump || a.screenshot != b.screenshot || a.record != b.record || a.save_keys != b.save_keys)
    return "file names differ";
  if (a.keys.size() != b.keys.size()) return "key counts differ";
  for (size_t i = 0; i < a.keys.size(); ++i)
    if (a.keys[i].frame != b.keys[i].frame || a.keys[i].scan != b.keys[i].scan)
      return "key " + std::to_string(i + 1) + " differs";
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

TEST(CommandLine, RandomCommandLinesParseBackOrAreRefused) {
  std::string unknown;
  const std::vector<Entry> entries = table_entries(unknown);
  ASSERT_EQ(unknown, "") << "values of a kind these lines cannot make yet";
  CommandLines lines(20240611, entries);
  const int rounds = static_cast<int>(soak_count("VELMIC_SOAK_COMMAND_LINES", 5000));
  int refused = 0, accepted = 0;
  for (int i = 0; i < rounds; ++i) {
    Options wanted;
    std::vector<Given> given;
    const auto args = lines.good(wanted, given);
    const ParseResult r = parse_options(args, backends());
    ASSERT_EQ(r.error, "") << shown(args);
    ASSERT_EQ(same_options(r.options, wanted), "") << shown(args);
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
        ASSERT_EQ(check_accepted(p.options), "") << shown(junk);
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
