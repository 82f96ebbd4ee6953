// The machine layer's rooms include only rooms below them, in the order of
// src/machine/README.md's table (from the bottom up), and the renderer
// (src/ outside src/machine/) includes none of them. Every folder of
// src/machine/ is a room of that table.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "markdown.h"

namespace velmic {
namespace {

namespace fs = std::filesystem;

const fs::path SOURCE = VELMIC_SOURCE_DIR;

struct SourceFile {
  std::string path;  // from the source folder, with "/"
  std::string text;
};

// The rooms of src/machine/README.md's table, from the bottom up.
std::vector<std::string> room_order(const std::string& readme) {
  std::vector<std::string> rooms;
  bool in_table = false;
  for (const std::string& line : test::markdown_lines(readme)) {
    if (!test::table_row(line)) {
      if (in_table) break;  // the first table is the map
      continue;
    }
    const std::vector<std::string> cells = test::table_cells(line);
    if (!in_table) {
      in_table = !cells.empty() && cells[0] == "room";
      continue;
    }
    if (test::table_rule(line)) continue;
    // "`headless/`, `terminal/`" would be rooms side by side: one a row here.
    for (const std::string& span : test::code_spans(cells[0]))
      if (!span.empty() && span.back() == '/') rooms.push_back(span.substr(0, span.size() - 1));
  }
  return rooms;
}

// What breaks the order: a room that includes a room above it, an include
// around the rule ("../"), a folder that is no room of the table, the
// renderer including the machine layer. One line each.
std::vector<std::string> layering_faults(const std::vector<std::string>& order, const std::vector<SourceFile>& files) {
  static const std::regex INCLUDE(R"(^\s*#\s*include\s*"([^"]+)\")");
  const auto rank = [&](const std::string& room) {
    return std::find(order.begin(), order.end(), room) - order.begin();
  };
  const auto room_of = [](const std::string& path) -> std::string {  // "" outside the machine layer
    if (path.rfind("src/machine/", 0) != 0) return "";
    const std::string rest = path.substr(12);
    const size_t slash = rest.find('/');
    return slash == std::string::npos ? "" : rest.substr(0, slash);
  };
  std::vector<std::string> faults;
  for (const SourceFile& file : files) {
    const std::string room = room_of(file.path);
    const bool machine = file.path.rfind("src/machine/", 0) == 0;
    if (machine && room.empty()) continue;  // the layer's own CMakeLists.txt, README.md
    if (machine && rank(room) == static_cast<long>(order.size())) {
      faults.push_back(file.path + ": " + room + "/ is no room of src/machine/README.md's table");
      continue;
    }
    std::istringstream lines(file.text);
    int number = 0;
    for (std::string line; std::getline(lines, line);) {
      ++number;
      std::smatch m;
      if (!std::regex_search(line, m, INCLUDE)) continue;
      const std::string included = m[1];
      const std::string where = file.path + ":" + std::to_string(number) + ": \"" + included + "\"";
      if (included.find("../") != std::string::npos) {
        faults.push_back(where + ": a path out of its folder");
        continue;
      }
      if (included.rfind("machine/", 0) != 0) continue;
      if (!machine) {
        faults.push_back(where + ": the renderer includes the machine layer");
        continue;
      }
      const std::string other = room_of("src/" + included);
      if (rank(other) > rank(room))
        faults.push_back(where + ": " + room + "/ includes " + other + "/, a room above it");
    }
  }
  return faults;
}

std::vector<SourceFile> sources_under(const fs::path& folder) {
  std::vector<SourceFile> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string ext = entry.path().extension().string();
    if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp" && ext != ".inc")) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    SourceFile file{fs::relative(entry.path(), SOURCE).generic_string(),
                    std::string(std::istreambuf_iterator<char>(in), {})};
    files.push_back(std::move(file));
  }
  return files;
}

TEST(Layering, TheReadmesTableGivesTheRoomsFromTheBottomUp) {
  const std::vector<std::string> order = room_order((SOURCE / "src/machine/README.md").string());
  ASSERT_GE(order.size(), 2u);
  EXPECT_EQ(order.front(), "keys");
  EXPECT_EQ(order.back(), "launch");
  // Every folder of the layer is in it, once.
  for (const auto& entry : fs::directory_iterator(SOURCE / "src/machine")) {
    if (!entry.is_directory()) continue;
    EXPECT_EQ(std::count(order.begin(), order.end(), entry.path().filename().string()), 1)
        << entry.path().filename() << " in src/machine/README.md's table";
  }
}

TEST(Layering, NoRoomIncludesARoomAboveItNorTheRendererTheMachine) {
  const std::vector<std::string> order = room_order((SOURCE / "src/machine/README.md").string());
  ASSERT_FALSE(order.empty());
  const std::vector<std::string> faults = layering_faults(order, sources_under(SOURCE / "src"));
  for (const std::string& fault : faults) ADD_FAILURE() << fault;
}

// The check itself, on made-up files: it sees what it is there to see.
TEST(Layering, TheCheckFindsEachKindOfFault) {
  const std::vector<std::string> order{"keys", "common", "launch"};
  const std::vector<SourceFile> files{
      {"src/machine/common/a.cpp", "#include \"machine/keys/k.h\"\n#include \"machine/common/b.h\"\n"},
      {"src/machine/launch/m.cpp", "#include <vector>\n#include \"machine/common/a.h\"\n#include \"platform.h\"\n"},
      {"src/machine/keys/k.h", "#pragma once\n  #  include \"machine/launch/m.h\"  // up\n"},
      {"src/machine/common/c.cpp", "#include \"../launch/m.h\"\n"},
      {"src/machine/attic/x.cpp", ""},
      {"src/velmic.cpp", "#include \"velmic.h\"\n#include \"machine/common/a.h\"\n"},
      {"src/machine/README.md", "#include \"machine/launch/m.h\"\n"},
  };
  const std::vector<std::string> expected{
      "src/machine/keys/k.h:2: \"machine/launch/m.h\": keys/ includes launch/, a room above it",
      "src/machine/common/c.cpp:1: \"../launch/m.h\": a path out of its folder",
      "src/machine/attic/x.cpp: attic/ is no room of src/machine/README.md's table",
      "src/velmic.cpp:2: \"machine/common/a.h\": the renderer includes the machine layer",
  };
  EXPECT_EQ(layering_faults(order, files), expected);
}

}  // namespace
}  // namespace velmic
