#include "machine/files/capture.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>

#include "machine/common/fit.h"
#include "machine/host/path.h"

namespace velmic {

CaptureSize CaptureSize::at_4_3(uint32_t scale) {
  if (scale == 0) return {};
  return {static_cast<int>(scale) * 320, static_cast<int>(scale) * 240};
}

void capture_pixels(Frame screen, CaptureSize size, std::vector<uint8_t>& out) {
  out.resize(size.pixels());
  capture_rows(screen, size, {0, 0, size.width, size.height}, out);
}

void capture_rows(Frame screen, CaptureSize size, ScreenRect rows, std::vector<uint8_t>& out) {
  if (rows.empty()) return;
  const size_t width = static_cast<size_t>(size.width);
  uint8_t* row_out = out.data() + static_cast<size_t>(rows.y0) * width;  // the output row being filled
  if (size.screen()) {
    std::copy_n(screen.data() + static_cast<size_t>(rows.y0) * SCREEN_W, static_cast<size_t>(rows.height()) * width,
                row_out);
    return;
  }
  std::vector<int> column(width);  // per output column, its screen column
  for (int x = 0; x < size.width; ++x) column[static_cast<size_t>(x)] = source_of(x, size.width, SCREEN_W);
  for (int y = rows.y0; y < rows.y1; ++y, row_out += width) {
    const uint8_t* row_in = screen.data() + source_of(y, size.height, SCREEN_H) * SCREEN_W;
    for (size_t x = 0; x < width; ++x) row_out[x] = row_in[column[x]];
  }
}

ScreenRect captured_area(ScreenRect screen_area, CaptureSize size) {
  if (screen_area.empty()) return {};
  return {first_showing(screen_area.x0, size.width, SCREEN_W), first_showing(screen_area.y0, size.height, SCREEN_H),
          first_showing(screen_area.x1, size.width, SCREEN_W), first_showing(screen_area.y1, size.height, SCREEN_H)};
}

namespace {

// The part of the name's last component after its last dot, "" for none
// (".name" and "name." have none).
std::string extension_of(const std::string& path) {
  const std::string_view name = file_name_of(path);
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return "";
  return std::string(name.substr(dot + 1));
}

bool same_letters(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

std::string check_capture_name(const std::string& path, std::string_view what, std::string_view format,
                               std::string_view extension) {
  const std::string given = extension_of(path);
  if (given.empty() || same_letters(given, extension)) return "";
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return "";
  return path + ": " + std::string(what) + " is written as " + std::string(format) + ", not ." + given +
         ": name it ." + std::string(extension) + " (or with no extension)";
}

RecordingFormat recording_format(const std::string& path, std::string& error) {
  error.clear();
  const std::string given = extension_of(path);
  if (same_letters(given, "png") || same_letters(given, "apng")) return RecordingFormat::Apng;
  if (same_letters(given, "mp4")) return RecordingFormat::Mp4;
  if (given.empty() || same_letters(given, "gif")) return RecordingFormat::Gif;
  error = check_capture_name(path, "a recording", "GIF, animated PNG or MP4", "gif, .png, .apng or .mp4");
  return RecordingFormat::Gif;
}

std::string capture_file_name(const std::string& folder, std::string_view program, std::string_view stamp,
                              std::string_view extension,
                              const std::function<bool(const std::string&)>& exists) {
  const bool separated = folder.empty() || folder.back() == '/' || folder.back() == '\\';
  const std::string base = folder + (separated ? "" : "/") + std::string(program) + "-" + std::string(stamp);
  std::string name = base + "." + std::string(extension);
  for (int n = 2; exists(name); ++n) name = base + "-" + std::to_string(n) + "." + std::string(extension);
  return name;
}

}  // namespace velmic
