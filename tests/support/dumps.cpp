#include "dumps.h"

#include <cstdio>

#include "run_process.h"
#include "types.h"

namespace velmic::test {

std::vector<Pixels> frames_of(const std::string& dump) {
  // By pointers to bytes: copied whole, not byte by byte, even unoptimised.
  const auto* bytes = reinterpret_cast<const uint8_t*>(dump.data());
  std::vector<Pixels> frames;
  for (size_t at = 0; at + SCREEN_BYTES <= dump.size(); at += SCREEN_BYTES)
    frames.emplace_back(bytes + at, bytes + at + SCREEN_BYTES);
  return frames;
}

std::string key_list(const std::vector<KeyAt>& keys) {
  std::string list;
  for (const auto& [frame, scan] : keys) {
    char entry[32];
    std::snprintf(entry, sizeof entry, "%s%zu:%02X", list.empty() ? "" : ",", frame, scan);
    list += entry;
  }
  return list;
}

std::vector<Pixels> headless_frames(const std::string& program, size_t count, const std::vector<KeyAt>& keys) {
  const std::string dump = fresh_path("headless-frames.raw");
  std::vector<std::string> args{"--headless", "--frames", std::to_string(count), "--dump", dump};
  if (!keys.empty()) args.insert(args.end(), {"--keys", key_list(keys)});
  if (run_process(program, args).exit_code != 1) return {};
  return frames_of(read_file(dump));
}

}  // namespace velmic::test
