// Fuzz target for the keys a stranger can hand the program: key files
// (--keys @FILE) and key lists (--keys LIST, the page's keys=). The first
// byte says how the file reader gets the text (all at once, or in pieces
// of that many bytes); the rest is the text, read both as a key file and as
// a key list.
//
// An accepted text gives keys that could have been typed, and prints back
// (as --save-keys writes them, with or without an end from outside) to a
// file that reads to the same keys. A refused one gives one printable line
// that names its first bad line (or entry): the text before that line is
// accepted, with the keys the reader had taken, and the text up to it is
// refused in the same words. The pieces change nothing; neither does a
// comment after a line, with or without a blank after its "#". A line
// longer than MAX_KEY_FILE_LINE is refused, none shorter for its length:
// filled with blanks to the limit a line reads the same, one more is too
// long. No text takes much more heap than its keys, at once or in all
// (which shows a reader that copies what it has read again and again), or
// more CPU time than a generous linear bound.
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "heap_count.h"
#include "machine/keys/scripted_keys.h"

namespace velmic::fuzz {
namespace {

struct Read {
  std::vector<ScriptedKey> keys;
  std::string error;
};

bool same_keys(const std::vector<ScriptedKey>& a, const std::vector<ScriptedKey>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].frame != b[i].frame || a[i].scan != b[i].scan) return false;
  return true;
}

Read read_file_text(std::string_view text) {
  Read r;
  r.error = parse_key_file(text, r.keys);
  return r;
}

Read read_in_pieces(std::string_view text, size_t piece) {
  Read r;
  KeyFileReader reader(r.keys);
  for (size_t at = 0; at < text.size() && r.error.empty(); at += piece) r.error = reader.feed(text.substr(at, piece));
  if (r.error.empty()) r.error = reader.finish();
  return r;
}

Read read_list(std::string_view text) {
  Read r;
  r.error = parse_key_list(std::string(text), r.keys);
  return r;
}

// What --save-keys writes for these keys: the key buffer took them in
// order, a frame shown before each new frame's keys; `ended_at`, the frame
// whose key check found the run ended from outside.
std::string saved_text(const std::vector<ScriptedKey>& keys, std::optional<uint64_t> ended_at) {
  KeyFileText text;
  std::string saved = KeyFileText::header("velmic-a");
  uint64_t frame = 0;  // the frame on the screen
  for (const ScriptedKey& k : keys) {
    if (k.frame != frame) saved += text.frame_shown();
    frame = k.frame;
    saved += text.key(k.frame, k.scan);
  }
  if (ended_at) {
    if (*ended_at != frame) saved += text.frame_shown();
    saved += text.ended_from_outside(*ended_at);
  }
  return saved + text.finish();
}

// The keys of a replay that ends from outside at `frame`: Esc ahead of the
// keys of that frame.
std::vector<ScriptedKey> with_end_from_outside(std::vector<ScriptedKey> keys, uint64_t frame) {
  size_t at = 0;
  while (at < keys.size() && keys[at].frame < frame) ++at;
  keys.insert(keys.begin() + static_cast<ptrdiff_t>(at), ScriptedKey{frame, 0x01});
  return keys;
}

std::string key_list_of(const std::vector<ScriptedKey>& keys) {
  std::string list;
  for (const ScriptedKey& k : keys) {
    char entry[40];
    std::snprintf(entry, sizeof entry, "%s%llu:%02x", list.empty() ? "" : ",", static_cast<unsigned long long>(k.frame),
                  k.scan);
    list += entry;
  }
  return list;
}

// "" when the keys are ones a run can type: frames from 1, in order.
std::string wrong_keys(const std::vector<ScriptedKey>& keys) {
  if (keys.empty()) return "accepted without a key";
  if (keys.size() > MAX_SCRIPTED_KEYS) return "more keys than the limit";
  for (size_t i = 0; i < keys.size(); ++i) {
    if (keys[i].frame == 0 || keys[i].frame > MAX_FRAMES) return "a key's frame is out of range";
    if (i > 0 && keys[i].frame < keys[i - 1].frame) return "the frames decrease";
  }
  return "";
}

// The number N of a message "WHAT N: ..." or "WHAT N is too long", 0 when
// it is not one; `rest` is what follows the number.
uint64_t numbered(const std::string& message, std::string_view what, std::string_view& rest) {
  if (message.rfind(what, 0) != 0) return 0;
  std::string_view s = std::string_view(message).substr(what.size());
  uint64_t n = 0;
  size_t digits = 0;
  while (digits < s.size() && digits < 19 && s[digits] >= '0' && s[digits] <= '9')
    n = n * 10 + static_cast<uint64_t>(s[digits++] - '0');
  if (digits == 0 || s[0] == '0') return 0;
  rest = s.substr(digits);
  return n;
}

// Where line `n` (from 1) of the text starts and ends (without its '\n'),
// or nothing when the text has fewer lines.
std::optional<std::pair<size_t, size_t>> line_span(std::string_view text, uint64_t n, char end_char = '\n') {
  size_t start = 0;
  for (uint64_t line = 1; line < n; ++line) {
    const size_t end = text.find(end_char, start);
    if (end == std::string_view::npos) return std::nullopt;
    start = end + 1;
  }
  size_t end = text.find(end_char, start);
  if (end == std::string_view::npos) end = text.size();
  return std::pair{start, end};
}

// CPU time of this thread, in nanoseconds: a busy machine's waits not in it.
int64_t cpu_ns() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

// Generous for a linear reader under the sanitizers (some tens of
// nanoseconds a byte), far short of a quadratic one on the longer texts.
constexpr int64_t ALLOWED_NS = 20'000'000, ALLOWED_NS_PER_BYTE = 2'000;
// A reader needs its keys (their vector at up to three times their size
// while it grows), one line and its messages; in all it allocates the
// vector's growth (twice its last size) and the line's once.
size_t heap_allowed(size_t keys) { return 3 * sizeof(ScriptedKey) * (keys + 1) + 3 * MAX_KEY_FILE_LINE + 4096; }
size_t heap_allocated_allowed(size_t keys) { return 4 * sizeof(ScriptedKey) * (keys + 1) + 4 * MAX_KEY_FILE_LINE + 4096; }

// Reads `text` measured: time and heap. A time over the bound is taken
// again, the least of five counting: the allocator's own housekeeping (or a
// page fault) can land in any one call.
template <typename Reader>
Read measured(std::string_view text, std::string_view what, std::string_view input, Reader reader) {
  const int64_t allowed = ALLOWED_NS + ALLOWED_NS_PER_BYTE * static_cast<int64_t>(text.size());
  int64_t least = INT64_MAX;
  Read r;
  for (int attempt = 0; attempt < 5 && least > allowed; ++attempt) {
    const int64_t start = cpu_ns();
    size_t peak = 0, total = 0;
    {
      HeapCount heap;
      r = reader(text);
      peak = heap.peak();
      total = heap.total();
    }
    least = std::min(least, cpu_ns() - start);
    if (peak > heap_allowed(r.keys.size()))
      broken(std::string(what) + ": " + std::to_string(peak) + " bytes of heap for " +
                 std::to_string(r.keys.size()) + " keys",
             input);
    if (total > heap_allocated_allowed(r.keys.size()))
      broken(std::string(what) + ": " + std::to_string(total) + " bytes allocated in all for " +
                 std::to_string(r.keys.size()) + " keys",
             input);
  }
  if (least > allowed)
    broken(std::string(what) + ": " + std::to_string(least / 1000) + " us for " + std::to_string(text.size()) +
               " bytes",
           input);
  return r;
}

void check_accepted_file(std::string_view text, const Read& r, uint8_t control, std::string_view input) {
  if (const std::string e = wrong_keys(r.keys); !e.empty()) broken("key file: " + e, input);
  for (uint64_t n = 1;; ++n) {
    const auto span = line_span(text, n);
    if (!span) break;
    if (span->second - span->first > MAX_KEY_FILE_LINE) broken("key file: a line over the limit was read", input);
    if (span->second == text.size()) break;
  }
  const Read saved = read_file_text(saved_text(r.keys, std::nullopt));
  if (!saved.error.empty() || !same_keys(saved.keys, r.keys))
    broken("key file: the saved keys read back as '" + saved.error + "' or other keys", input);
  // (No run gets past MAX_FRAMES.)
  const uint64_t end_frame = std::min(r.keys.back().frame + (control & 1), MAX_FRAMES);
  const Read ended = read_file_text(saved_text(r.keys, end_frame));
  if (!ended.error.empty() || !same_keys(ended.keys, with_end_from_outside(r.keys, end_frame)))
    broken("key file: a session ended from outside reads back as '" + ended.error + "' or other keys", input);
  // A comment behind one of its lines, "#" right after the entry.
  uint64_t lines = 1;
  for (const char c : text) lines += c == '\n';
  const uint64_t n = 1 + control % lines;
  const auto span = line_span(text, n);
  // One in eight texts: that line filled with blanks to the limit is read
  // the same, and one blank more is too long.
  if (control % 8 == 0) {
    for (const size_t length : {MAX_KEY_FILE_LINE, MAX_KEY_FILE_LINE + 1}) {
      std::string padded(text);
      padded.insert(span->second, length - (span->second - span->first), ' ');
      const Read p = read_file_text(padded);
      const bool fits = length <= MAX_KEY_FILE_LINE;
      if (fits ? !p.error.empty() || !same_keys(p.keys, r.keys)
               : p.error != "line " + std::to_string(n) + " is too long")
        broken("key file: line " + std::to_string(n) + " filled with blanks to " + std::to_string(length) +
                   " bytes reads as '" + p.error + "'",
               input);
    }
  }
  if (span->second - span->first + 5 <= MAX_KEY_FILE_LINE) {
    std::string commented(text);
    commented.insert(span->second, "#1:4B");
    const Read c = read_file_text(commented);
    if (!c.error.empty() || !same_keys(c.keys, r.keys))
      broken("key file: a comment behind line " + std::to_string(n) + " made it '" + c.error + "' or other keys",
             input);
  }
}

void check_refused_file(std::string_view text, const Read& r, std::string_view input) {
  if (!one_printable_line(r.error)) broken("key file: the message is not one printable line: " + r.error, input);
  if (r.error == "no keys in it") {
    if (!r.keys.empty()) broken("key file: no keys, but keys taken", input);
    const Read more = read_file_text(std::string(text) + "\n1:4B\n");
    if (!more.error.empty() || more.keys.size() != 1)
      broken("key file without keys: one more key makes it '" + more.error + "' or other keys", input);
    return;
  }
  std::string_view rest;
  const uint64_t n = numbered(r.error, "line ", rest);
  const bool too_long = rest == " is too long";
  if (n == 0 || (!too_long && rest.rfind(": ", 0) != 0)) broken("key file: the message names no line: " + r.error, input);
  const auto span = line_span(text, n);
  if (!span) broken("key file: the message names a line past the end: " + r.error, input);
  const size_t length = span->second - span->first;
  if (too_long != (length > MAX_KEY_FILE_LINE))
    broken("key file: line " + std::to_string(n) + " of " + std::to_string(length) + " bytes, and " + r.error, input);
  const Read before = read_file_text(text.substr(0, span->first));
  if ((!before.error.empty() && before.error != "no keys in it") || !same_keys(before.keys, r.keys))
    broken("key file: the lines before the one named read as '" + before.error + "' or other keys", input);
  if (too_long) return;
  const Read through = read_file_text(text.substr(0, std::min(text.size(), span->second + 1)));
  if (through.error != r.error) broken("key file: up to the line named it reads as '" + through.error + "'", input);
}

void check_list(std::string_view text, std::string_view input) {
  const Read r = measured(text, "key list", input, read_list);
  if (r.error.empty()) {
    if (const std::string e = wrong_keys(r.keys); !e.empty()) broken("key list: " + e, input);
    const Read saved = read_file_text(saved_text(r.keys, std::nullopt));
    if (!saved.error.empty() || !same_keys(saved.keys, r.keys))
      broken("key list: the saved keys read back as '" + saved.error + "' or other keys", input);
    const Read again = read_list(key_list_of(r.keys));
    if (!again.error.empty() || !same_keys(again.keys, r.keys))
      broken("key list: printed as a list it reads back as '" + again.error + "' or other keys", input);
    return;
  }
  if (!one_printable_line(r.error)) broken("key list: the message is not one printable line: " + r.error, input);
  if (r.error == "empty key list") {
    if (!text.empty()) broken("key list: not empty, but refused as empty", input);
    return;
  }
  std::string_view rest;
  const uint64_t n = numbered(r.error, "entry ", rest);
  if (n == 0 || rest.rfind(": ", 0) != 0) broken("key list: the message names no entry: " + r.error, input);
  const auto span = line_span(text, n, ',');
  if (!span) broken("key list: the message names an entry past the end: " + r.error, input);
  if (n > 1) {
    const Read before = read_list(text.substr(0, span->first - 1));
    if (!before.error.empty() || !same_keys(before.keys, r.keys))
      broken("key list: the entries before the one named read as '" + before.error + "' or other keys", input);
  }
  // (An empty first entry alone is the empty list, refused in its own words.)
  const Read through = read_list(text.substr(0, span->second));
  if (span->second > 0 && through.error != r.error) broken("key list: up to the entry named it reads as '" + through.error + "'", input);
}

}  // namespace
}  // namespace velmic::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace velmic::fuzz;
  if (size == 0) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const uint8_t control = data[0];
  const std::string_view text = input.substr(1);

  const Read whole = measured(text, "key file", input, read_file_text);
  if (control != 0) {
    const Read pieces = read_in_pieces(text, control);
    if (pieces.error != whole.error || !same_keys(pieces.keys, whole.keys))
      broken("key file: in pieces of " + std::to_string(control) + " it reads as '" + pieces.error + "', whole as '" +
                 whole.error + "'",
             input);
  }
  if (whole.error.empty()) check_accepted_file(text, whole, control, input);
  else check_refused_file(text, whole, input);
  check_list(text, input);
  return 0;
}
