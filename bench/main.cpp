// Runs every benchmark in one process and prints one table of medians, each
// as a ratio to the memory floor and to the whole frame of variant A, then
// how the frame stands against its targets.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "fpu.h"
#include "pipeline.h"

namespace velmic::bench {
namespace {

constexpr const char* FLOOR = "BM_Floor/memset_memcpy";
constexpr const char* FRAME = "BM_Frame/A";

struct Row {
  std::string name;
  double seconds;  // median time of one iteration
  std::string extra;
  double bytes = 0;  // what an encoder made, where it says
};

// Keeps the median of each benchmark's repetitions (or its only run).
class TableReporter : public benchmark::BenchmarkReporter {
 public:
  bool ReportContext(const Context& context) override {
    std::fprintf(stderr, "%d CPUs at %.0f MHz, extended precision %s\n", context.cpu_info.num_cpus,
                 context.cpu_info.cycles_per_second / 1e6, fpu::SOFT ? "in software" : "on the x87");
    return true;
  }

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.error_occurred) {
        std::fprintf(stderr, "%s: %s\n", run.run_name.str().c_str(), run.error_message.c_str());
        continue;
      }
      if (!single && !median) continue;
      Row row{run.run_name.str(), run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit), ""};
      for (const auto& [key, counter] : run.counters) {
        char text[64];
        if (key == "px/s")
          std::snprintf(text, sizeof text, "  %.0f Mpx/s", counter.value / 1e6);
        else
          std::snprintf(text, sizeof text, "  %s %.4g", key.c_str(), counter.value);
        row.extra += text;
        if (key == "bytes") row.bytes = counter.value;
      }
      if (!run.report_label.empty()) row.extra += "  " + run.report_label;
      std::fprintf(stderr, "  %s\n", row.name.c_str());
      rows_.push_back(row);
    }
  }

  void Finalize() override {
    std::map<std::string, const Row*> by_name;
    for (const Row& row : rows_) by_name[row.name] = &row;
    const double floor = by_name.count(FLOOR) ? by_name[FLOOR]->seconds : 0;
    const double frame = by_name.count(FRAME) ? by_name[FRAME]->seconds : 0;
    std::printf("%-28s %12s %9s %9s\n", "benchmark (median)", "time", "x floor", "x frame");
    for (const Row& row : rows_) {
      std::printf("%-28s %9.3f us", row.name.c_str(), row.seconds * 1e6);
      print_ratio(row.seconds, floor);
      print_ratio(row.seconds, frame);
      std::printf("%s\n", row.extra.c_str());
    }
    print_targets(by_name, floor, frame);
  }

 private:
  static void print_ratio(double value, double base) {
    if (base > 0)
      std::printf(" %9.3f", value / base);
    else
      std::printf(" %9s", "-");
  }

  static void print_targets(std::map<std::string, const Row*>& by_name, double floor, double frame) {
    if (frame <= 0) return;
    std::printf("\ntargets\n");
    if (floor > 0) report("frame A / floor", frame / floor, "<= 6", frame / floor <= 6);
    for (const char* peer : {"BM_Peer/llvmpipe", "BM_Peer/sdl_software"}) {
      if (!by_name.count(peer)) continue;
      const double times = by_name[peer]->seconds / frame;
      report(std::string(peer + 8) + " / frame A", times, ">= 25", times >= 25);
    }
    for (const char* v : {"A", "B"}) {
      const std::string gif = std::string("BM_GifEncode/") + v, apng = std::string("BM_ApngEncode/") + v;
      // An iteration encodes one turn.
      if (by_name.count(gif)) report(std::string("record ") + v + " ms/frame", by_name[gif]->seconds / 360 * 1e3, 1);
      if (by_name.count(apng))
        report(std::string("record APNG ") + v + " ms/frame", by_name[apng]->seconds / 360 * 1e3, 1);
      if (by_name.count(gif) && by_name.count(apng) && by_name[gif]->bytes > 0) {
        const double share = by_name[apng]->bytes / by_name[gif]->bytes;
        report(std::string("APNG / GIF bytes ") + v, share, "<= 0.4", share <= 0.4);
      }
    }
    // The window's drawing on the CPU: an iteration presents one turn.
    if (by_name.count("BM_Present/nearest") && by_name.count("BM_Present/crt")) {
      const double times = by_name["BM_Present/crt"]->seconds / by_name["BM_Present/nearest"]->seconds;
      report("window crt / nearest", times, 1.5);
    }
    if (by_name.count("BM_Floor/palette_expand")) {
      const std::string& extra = by_name["BM_Floor/palette_expand"]->extra;
      const size_t at = extra.find("cyc/px ");
      if (at != std::string::npos) {
        const double cycles = std::stod(extra.substr(at + 7));
        report("palette_expand cycles/pixel", cycles, "<= 1.5", cycles <= 1.5);
      }
    }
  }

  static void report(const std::string& what, double value, double at_most) {
    char goal[32];
    std::snprintf(goal, sizeof goal, "<= %g", at_most);
    report(what, value, goal, value <= at_most);
  }
  static void report(const std::string& what, double value, const char* goal, bool met) {
    std::printf("  %-32s %9.3f  (goal %s)  %s\n", what.c_str(), value, goal, met ? "met" : "MISSED");
  }

  std::vector<Row> rows_;
};

}  // namespace
}  // namespace velmic::bench

int main(int argc, char** argv) {
  using namespace velmic;
  for (Variant v : {Variant::A, Variant::B}) {
    if (!bench::check_pipeline(v)) {
      std::fprintf(stderr, "the stages taken one by one no longer make the frames MAIN makes\n");
      return 1;
    }
  }
  // Defaults first, so that flags given on the command line win.
  std::vector<char*> args{argv[0]};
  std::string repetitions = "--benchmark_repetitions=9", min_time = "--benchmark_min_time=0.05";
  args.push_back(repetitions.data());
  args.push_back(min_time.data());
  for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  bench::TableReporter table;
  benchmark::RunSpecifiedBenchmarks(&table);
  benchmark::Shutdown();
  return 0;
}
