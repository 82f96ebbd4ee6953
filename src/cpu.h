// The ways the stages with a wide form can run, and which of them this
// processor offers. Every way is built into every binary; the program picks
// one at run time and keeps it in its modules.
#pragma once

namespace velmic {

enum class Path {
  Plain,  // one vertex, row and triangle at a time, in plain C++
  Wide,   // the vector kernels for the baseline instruction set
  Avx2,   // the same kernels compiled for AVX2 (x86-64 only)
  Avx512,  // and for AVX-512 (F, BW, VL, DQ) and BMI2 (x86-64 only)
};

// Whether this processor can run `path`.
bool runs_here(Path path);
// The widest path this processor runs.
Path best_path();
const char* name_of(Path path);

}  // namespace velmic
