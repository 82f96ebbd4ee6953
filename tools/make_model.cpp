// Writes the sphere's tables as C++ literal data:
//
//   make_model > src/model_data.inc
//
// and reports on stderr how close any value came to storing another decimal.
#include <cstdio>
#include <exception>

#include "model_rules.h"

namespace {

using namespace velmic;
using namespace velmic::model_rules;

// The six-decimal text of a stored value, as a float literal.
void print_value(const Stored& s) {
  const int64_t mag = s.micros < 0 ? -s.micros : s.micros;
  std::printf("%s%lld.%06lldf", s.micros < 0 ? "-" : "", static_cast<long long>(mag / 1000000),
              static_cast<long long>(mag % 1000000));
}

void print_rows(const char* name, const std::array<StoredRow, VERTICES>& rows) {
  std::printf("const std::array<PUNKT3D, VERTICES> %s{{\n", name);
  for (int i = 0; i < VERTICES; ++i) {
    std::printf("    {");
    for (int c = 0; c < 3; ++c) {
      if (c) std::printf(", ");
      print_value(rows[i][c]);
    }
    std::printf("},  // %d\n", i);
  }
  std::printf("}};\n\n");
}

void print_faces(const std::array<FACE, FACES>& lacz) {
  std::printf("const std::array<FACE, FACES> LACZ_MODEL{{\n");
  for (int i = 0; i < FACES; ++i) std::printf("    {%d, %d, %d},  // %d\n", lacz[i].a, lacz[i].b, lacz[i].c, i);
  std::printf("}};\n");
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

int main() try {
  const auto points = stored_vertices();
  std::array<PUNKT3D, VERTICES> obiekt{};
  for (int i = 0; i < VERTICES; ++i) obiekt[i] = values(points[i]);
  const auto normals = stored_normals(obiekt);

  std::printf(
      "// The sphere's tables, written by tools/make_model.cpp; do not edit by hand.\n"
      "// Regenerate: cmake --build BUILD --target make_model && BUILD/make_model > src/model_data.inc\n"
      "// tests/model_test.cpp checks that these tables equal the generator's output.\n\n");
  print_rows("OBIEKT", points);
  print_faces(faces());
  std::printf("\n");
  print_rows("WERSOR", normals);

  report_margin("OBIEKT", points);
  report_margin("WERSOR", rule_normals(obiekt));
  return 0;
} catch (const std::exception& e) {
  std::fprintf(stderr, "make_model: %s\n", e.what());
  return 1;
}
