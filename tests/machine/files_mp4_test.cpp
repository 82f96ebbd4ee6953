// --record NAME.mp4: the video's frame count, rate, duration and size as
// ffprobe reads them, and a frame as ffmpeg decodes it against the frame
// shown; or, in a build without the video libraries, the one-line refusal.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "dumps.h"
#include "image_files.h"
#include "machine/files/recording.h"
#include "run_process.h"
#include "velmic.h"
#include "written_files.h"

namespace velmic {
namespace {

using namespace test;

const std::string KEYS = "3:4B,6:48,9:4E,12:4D,15:50,18:4A,21:4B";

// ffprobe's KEY=VALUE lines of the video stream.
std::map<std::string, std::string> probe(const std::string& path) {
  const auto r = run_process("/usr/bin/ffprobe", {"-v", "error", "-count_frames", "-select_streams", "v:0",
                                                   "-show_entries",
                                                   "stream=codec_name,width,height,r_frame_rate,time_base,"
                                                   "nb_read_frames,duration,pix_fmt,color_space,color_range",
                                                   "-of", "default=nw=1", path});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::map<std::string, std::string> fields;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);)
    if (const size_t eq = line.find('='); eq != std::string::npos) fields[line.substr(0, eq)] = line.substr(eq + 1);
  return fields;
}

// Peak signal to noise of `decoded` against `shown`, both red, green, blue.
double psnr(const Pixels& decoded, const Pixels& shown) {
  double squares = 0;
  for (size_t i = 0; i < shown.size(); ++i) squares += std::pow(double(decoded[i]) - double(shown[i]), 2);
  return squares == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * double(shown.size()) / squares);
}

TEST(Mp4, RunHasEveryFrameAtTheOriginalRate) {
  if (!mp4_recording_built()) GTEST_SKIP() << "built without libavcodec, libavformat and libswscale";
  struct Case {
    const char* path;
    Variant variant;
    uint32_t scale;  // 0: the default, 960 x 720
    int frames;
    double least_db;  // at 320 x 240 the video's colour, a value for 2 x 2 pixels, blurs each screen pixel's
  };
  const Case cases[] = {{VELMIC_A_PATH, Variant::A, 0, 360, 40}, {VELMIC_B_PATH, Variant::B, 1, 41, 35}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    const std::string dump = fresh_path("run.raw"), mp4 = fresh_path("run.mp4");
    std::vector<std::string> args{"--headless", "--frames", std::to_string(c.frames), "--keys", KEYS,
                                  "--dump",     dump,       "--record",               mp4};
    if (c.scale != 0) args.insert(args.end(), {"--capture-4-3", std::to_string(c.scale)});
    const auto r = run_process(c.path, args);
    ASSERT_EQ(r.exit_code, 1) << r.err;
    EXPECT_EQ(r.err, "");
    const Size size = c.scale == 0 ? Size{960, 720} : Size{320 * static_cast<int>(c.scale), 240 * static_cast<int>(c.scale)};
    auto fields = probe(mp4);
    EXPECT_EQ(fields["codec_name"], "h264");
    EXPECT_EQ(fields["pix_fmt"], "yuv420p");
    // The matrix and range swscale converted with, said in the stream: a
    // browser reads an untagged 720-line video as BT.709.
    EXPECT_EQ(fields["color_space"], "smpte170m");
    EXPECT_EQ(fields["color_range"], "tv");
    EXPECT_EQ(fields["width"], std::to_string(size.width));
    EXPECT_EQ(fields["height"], std::to_string(size.height));
    EXPECT_EQ(fields["r_frame_rate"], "35043/500");
    EXPECT_EQ(fields["time_base"], "1/35043");
    EXPECT_EQ(fields["nb_read_frames"], std::to_string(c.frames));
    EXPECT_NEAR(std::stod(fields["duration"]), c.frames / 70.086, 0.001);
    // Lossy, but each decoded frame near the frame shown: a wrong palette,
    // scale or place is far off.
    std::string error;
    const auto frames_count = static_cast<size_t>(c.frames);
    const std::vector<size_t> picked{0, frames_count / 2, frames_count - 1};
    const std::vector<Pixels> decoded = decode_with_ffmpeg(mp4, size, error, picked);
    ASSERT_EQ(decoded.size(), picked.size()) << error;
    const std::vector<Pixels> frames = frames_of(read_file(dump));
    const Rgb8 palette = scaled(palette_of(c.variant));
    for (size_t k = 0; k < picked.size(); ++k)
      EXPECT_GT(psnr(decoded[k], colours_of(at_size(frames[picked[k]], size), palette)), c.least_db)
          << "frame " << picked[k] + 1;
  }
}

TEST(Mp4, RecordingWithoutFramesOrLibrariesIsOneLine) {
  if (!mp4_recording_built()) {
    const std::string mp4 = fresh_path("refused.mp4");
    const auto r = run_process(VELMIC_A_PATH, {"--headless", "--frames", "2", "--record", mp4});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, "") << "nothing ran";
    EXPECT_NE(r.err.find("cannot write MP4"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_FALSE(std::filesystem::exists(mp4));
    return;
  }
  const std::string mp4 = fresh_path("empty.mp4");
  std::string error;
  auto sink = open_recording(mp4, error);
  ASSERT_TRUE(sink) << error;
  EXPECT_FALSE(sink->finish(error));
  EXPECT_EQ(error, mp4 + ": no frame was shown");
  EXPECT_FALSE(std::filesystem::exists(mp4));
  EXPECT_FALSE(leftover_temporaries(mp4));
}

}  // namespace
}  // namespace velmic
