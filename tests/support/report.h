// The program's report as it prints it: "\r\n" and "ddd.dd klatek/sek".
#pragma once

#include <regex>
#include <string>

namespace velmic::test {

inline const std::regex REPORT("\r\n[0-9]{3}\\.[0-9]{2} klatek/sek");  // all of its standard output
inline const std::regex REPORT_LINE("[0-9]{3}\\.[0-9]{2} klatek/sek");  // the line alone, as a terminal shows it

// The rate in a whole report, in frames a second.
inline double reported_rate(const std::string& out) { return std::stod(out.substr(2, 6)); }

}  // namespace velmic::test
