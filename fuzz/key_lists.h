// Keys written back as --keys takes them, "F:SC,F:SC...", for the targets
// that check a list read from an argument or an address.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "machine/keys/scripted_keys.h"

namespace velmic::fuzz {

inline std::string key_list_of(const std::vector<ScriptedKey>& keys) {
  std::string list;
  for (const ScriptedKey& k : keys) {
    char entry[40];
    std::snprintf(entry, sizeof entry, "%s%llu:%02X", list.empty() ? "" : ",", static_cast<unsigned long long>(k.frame),
                  k.scan);
    list += entry;
  }
  return list;
}

}  // namespace velmic::fuzz
