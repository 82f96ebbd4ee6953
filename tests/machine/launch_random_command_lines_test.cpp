// Random command lines, reproducible from the seed: good ones (which must
// parse back to exactly the options they stand for), good ones with one
// thing broken (always refused), and junk (refused, or accepted as options
// that could be).
//
// For long soaks, VELMIC_SOAK_COMMAND_LINES sets the rounds.
#include <gtest/gtest.h>

#include <algorithm>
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

// A count from the environment for long soaks, else the quick one.
uint64_t soak_count(const char* name, uint64_t quick) {
  const char* env = std::getenv(name);
  if (env == nullptr || *env == '\0') return quick;
  return std::strtoull(env, nullptr, 10);
}

// Whether this build has the window, whose options the command lines use.
const OptionSpec* backend_option(std::string_view name) {
  for (const Backend* b : backends())
    for (const OptionSpec& o : b->options)
      if (o.name == name) return &o;
  return nullptr;
}
const Backend* backend_flagged(std::string_view flag) {
  for (const Backend* b : backends())
    if (b->flag == flag) return b;
  return nullptr;
}

// Random command lines of three kinds, reproducible from the seed: good ones
// made from known options (which must parse back to exactly those options),
// good ones with one thing broken, and junk built from option names, numbers
// at and past every limit, malformed key lists, non-ASCII and control bytes.
class CommandLines {
 public:
  explicit CommandLines(uint64_t seed) : rng_(seed) {}

  // A good command line and the options it stands for.
  std::vector<std::string> good(Options& o) { return flat(good_parts(o)); }

  // A good command line with one option given twice: always refused.
  std::vector<std::string> repeated() {
    Options o;
    std::vector<std::vector<std::string>> parts;
    while (parts.empty()) parts = good_parts(o);
    const auto again = parts[below(parts.size())];
    parts.insert(parts.begin() + static_cast<ptrdiff_t>(below(parts.size() + 1)), again);
    return flat(parts);
  }

  // A good command line with one thing broken: always refused.
  std::vector<std::string> broken(std::string& what) {
    Options o;
    Parts parts = good_parts(o);
    const auto add = [&](std::vector<std::string> part) {
      parts.insert(parts.begin() + static_cast<ptrdiff_t>(below(parts.size() + 1)), std::move(part));
    };
    const auto add_keys = [&](std::vector<ScriptedKey> keys, const std::string& tail) {
      std::erase_if(parts, [](const auto& part) { return part[0].rfind("--keys", 0) == 0; });
      add(valued("--keys", key_list(keys) + tail));
    };
    static const char* const bad_counts[] = {"0", "-1", "+5", " 5", "5 ", "1e3", "0x10", "", "1000000000001",
                                             "18446744073709551616", "\xd9\xa3"};
    auto keys = random_keys(1 + below(20));
    switch (below(13)) {
      case 0:
        what = "a key's frame before the one ahead of it";
        keys.push_back({keys.back().frame + 1 + below(5), 0x4B});
        keys.push_back({1 + below(keys.back().frame - 1), 0x4D});
        add_keys(keys, "");
        break;
      case 1:
        what = "a key in frame 0 or past the last frame there can be";
        add_keys(keys, chance(2) ? ",0:4B" : ",1000000000001:4B");
        break;
      case 2: {
        static const char* const tails[] = {",", ",,1:4B", ",1:4", ",1:4B4", ",1:g0", ",1:", ",:4B", ",1;4B", ",1:4B:"};
        what = "a malformed key entry";
        add_keys(keys, pick(tails));
        break;
      }
      case 3:
      case 4: {
        what = "a frame count that is not one";
        const std::string name = chance(2) ? "--frames" : "--screenshot-frame";
        std::erase_if(parts, [&](const auto& part) { return part[0].rfind(name, 0) == 0; });
        add(valued(name, pick(bad_counts)));
        break;
      }
      case 5:
        what = "the screenshot after the last frame";
        std::erase_if(parts, [](const auto& part) {
          return part[0].rfind("--frames", 0) == 0 || part[0].rfind("--screenshot", 0) == 0;
        });
        add(valued("--frames", "10"));
        add(valued("--screenshot", "s.png"));
        add(valued("--screenshot-frame", std::to_string(11 + below(MAX_FRAMES - 10))));
        break;
      case 6:
        what = "a screenshot frame with no screenshot";
        std::erase_if(parts, [](const auto& part) { return part[0].rfind("--screenshot", 0) == 0; });
        add(valued("--screenshot-frame", "1"));
        break;
      case 7:
        what = "a window option with --headless or --terminal";
        std::erase_if(parts, [](const auto& part) {
          return part[0] == "--headless" || part[0] == "--terminal" || part[0] == "--fullscreen" ||
                 part[0] == "--vga-timing";
        });
        add({chance(2) ? "--headless" : "--terminal"});
        add({chance(2) ? "--fullscreen" : "--vga-timing"});
        break;
      case 8:
        what = "an empty file name";
        std::erase_if(parts, [](const auto& part) { return part[0].rfind("--dump", 0) == 0; });
        add(valued("--dump", ""));
        break;
      case 9:
        what = "a flag with a value";
        std::erase_if(parts, [](const auto& part) { return part[0] == "--headless"; });
        add({"--headless=1"});
        break;
      case 10: {
        what = "an option with its value missing at the end";
        static const char* const takes_value[] = {"--frames", "--keys", "--dump", "--screenshot", "--record"};
        const std::string name = pick(takes_value);
        std::erase_if(parts, [&](const auto& part) { return part[0].rfind(name, 0) == 0; });
        parts.push_back({name});
        return flat(parts);
      }
      case 11: {
        what = "one file for two outputs";
        static const char* const outputs[][2] = {{"--dump", "--screenshot"}, {"--dump", "--record"},
                                                 {"--screenshot", "--record"}, {"--save-keys", "--dump"},
                                                 {"--save-keys", "--record"}};
        const auto& pair = outputs[below(std::size(outputs))];
        std::erase_if(parts, [&](const auto& part) {
          return part[0].rfind(pair[0], 0) == 0 || part[0].rfind(pair[1], 0) == 0;
        });
        const std::string name = random_name();
        add(valued(pair[0], name));
        add(valued(pair[1], name));
        break;
      }
      default:
        what = "an option that does not exist";
        add({chance(2) ? "--frame" : "-frames", "5"});
        break;
    }
    return flat(parts);
  }

  std::vector<std::string> junk() {
    std::vector<std::string> args;
    const uint64_t n = below(8);
    for (uint64_t i = 0; i < n; ++i) args.push_back(junk_word());
    return args;
  }

 private:
  using Parts = std::vector<std::vector<std::string>>;  // each option with its value

  static std::vector<std::string> flat(const Parts& parts) {
    std::vector<std::string> args;
    for (const auto& part : parts) args.insert(args.end(), part.begin(), part.end());
    return args;
  }

  Parts good_parts(Options& o) {
    o = Options{};
    Parts parts;
    if (chance(2)) o.backend = backend_flagged(chance(3) ? "--terminal" : "--headless");
    if (o.backend) parts.push_back({std::string(o.backend->flag)});
    if (chance(2)) o.frames = 1 + below(chance(4) ? MAX_FRAMES : 1000);
    if (chance(3)) o.keys = random_keys(below(40));
    if (chance(3)) o.dump = random_name();
    if (chance(3)) o.screenshot = random_name();
    if (!o.screenshot.empty() && chance(2))
      o.screenshot_frame = 1 + below(o.frames ? *o.frames : MAX_FRAMES);
    if (chance(3)) o.record = random_name();
    // Two outputs may not share a file.
    if (o.screenshot == o.dump) o.screenshot.clear(), o.screenshot_frame.reset();
    if (o.record == o.dump || o.record == o.screenshot) o.record.clear();
    if (chance(4)) o.save_keys = random_name();
    if (o.save_keys == o.dump || o.save_keys == o.screenshot || o.save_keys == o.record) o.save_keys.clear();
    for (const char* window_option : {"--fullscreen", "--vga-timing"})
      if (!o.backend && backend_option(window_option) && chance(4)) {
        o.backend_options.push_back(backend_option(window_option));
        if (o.backend_options.back()->name == "--fullscreen") o.window.fullscreen = true;
      }
    if (o.frames) parts.push_back(valued("--frames", std::to_string(*o.frames)));
    if (!o.keys.empty()) parts.push_back(valued("--keys", key_list(o.keys)));
    if (!o.dump.empty()) parts.push_back(valued("--dump", o.dump));
    if (!o.screenshot.empty()) parts.push_back(valued("--screenshot", o.screenshot));
    if (o.screenshot_frame) parts.push_back(valued("--screenshot-frame", std::to_string(*o.screenshot_frame)));
    if (!o.record.empty()) parts.push_back(valued("--record", o.record));
    if (!o.save_keys.empty()) parts.push_back(valued("--save-keys", o.save_keys));
    for (const OptionSpec* option : o.backend_options) parts.push_back({std::string(option->name)});
    std::shuffle(parts.begin(), parts.end(), rng_);
    return parts;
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

  std::string random_name() {
    static const char* const names[] = {"out.raw", "shot.png", "rec.gif", "/dev/null", "--frames", "-",
                                        "=", "a=b", "\xc5\xbc\xc3\xb3\xc5\x82w.png", " ", "x\ny"};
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

  std::string junk_word() {
    static const char* const names[] = {"--frames", "--keys", "--dump", "--screenshot", "--screenshot-frame",
                                        "--record", "--help", "-h", "--headless", "--terminal", "--fullscreen",
                                        "--vga-timing", "--frame", "--FRAMES", "-frames", "--", "-", "---frames",
                                        "--frames=", "--headless=1", "--keys=", "", "\xff\xfe", "--d\xc3\xbcmp"};
    switch (below(6)) {
      case 0: return pick(names);
      case 1: return std::string(pick(names)) + "=" + junk_number();
      case 2: return junk_number();
      case 3: return junk_keys();
      case 4: return std::string(chance(2) ? "--keys=" : "") + junk_keys();
      default: return junk_bytes();
    }
  }

  std::mt19937_64 rng_;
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
  if (o.help) return "";
  if (o.screenshot_frame && o.screenshot.empty()) return "screenshot frame without a screenshot";
  if (o.screenshot_frame && o.frames && *o.screenshot_frame > *o.frames) return "screenshot after the last frame";
  if (o.backend)
    for (const OptionSpec* option : o.backend_options)
      if (!o.backend->accepts(option)) return std::string(option->name) + " with " + std::string(o.backend->flag);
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
  if (a.help != b.help || a.backend != b.backend || sorted(a.backend_options) != sorted(b.backend_options) ||
      a.window.fullscreen != b.window.fullscreen || a.window.display_rate != b.window.display_rate)
    return "flags differ";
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

TEST(CommandLine, RandomCommandLinesParseBackOrAreRefused) {
  CommandLines lines(20240611);
  const int rounds = static_cast<int>(soak_count("VELMIC_SOAK_COMMAND_LINES", 5000));
  int refused = 0, accepted = 0;
  for (int i = 0; i < rounds; ++i) {
    Options wanted;
    const auto args = lines.good(wanted);
    const ParseResult r = parse_options(args, backends());
    ASSERT_EQ(r.error, "") << shown(args);
    ASSERT_EQ(same_options(r.options, wanted), "") << shown(args);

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
  std::printf("%d good, %d with an option twice, %d broken, %d junk accepted, %d junk refused\n", rounds, rounds,
              rounds, accepted, refused);
  // Junk must come out both ways, or it is not probing the parser.
  EXPECT_GT(accepted, rounds / 50);
  EXPECT_GT(refused, rounds / 2);
}

}  // namespace
}  // namespace velmic
