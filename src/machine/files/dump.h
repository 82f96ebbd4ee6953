// --dump: every frame shown, 64,000 palette indices each, concatenated.
#pragma once

#include <memory>
#include <string>

#include "machine/host/output_file.h"
#include "machine/common/sink.h"

namespace velmic {

class DumpSink final : public FrameSink {
 public:
  // Null, with `error` set, when the file cannot be written.
  static std::unique_ptr<DumpSink> open(const std::string& path, std::string& error);

  void frame(const Picture& picture) override;
  bool finish(std::string& error) override;

 private:
  OutputFile file_;
};

}  // namespace velmic
