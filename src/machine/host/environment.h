// The environment's variables, read one way for every room.
#pragma once

#include <cstdlib>
#include <string>

namespace velmic {

// The value of `variable`, "" when it is not set or set to nothing (which
// names nothing either).
inline std::string environment_value(const char* variable) {
  const char* value = std::getenv(variable);
  return value ? value : "";
}

}  // namespace velmic
