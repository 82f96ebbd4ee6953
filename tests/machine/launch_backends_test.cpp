// The table of backends: which one a command line and the place it runs in
// choose, and which options each backend takes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/launch/backends.h"
#include "machine/launch/command_line.h"
#include "machine/headless/headless.h"
#include "machine/host/break_signals.h"
#include "machine/host/ticker.h"

namespace velmic {
namespace {

// A small table of made-up backends, one of each kind the choice meets.
std::string fits() { return ""; }
std::string no_screen() { return "no screen"; }
std::string no_tty() { return "no tty"; }
std::unique_ptr<Display> no_open(const Options&, std::string&) { return nullptr; }
// The fake options set fields of the window's, the only typed ones there are.
std::string set_big(Options& o, std::string_view, const std::string&) {
  o.window.fullscreen = true;
  return "";
}
std::string set_rate(Options& o, std::string_view shown, const std::string& value) {
  if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos)
    return std::string(shown) + ": not a number";
  o.window.display_rate = true;
  return "";
}
std::string set_nothing(Options&, std::string_view, const std::string&) { return ""; }

constexpr OptionSpec SCREEN_OPTIONS[] = {{"--big", "", "big", set_big}, {"--rate", "HZ", "rate", set_rate}};
constexpr OptionSpec TTY_OPTIONS[] = {{"--ascii", "", "ascii", set_nothing}};

struct Place {
  std::string (*screen)();
  std::string (*tty)();
};

struct FakeTable {
  explicit FakeTable(Place place)
      : screen{"screen", "", "", SCREEN_OPTIONS, place.screen, no_open},
        tty{"tty", "--tty", "", TTY_OPTIONS, place.tty, no_open},
        files{"files", "--files", "", {}, nullptr, no_open} {}
  Backend screen, tty, files;
  const Backend* const table[3] = {&screen, &tty, &files};
};

TEST(Backends, ChoiceByFlagThenByPlaceThenRefused) {
  struct Case {
    const char* name;
    Place place;
    std::vector<std::string> args;
    const char* chosen;  // null when none may run
  };
  const Case cases[] = {
      {"a display wins", {fits, fits}, {}, "screen"},
      {"no display: the terminal", {no_screen, fits}, {}, "tty"},
      {"the flag wins over the display", {fits, fits}, {"--tty"}, "tty"},
      {"never chosen by itself", {no_screen, no_tty}, {"--files"}, "files"},
      {"an option only the screen takes", {no_screen, fits}, {"--big"}, nullptr},
      {"an option only the terminal takes", {fits, fits}, {"--ascii"}, "tty"},
      {"nowhere to show", {no_screen, no_tty}, {}, nullptr},
  };
  for (const Case& c : cases) {
    const FakeTable fake(c.place);
    const ParseResult parsed = parse_options(c.args, fake.table);
    ASSERT_EQ(parsed.error, "") << c.name;
    std::string error;
    const Backend* chosen = choose_backend(fake.table, parsed.options, error);
    if (c.chosen) {
      ASSERT_NE(chosen, nullptr) << c.name << ": " << error;
      EXPECT_EQ(chosen->name, c.chosen) << c.name;
    } else {
      EXPECT_EQ(chosen, nullptr) << c.name;
      EXPECT_NE(error, "") << c.name;
      EXPECT_EQ(error.find('\n'), std::string::npos) << c.name;
    }
  }
  // The reasons each backend gave are in the one line.
  const FakeTable nowhere({no_screen, no_tty});
  std::string error;
  choose_backend(nowhere.table, parse_options({}, nowhere.table).options, error);
  EXPECT_NE(error.find("no screen; no tty"), std::string::npos) << error;
}

TEST(Backends, OwnOptionsOnlyWithTheirBackend) {
  const FakeTable fake({fits, fits});
  struct Case {
    std::vector<std::string> args;
    const char* error;  // a part of the message, "" when accepted
  };
  const Case cases[] = {
      {{"--big", "--rate", "70"}, ""},
      {{"--rate=70"}, ""},
      {{"--tty", "--ascii"}, ""},
      {{"--files", "--big"}, "--big needs the screen, not --files"},
      {{"--tty", "--rate", "70"}, "--rate needs the screen, not --tty"},
      {{"--tty", "--files"}, "ask for two backends"},
      {{"--tty", "--tty"}, "given twice"},
      {{"--tty=1"}, "takes no value"},
      {{"--big=1"}, "takes no value"},
      {{"--rate"}, "needs a value"},
      {{"--rate", "fast"}, "--rate: not a number"},
      {{"--headless"}, "unknown option"},  // not in this table
  };
  for (const Case& c : cases) {
    const ParseResult r = parse_options(c.args, fake.table);
    if (*c.error == '\0') {
      EXPECT_EQ(r.error, "") << c.args[0];
    } else {
      EXPECT_NE(r.error.find(c.error), std::string::npos) << c.args[0] << ": " << r.error;
    }
  }
  const ParseResult r = parse_options({"--big", "--rate", "70"}, fake.table);
  EXPECT_EQ(r.options.backend_options, (std::vector<const OptionSpec*>{&SCREEN_OPTIONS[0], &SCREEN_OPTIONS[1]}));
  EXPECT_TRUE(r.options.window.fullscreen);
  EXPECT_TRUE(r.options.window.display_rate);
}

TEST(Backends, UsageNamesEveryBackendAndItsOptions) {
  const FakeTable fake({fits, fits});
  const std::string text = usage("velmic-a", fake.table);
  for (const char* part : {"[--tty | --files]", "--big", "--rate HZ", "--ascii", "--frames N"})
    EXPECT_NE(text.find(part), std::string::npos) << part << " in\n" << text;
}

TEST(Backends, TheBuildsTableHasTheHeadlessBackendLast) {
  const BackendTable table = backends();
  ASSERT_FALSE(table.empty());
  EXPECT_EQ(table.back()->flag, "--headless");
  EXPECT_EQ(table.back()->why_not_here, nullptr);
  std::string error;
  const auto display = table.back()->open(Options{}, error);
  EXPECT_NE(dynamic_cast<Headless*>(display.get()), nullptr);
}

}  // namespace
}  // namespace velmic
