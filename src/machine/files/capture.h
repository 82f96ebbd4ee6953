// What --screenshot and --record share: the picture they hold and the names
// they take.
//
// A capture holds the screen as it is, 320 x 200 palette indices (each pixel
// square: the sphere looks 1.6 times as wide as tall), or, with
// --capture-4-3 N, the picture at the 4:3 of a VGA monitor, N times
// 320 x 240: each pixel is the screen pixel under its centre, as the window
// draws it, and still a palette index, so nothing is lost.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform.h"
#include "screen_rect.h"

namespace velmic {

struct CaptureSize {
  int width = SCREEN_W, height = SCREEN_H;

  // The screen's own size for 0, else N times 320 x 240.
  static CaptureSize at_4_3(uint32_t scale);
  size_t pixels() const { return static_cast<size_t>(width) * static_cast<size_t>(height); }
  bool screen() const { return width == SCREEN_W && height == SCREEN_H; }
};

// `screen` at `size`, row by row, into `out`.
void capture_pixels(Frame screen, CaptureSize size, std::vector<uint8_t>& out);
// Only the rows of `rows` (in the capture's pixels) into `out`, which holds
// a whole capture already.
void capture_rows(Frame screen, CaptureSize size, ScreenRect rows, std::vector<uint8_t>& out);

// The capture's pixels that show a part of the screen: in the capture's
// coordinates, for a rect of the screen's.
ScreenRect captured_area(ScreenRect screen_area, CaptureSize size);

// What --record writes, by the name's extension: .gif (or none), .png or
// .apng, .mp4.
enum class RecordingFormat { Gif, Apng, Mp4 };
// The format, or "" in `error` when the name has another extension (see
// check_capture_name).
RecordingFormat recording_format(const std::string& path, std::string& error);

// "" when `path` may take a capture written as `format` ("PNG"), whose
// files are named ".png": a name with that extension (in any case), one
// without an extension, or a file that is there and is not a regular one (a
// pipe, /dev/stdout). Else one line saying what to do.
std::string check_capture_name(const std::string& path, std::string_view what, std::string_view format,
                               std::string_view extension);

// The name of a capture the run names itself, in `folder` ("": the current
// one): "velmic-a-2027-01-03-075912.png" for `program` "velmic-a", `stamp`
// "2027-01-03-075912" and `extension` "png"; "...-075912-2.png", "-3", ...
// when `exists` says a file of that name is there.
std::string capture_file_name(const std::string& folder, std::string_view program, std::string_view stamp,
                              std::string_view extension,
                              const std::function<bool(const std::string&)>& exists);

}  // namespace velmic
