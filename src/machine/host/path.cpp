/*
 * Cuts a path after its last separator, returning a view that is valid only while the caller's
 * characters live.
 */
#include "machine/host/path.h"

#include "machine/host/file_system.h"

namespace velmic {

std::string_view file_name_of(std::string_view path) {
  const size_t separator = path.find_last_of(file_system::SEPARATORS);
  return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

}  // namespace velmic
