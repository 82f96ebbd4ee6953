// The native programs' deflater of the animated PNG's frames: zlib at
// ApngEncoder::ZLIB_LEVEL, one stream reused for every frame.
#pragma once

#include <zlib.h>

#include "machine/files/apng_encoder.h"

namespace velmic {

class ZlibDeflater final : public Deflater {
 public:
  ZlibDeflater() = default;
  ~ZlibDeflater() override;
  ZlibDeflater(const ZlibDeflater&) = delete;
  ZlibDeflater& operator=(const ZlibDeflater&) = delete;

  bool deflate(uint32_t frame, const std::vector<uint8_t>& rows, std::vector<uint8_t>& out,
               std::string& error) override;

 private:
  z_stream zlib_{};
  bool ready_ = false;
};

}  // namespace velmic
