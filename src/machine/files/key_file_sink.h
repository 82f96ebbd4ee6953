// --save-keys: every key the key buffer took, with its frame, written to the
// file as the run goes and put in place when it is over (the format is
// machine/keys/scripted_keys.h's).
#pragma once

#include <memory>
#include <string>

#include "machine/common/sink.h"
#include "machine/host/output_file.h"
#include "machine/keys/scripted_keys.h"

namespace velmic {

class KeyFileSink final : public FrameSink {
 public:
  // Null, with `error` set, when the file cannot be written. `program`
  // names the program and variant in the header.
  static std::unique_ptr<KeyFileSink> open(const std::string& path, const std::string& program, std::string& error);

  void frame(const Picture& picture) override;
  void key(uint64_t frame, uint8_t scan) override;
  void ended_from_outside(uint64_t frame) override;
  bool finish(std::string& error) override;

 private:
  // A failed write closes the file; the error is reported by finish().
  void write(const std::string& text) { file_.write(text.data(), text.size()); }

  OutputFile file_;
  KeyFileText text_;
};

}  // namespace velmic
