/*
 * Compresses each frame's rows as one complete zlib stream, setting the z_stream up on the first
 * call and resetting it on later ones.
 */
#include "machine/files/zlib_deflater.h"

namespace velmic {

ZlibDeflater::~ZlibDeflater() {
  if (ready_) deflateEnd(&zlib_);
}

bool ZlibDeflater::deflate(uint32_t, const std::vector<uint8_t>& rows, std::vector<uint8_t>& out,
                           std::string& error) {
  if (!ready_) {
    if (deflateInit(&zlib_, ApngEncoder::ZLIB_LEVEL) != Z_OK) {
      error = "zlib cannot start";
      return false;
    }
    ready_ = true;
  } else if (deflateReset(&zlib_) != Z_OK) {
    error = "zlib cannot start";
    return false;
  }
  // The bound is for this stream's settings, so it is asked after the init or reset; with that
  // much room a single Z_FINISH call can end the stream.
  out.resize(deflateBound(&zlib_, static_cast<uLong>(rows.size())));
  zlib_.next_in = const_cast<Bytef*>(rows.data());  // zlib only reads its input
  zlib_.avail_in = static_cast<uInt>(rows.size());
  zlib_.next_out = out.data();
  zlib_.avail_out = static_cast<uInt>(out.size());
  if (::deflate(&zlib_, Z_FINISH) != Z_STREAM_END) {
    error = "zlib cannot compress the frame";
    out.clear();
    return false;
  }
  out.resize(zlib_.total_out);
  return true;
}

}  // namespace velmic
