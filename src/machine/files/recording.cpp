/*
 * Chooses the sink for a recording from the format that recording_format() reads in the path, and
 * hands the path, error and size on to that sink's own open function.
 */
#include "machine/files/recording.h"

#include "machine/files/apng_sink.h"
#include "machine/files/gif_sink.h"
#ifdef VELMIC_HAVE_MP4
#include "machine/files/mp4_sink.h"
#endif

namespace velmic {

bool mp4_recording_built() {
#ifdef VELMIC_HAVE_MP4
  return true;
#else
  return false;
#endif
}

namespace {

// A video is at 4:3 always: 960 x 720 unless the size is given.
std::unique_ptr<FrameSink> open_video(const std::string& path, std::string& error, CaptureSize size) {
#ifdef VELMIC_HAVE_MP4
  return open_mp4(path, error, size.screen() ? CaptureSize::at_4_3(3) : size);
#else
  (void)size;
  error = path + ": this build cannot write MP4: it was built without libavcodec, libavformat and libswscale";
  return nullptr;
#endif
}

}  // namespace

std::unique_ptr<FrameSink> open_recording(const std::string& path, std::string& error, CaptureSize size) {
  const RecordingFormat format = recording_format(path, error);
  // A refused name shows in `error`, not in the format, so this test must come before the switch,
  // where every format opens a sink.
  if (!error.empty()) return nullptr;
  switch (format) {
    case RecordingFormat::Apng: return ApngSink::open(path, error, size);
    case RecordingFormat::Mp4: return open_video(path, error, size);
    case RecordingFormat::Gif: break;
  }
  // Gif leaves the switch by its break, so a format matching no case ends here too.
  return GifSink::open(path, error, size);
}

}  // namespace velmic
