// What the layout tests read of the docs: the lines of a Markdown file
// outside its fenced blocks, a table row's cells and the code spans of a
// text. Enough for this project's docs, not Markdown at large.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velmic::test {

// The file's lines, those inside ``` fences left out.
std::vector<std::string> markdown_lines(const std::string& path);
// Whether `line` is a row of a table ("| ... |").
bool table_row(std::string_view line);
// Whether it is the rule under a table's header ("|---|---|").
bool table_rule(std::string_view line);
// A row's cells, without the outer bars and the blanks around each; a bar
// inside a code span (`fuzz.sh TARGET|all`) is no border.
std::vector<std::string> table_cells(std::string_view row);
// The text of each `code span`, in order.
std::vector<std::string> code_spans(std::string_view text);
// The targets of the [links](...) in `text`.
std::vector<std::string> link_targets(std::string_view text);

}  // namespace velmic::test
