// The page places the picture with a 4:3 fit of its own, in JavaScript
// (pictureRect in web/page.js); it must be the native one (fit_4_3), which
// the window and the terminal use. The function is taken from the page as
// it stands and run by node over every size up to 400 x 300 and over
// screens of today and far beyond.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "machine/common/fit.h"
#include "run_process.h"
#include "virtual_display.h"

namespace velmic {
namespace {

// The text of `function name(...) {...}` in `source`, "" if it has none.
std::string function_named(const std::string& source, const std::string& name) {
  const size_t start = source.find("function " + name + "(");
  if (start == std::string::npos) return "";
  int depth = 0;  // braces open
  for (size_t at = source.find('{', start); at < source.size(); ++at) {
    if (source[at] == '{') ++depth;
    if (source[at] == '}' && --depth == 0) return source.substr(start, at + 1 - start);
  }
  return "";
}

TEST(PagePicture, PictureRectIsTheNativeFit) {
  const std::string node = test::find_in_path("node");
  if (node.empty()) GTEST_SKIP() << "node is not installed";
  const std::string function = function_named(test::read_file(VELMIC_PAGE_JS), "pictureRect");
  ASSERT_NE(function, "") << "no function pictureRect in " << VELMIC_PAGE_JS;

  std::vector<std::pair<int, int>> sizes;  // width, height
  for (int w = 0; w <= 400; ++w)
    for (int h = 0; h <= 300; ++h) sizes.emplace_back(w, h);
  for (const auto& size : std::vector<std::pair<int, int>>{{1366, 768}, {1920, 1080}, {2560, 1440}, {3840, 2160},
                                                          {7680, 4320}, {1080, 1920}, {2240, 1680}, {1333, 1000},
                                                          {65535, 65535}, {1 << 20, 3}, {3, 1 << 20},
                                                          {1000001, 750001}, {999999, 1000000}})
    sizes.push_back(size);

  std::ostringstream script;
  script << function << "\nconst sizes = [";
  for (const auto& [w, h] : sizes) script << "[" << w << "," << h << "],";
  script << "];\nconst lines = sizes.map(([w, h]) => { const r = pictureRect(w, h); "
            "return `${r.x} ${r.y} ${r.w} ${r.h}`; });\n"
            "process.stdout.write(lines.join('\\n') + '\\n');\n";
  const std::string path = test::fresh_path("picture_rect.js");
  std::ofstream(path) << script.str();
  const auto r = test::run_process(node, {path});
  ASSERT_EQ(r.exit_code, 0) << r.err;

  std::istringstream lines(r.out);
  size_t compared = 0;
  for (const auto& [w, h] : sizes) {
    std::string line;
    ASSERT_TRUE(std::getline(lines, line)) << "node gave " << compared << " rectangles of " << sizes.size();
    const FitRect f = fit_4_3(w, h);
    const std::string native =
        std::to_string(f.x) + " " + std::to_string(f.y) + " " + std::to_string(f.w) + " " + std::to_string(f.h);
    ASSERT_EQ(line, native) << w << " x " << h << ": the page's fit, then the native one";
    ++compared;
  }
  std::string more;
  EXPECT_FALSE(std::getline(lines, more)) << "node gave more rectangles than sizes: " << more;
}

}  // namespace
}  // namespace velmic
