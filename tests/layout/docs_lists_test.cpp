// The lists of HACKING.md and src/machine/README.md held to the tree: every
// file and folder HACKING.md names is there, every script of scripts/ and
// every test file is named, and each room's row names the room's targets in
// this build and (in the row or the page it points to) each of its sources.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "markdown.h"

namespace velmic {
namespace {

namespace fs = std::filesystem;

const fs::path SOURCE = VELMIC_SOURCE_DIR;
const std::string HACKING = (SOURCE / "HACKING.md").string();

// A name of a file or a folder as the docs write one: lower case (a
// placeholder, FILE or <topic>, is no name), with an extension or a
// closing "/". The first word of a span: `fuzz.sh TARGET|all`.
bool file_name(const std::string& word) {
  static const std::regex NAME(R"([a-z0-9_][a-z0-9_./+-]*(\.[a-z0-9]+|/))");
  return std::regex_match(word, NAME) && word.find("..") == std::string::npos;
}
std::string first_word(const std::string& span) { return span.substr(0, span.find(' ')); }
bool snake_stem(const std::string& word) { return std::regex_match(word, std::regex("[a-z][a-z0-9_]*")); }

// Whether a file named `name` (or a stem of it, with one of `extensions`)
// is anywhere under `folder`.
bool found_under(const fs::path& folder, const std::string& name, const std::vector<std::string>& extensions = {""}) {
  if (!fs::is_directory(folder)) return false;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.path().filename() == "node_modules") continue;
    for (const std::string& ext : extensions)
      if (entry.path().filename() == name + ext) return true;
  }
  return false;
}

// One table of HACKING.md: its header's first cell and its rows' cells.
struct Table {
  std::string header;
  std::vector<std::vector<std::string>> rows;
};

std::vector<Table> tables_of(const std::string& path) {
  std::vector<Table> tables;
  bool open = false;
  for (const std::string& line : test::markdown_lines(path)) {
    if (!test::table_row(line)) {
      open = false;
      continue;
    }
    if (test::table_rule(line)) continue;
    if (!open) {
      tables.push_back({test::table_cells(line)[0], {}});
      open = true;
      continue;
    }
    tables.back().rows.push_back(test::table_cells(line));
  }
  return tables;
}

// The folder a row's bare names are in: its first cell's path (the folder a
// file is in), the room's folder in the table of rooms, tests/machine/ in
// the table of tests for a room.
fs::path base_of(const Table& table, const std::vector<std::string>& row) {
  const std::vector<std::string> spans = test::code_spans(row[0]);
  if (spans.empty()) return {};
  const std::string first = first_word(spans[0]);
  if (table.header.rfind("room", 0) == 0) return SOURCE / "src/machine" / first;
  if (fs::is_directory(SOURCE / first)) return SOURCE / first;
  if (fs::exists(SOURCE / first)) return (SOURCE / first).parent_path();
  if (table.header == "path" && first.back() == '/') return SOURCE / "tests/machine";
  return {};
}

// Whether `word` names what is in the tree: from its top, in the room of
// that name (`keys/`), or, bare, anywhere under the row's folder `base`. The
// how-to's backend `name` is a placeholder.
bool in_the_tree(const std::string& word, const fs::path& base) {
  if (word.rfind("name", 0) == 0 || word.find("/name") != std::string::npos) return true;
  if (fs::exists(SOURCE / word) || fs::exists(SOURCE / "src/machine" / word)) return true;
  if (base.empty()) return false;
  if (fs::exists(base / word)) return true;
  return word.find('/') == std::string::npos && found_under(base, word);
}

TEST(DocsLists, EveryFileAndFolderHackingNamesIsThere) {
  // Anywhere in the text: names with a folder.
  for (const std::string& line : test::markdown_lines(HACKING)) {
    if (test::table_row(line)) continue;
    for (const std::string& span : test::code_spans(line)) {
      const std::string word = first_word(span);
      if (file_name(word) && word.find('/') != std::string::npos) {
        EXPECT_TRUE(in_the_tree(word, {})) << "HACKING.md names " << word << ", which is not in the tree";
      }
    }
  }
  // In the tables: bare names too, in their row's folder; in the table of
  // tests, each test (NAME_test), helper (tests/support/) and fuzz target
  // (fuzz/) named by its stem.
  for (const Table& table : tables_of(HACKING))
    for (const auto& row : table.rows) {
      const fs::path base = base_of(table, row);
      const std::string first = test::code_spans(row[0]).empty() ? "" : test::code_spans(row[0])[0];
      for (const std::string& cell : row)
        for (const std::string& span : test::code_spans(cell)) {
          const std::string word = first_word(span);
          if (file_name(word) && (word.find('/') != std::string::npos || !base.empty())) {
            EXPECT_TRUE(in_the_tree(word, base)) << "HACKING.md's row " << row[0] << " names " << word
                                                  << ", which is not in the tree";
          } else if (table.header == "path" && snake_stem(word) && !base.empty() &&
                     (word.ends_with("_test") || first == "tests/support/")) {
            EXPECT_TRUE(found_under(base, word, {".cpp", ".h", ".mjs"}))
                << "HACKING.md's row " << row[0] << " names " << word << ", which is not in "
                << fs::relative(base, SOURCE);
          } else if (table.header == "path" && snake_stem(word) && first == "fuzz/" && cell != row[0]) {
            EXPECT_TRUE(found_under(base, word + "_fuzz.cpp"))
                << "HACKING.md names the fuzz target " << word << ", which fuzz/ has not";
          }
        }
    }
}

// Every name given in a table's row of the given first cell, whole spans and
// their first words.
std::set<std::string> names_in_row(const std::string& header, const std::string& first_cell) {
  std::set<std::string> names;
  for (const Table& table : tables_of(HACKING))
    if (table.header == header)
      for (const auto& row : table.rows)
        if (row[0] == first_cell)
          for (const std::string& cell : row)
            for (const std::string& span : test::code_spans(cell)) names.insert(first_word(span));
  return names;
}

TEST(DocsLists, EveryScriptIsInTheLayoutsRowOfScripts) {
  const std::set<std::string> named = names_in_row("path", "`scripts/`");
  ASSERT_FALSE(named.empty()) << "HACKING.md has no row for scripts/";
  for (const auto& entry : fs::directory_iterator(SOURCE / "scripts")) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(named.count(name) || named.count("scripts/" + name))
        << "scripts/" << name << " is not in HACKING.md's row of scripts/";
  }
}

TEST(DocsLists, EveryTestFileIsInTheTableOfTests) {
  std::set<std::string> named;
  for (const Table& table : tables_of(HACKING))
    if (table.header == "path")
      for (const auto& row : table.rows)
        for (const std::string& cell : row)
          for (const std::string& span : test::code_spans(cell)) named.insert(first_word(span));
  for (const char* folder : {"tests/core", "tests/machine", "tests/layout", "tests/web"})
    for (const auto& entry : fs::directory_iterator(SOURCE / folder)) {
      const std::string stem = entry.path().stem().string(), name = entry.path().filename().string();
      if (!stem.ends_with("_test")) continue;
      EXPECT_TRUE(named.count(stem) || named.count(name)) << folder << "/" << name << " is not in HACKING.md's tests";
    }
}

// The targets of each room in this build, as CMake wrote them.
std::map<std::string, std::set<std::string>> room_targets() {
  std::map<std::string, std::set<std::string>> targets;
  std::ifstream in(VELMIC_ROOM_TARGETS);
  for (std::string line; std::getline(in, line);) {
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::istringstream words(line.substr(colon + 1));
    auto& of_room = targets[line.substr(0, colon)];
    for (std::string t; words >> t;) of_room.insert(t);
  }
  return targets;
}

std::string text_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A table of rooms: each row's room, and the targets it names (those of its
// second cell).
std::map<std::string, std::vector<std::string>> room_rows(const std::string& path, const std::string& header) {
  std::map<std::string, std::vector<std::string>> rows;
  for (const Table& table : tables_of(path)) {
    if (table.header != header) continue;
    for (const auto& row : table.rows) {
      const std::vector<std::string> first = test::code_spans(row[0]);
      if (first.empty() || row.size() < 2) continue;
      const std::string room = first[0].substr(0, first[0].size() - 1);
      rows[room] = test::code_spans(row[1]);
    }
  }
  return rows;
}

// Each room in each table, with its targets: those of this build, and those
// only another build has (the page's module, Emscripten's) named in the
// room's CMakeLists.txt.
void expect_targets_of_rooms(const std::string& path, const std::string& header) {
  SCOPED_TRACE(path);
  const auto targets = room_targets();
  ASSERT_FALSE(targets.empty()) << VELMIC_ROOM_TARGETS;
  const auto rows = room_rows(path, header);
  for (const auto& [room, built] : targets) {
    ASSERT_TRUE(rows.count(room)) << "no row for " << room << "/";
    const std::vector<std::string>& named = rows.at(room);
    for (const std::string& t : built)
      EXPECT_EQ(std::count(named.begin(), named.end(), t), 1) << room << "/'s row does not name its target " << t;
    const std::string cmake = text_of(SOURCE / "src/machine" / room / "CMakeLists.txt");
    for (const std::string& t : named)
      EXPECT_TRUE(built.count(t) || std::regex_search(cmake, std::regex("[(\\s]" + t + "[\\s)]")))
          << room << "/'s row names " << t << ", which is no target of the room";
  }
  EXPECT_EQ(rows.size(), targets.size()) << "a row for a room src/machine/ has not";
}

TEST(DocsLists, TheTablesOfRoomsNameTheirTargets) {
  const std::string readme = (SOURCE / "src/machine/README.md").string();
  expect_targets_of_rooms(readme, "room");
  expect_targets_of_rooms(HACKING, "room (`src/machine/`)");
  // And the same ones, those of other builds among them.
  const auto in_readme = room_rows(readme, "room");
  for (const auto& [room, named] : room_rows(HACKING, "room (`src/machine/`)")) {
    const auto there = in_readme.find(room);
    if (there == in_readme.end()) continue;  // told above
    std::string hacking_list, readme_list;
    for (const std::string& t : named) hacking_list += t + " ";
    for (const std::string& t : there->second) readme_list += t + " ";
    EXPECT_EQ(hacking_list, readme_list) << room << "/'s targets in HACKING.md and in src/machine/README.md";
  }
}

// Each source of a room, by its stem (fit for fit.cpp and fit.h), in the
// room's row of HACKING.md or in the page of docs/ the row points to.
TEST(DocsLists, EachRoomsRowNamesItsSources) {
  for (const Table& table : tables_of(HACKING)) {
    if (table.header != "room (`src/machine/`)") continue;
    for (const auto& row : table.rows) {
      const std::string room = test::code_spans(row[0])[0];
      std::set<std::string> named;
      for (const std::string& cell : row) {
        for (const std::string& span : test::code_spans(cell)) named.insert(fs::path(first_word(span)).stem().string());
        for (const std::string& link : test::link_targets(cell))
          for (const std::string& line : test::markdown_lines((SOURCE / link).string()))
            for (const std::string& span : test::code_spans(line))
              named.insert(fs::path(first_word(span)).stem().string());
      }
      for (const auto& entry : fs::directory_iterator(SOURCE / "src/machine" / room)) {
        const std::string ext = entry.path().extension().string();
        if (ext != ".cpp" && ext != ".h") continue;
        EXPECT_TRUE(named.count(entry.path().stem().string()))
            << "src/machine/" << room << entry.path().filename().string() << " is not in HACKING.md's row of "
            << room << " (nor in the page it points to)";
      }
    }
  }
}

}  // namespace
}  // namespace velmic
