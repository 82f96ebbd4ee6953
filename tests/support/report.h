// The program's report as it prints it: "\r\n" and "ddd.dd klatek/sek".
#pragma once

#include <regex>
#include <string>

namespace velmic::test {

inline const std::regex REPORT("\r\n[0-9]{3}\\.[0-9]{2} klatek/sek");  // all of its standard output
inline const std::regex REPORT_LINE("[0-9]{3}\\.[0-9]{2} klatek/sek");  // the line alone, as a terminal shows it

// Bytes a terminal was sent or sends, printable in a failure message:
// control and non-ASCII bytes as \xNN.
inline std::string escaped(const std::string& bytes) {
  std::string s;
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F) s += static_cast<char>(c);
    else s += "\\x" + std::string(1, "0123456789abcdef"[c >> 4]) + "0123456789abcdef"[c & 15];
  }
  return s;
}

// The rate in a whole report, in frames a second.
inline double reported_rate(const std::string& out) { return std::stod(out.substr(2, 6)); }

}  // namespace velmic::test
