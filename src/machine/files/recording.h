// --record: the recording its name asks for (capture.h: recording_format).
#pragma once

#include <memory>
#include <string>

#include "machine/common/sink.h"
#include "machine/files/capture.h"

namespace velmic {

// This build writes MP4 (it found libavcodec, libavformat and libswscale).
bool mp4_recording_built();

// Null, with `error` set to one line, when the name is no recording's, this
// build cannot write its format, or the file cannot be written.
std::unique_ptr<FrameSink> open_recording(const std::string& path, std::string& error, CaptureSize size = {});

}  // namespace velmic
