/*
 * Picks tables, code spans and links out of Markdown with plain string searches, one line or text
 * at a time. Only the line reader keeps state between lines, to know whether it is inside a fence;
 * the other functions look at nothing but their argument.
 */
#include "markdown.h"

#include <fstream>

namespace velmic::test {

std::vector<std::string> markdown_lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  bool fenced = false;
  for (std::string line; std::getline(in, line);) {
    // Only a fence at the start of a line counts, with or without a language after it. The fence
    // lines themselves are dropped too.
    if (line.rfind("```", 0) == 0) {
      fenced = !fenced;
      continue;
    }
    if (!fenced) lines.push_back(line);
  }
  return lines;
}

bool table_row(std::string_view line) { return line.size() >= 2 && line.front() == '|' && line.back() == '|'; }

bool table_rule(std::string_view line) {
  return table_row(line) && line.find_first_not_of("|-: ") == std::string_view::npos;
}

std::vector<std::string> table_cells(std::string_view row) {
  std::vector<std::string> cells;
  std::string cell;
  bool in_code = false;
  // Leaves out the first and last characters, the outer bars. "| a | `x|y` |" gives "a" and
  // "`x|y`", backticks kept.
  for (size_t i = 1; i + 1 < row.size(); ++i) {
    const char c = row[i];
    if (c == '`') in_code = !in_code;
    if (c == '|' && !in_code) {
      cells.push_back(cell);
      cell.clear();
    } else {
      cell += c;
    }
  }
  // The last cell has no bar after it within the loop's range, so it is added here.
  cells.push_back(cell);
  for (std::string& c : cells) {
    const size_t first = c.find_first_not_of(' '), last = c.find_last_not_of(' ');
    c = first == std::string::npos ? "" : c.substr(first, last - first + 1);
  }
  return cells;
}

std::vector<std::string> code_spans(std::string_view text) {
  std::vector<std::string> spans;
  for (size_t open = text.find('`'); open != std::string_view::npos;) {
    const size_t close = text.find('`', open + 1);
    // A backtick without a partner ends the search; the spans before it are kept.
    if (close == std::string_view::npos) break;
    spans.emplace_back(text.substr(open + 1, close - open - 1));
    open = text.find('`', close + 1);
  }
  return spans;
}

std::vector<std::string> link_targets(std::string_view text) {
  std::vector<std::string> targets;
  for (size_t at = text.find("]("); at != std::string_view::npos; at = text.find("](", at + 2)) {
    const size_t close = text.find(')', at + 2);
    if (close == std::string_view::npos) break;
    targets.emplace_back(text.substr(at + 2, close - at - 2));
  }
  return targets;
}

}  // namespace velmic::test
