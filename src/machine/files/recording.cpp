#include "machine/files/recording.h"

#include "machine/files/apng_sink.h"
#include "machine/files/gif_sink.h"

namespace velmic {

std::unique_ptr<FrameSink> open_recording(const std::string& path, std::string& error, CaptureSize size) {
  const RecordingFormat format = recording_format(path, error);
  if (!error.empty()) return nullptr;
  switch (format) {
    case RecordingFormat::Apng: return ApngSink::open(path, error, size);
    case RecordingFormat::Mp4: error = path + ": MP4 is not written yet"; return nullptr;
    case RecordingFormat::Gif: break;
  }
  return GifSink::open(path, error, size);
}

}  // namespace velmic
