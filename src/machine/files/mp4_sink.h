// --record NAME.mp4: every frame shown as H.264 in MP4, a copy to share
// where a GIF or a PNG is not taken (chat, video sites). Lossy: colours,
// not indices, and those as the video's 4:2:0 keeps them.
//
// At the monitor's 4:3, N x 320 x 240 with --capture-4-3 N, else 960 x 720,
// each pixel the screen pixel under its centre (the window's rule). One
// video frame a frame shown, each 500/35043 s (the time base the MP4 keeps:
// 1/35043 s, 500 ticks a frame), repeats included. Encoded by libavcodec
// (libx264 where it has it, constant quality 18) on a thread of its own;
// the file is held in memory (the muxer goes back to its start to finish
// it) and written whole at the end. Built where CMake finds libavcodec,
// libavformat and libswscale.
#pragma once

#include <memory>
#include <string>

#include "machine/common/sink.h"
#include "machine/files/capture.h"

namespace velmic {

// Null, with `error` set, when the file cannot be written or the encoder
// cannot start.
std::unique_ptr<FrameSink> open_mp4(const std::string& path, std::string& error, CaptureSize size);

}  // namespace velmic
