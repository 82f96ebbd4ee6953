// Writes the sphere's tables as C++ literal data:
//
//   make_model src/model_data.inc
//
// The file is opened only once every value is made, so a failed check
// leaves the old one in place. Also reports on stderr how close any value
// came to storing another decimal.
#include <cstdio>
#include <exception>
#include <string>

#include "model_rules.h"

namespace {

using namespace velmic;
using namespace velmic::model_rules;

// The six-decimal text of a stored value, as a float literal.
void print_value(std::FILE* out, const Stored& s) {
  const int64_t mag = s.micros < 0 ? -s.micros : s.micros;
  std::fprintf(out, "%s%lld.%06lldf", s.micros < 0 ? "-" : "", static_cast<long long>(mag / 1000000),
              static_cast<long long>(mag % 1000000));
}

void print_rows(std::FILE* out, const char* name, const std::array<StoredRow, VERTICES>& rows) {
  std::fprintf(out, "const std::array<PUNKT3D, VERTICES> %s{{\n", name);
  for (int i = 0; i < VERTICES; ++i) {
    std::fprintf(out, "    {");
    for (int c = 0; c < 3; ++c) {
      if (c) std::fprintf(out, ", ");
      print_value(out, rows[i][c]);
    }
    std::fprintf(out, "},  // %d\n", i);
  }
  std::fprintf(out, "}};\n\n");
}

void print_faces(std::FILE* out, const std::array<FACE, FACES>& lacz) {
  std::fprintf(out, "const std::array<FACE, FACES> LACZ_MODEL{{\n");
  for (int i = 0; i < FACES; ++i) std::fprintf(out, "    {%d, %d, %d},  // %d\n", lacz[i].a, lacz[i].b, lacz[i].c, i);
  std::fprintf(out, "}};\n");
}

// The value of a table that came closest to storing another decimal.
void report_margin(const char* name, const std::array<StoredRow, VERTICES>& rows) {
  int row = 0, component = 0;
  for (int i = 0; i < VERTICES; ++i)
    for (int c = 0; c < 3; ++c)
      if (rows[i][c].margin < rows[row][component].margin) row = i, component = c;
  std::fprintf(stderr, "%s: closest to another decimal: row %d %c, %.3Lg away\n", name, row, "xyz"[component],
               rows[row][component].margin);
}

}  // namespace

int main(int argc, char** argv) try {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_model OUTPUT.inc\n");
    return 2;
  }
  const auto points = stored_vertices();
  std::array<PUNKT3D, VERTICES> obiekt{};
  for (int i = 0; i < VERTICES; ++i) obiekt[i] = values(points[i]);
  const auto normals = stored_normals(obiekt);

  std::FILE* out = std::fopen(argv[1], "w");
  if (!out) throw std::runtime_error(std::string("cannot write ") + argv[1]);
  std::fprintf(out,
      "// The sphere's tables, written by tools/make_model.cpp; do not edit by hand.\n"
      "// Regenerate: cmake --build BUILD --target make_model && BUILD/make_model src/model_data.inc\n"
      "// tests/model_test.cpp checks that these tables equal the generator's output.\n\n");
  print_rows(out, "OBIEKT", points);
  print_faces(out, faces());
  std::fprintf(out, "\n");
  print_rows(out, "WERSOR", normals);
  if (std::fclose(out) != 0) throw std::runtime_error(std::string("cannot write ") + argv[1]);

  report_margin("OBIEKT", points);
  report_margin("WERSOR", rule_normals(obiekt));
  return 0;
} catch (const std::exception& e) {
  std::fprintf(stderr, "make_model: %s\n", e.what());
  return 1;
}
