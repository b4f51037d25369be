// corvale-bench's main: Google Benchmark's table, then each figure divided by its yardstick,
// both from this one run, so that nobody has to divide by hand. With
// --benchmark_repetitions=N the ratios are of the medians; without, of the single runs.
// The program prints figures and judges nothing: a ratio above its target is printed
// like any other.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace corvale {
namespace {

// Hands every report on to the reporter the flags chose (the console's table, JSON or
// CSV) and keeps each benchmark's real time per iteration, in seconds, by its name
// without the /manual_time, /iterations: and /repeats: parts.
class RecordingReporter final : public benchmark::BenchmarkReporter {
 public:
  explicit RecordingReporter(benchmark::BenchmarkReporter& shown) : shown_(shown) {}

  bool ReportContext(const Context& context) override { return shown_.ReportContext(context); }

  void ReportRuns(const std::vector<Run>& runs) override {
    shown_.ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type == Run::RT_Aggregate && !median) continue;
      const double seconds =
          run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      const std::string name = ShortName(run);
      // A median, once there is one, stands for all the repetitions.
      if (median) {
        medians_[name] = seconds;
      } else if (!medians_.contains(name)) {
        singles_[name] = seconds;
      }
    }
  }

  void Finalize() override { shown_.Finalize(); }

  std::optional<double> Seconds(const std::string& name) const {
    if (const auto found = medians_.find(name); found != medians_.end()) return found->second;
    if (const auto found = singles_.find(name); found != singles_.end()) return found->second;
    return std::nullopt;
  }
  bool AnyMedian() const { return !medians_.empty(); }

 private:
  static std::string ShortName(const Run& run) {
    benchmark::BenchmarkName name = run.run_name;
    name.time_type.clear();
    name.iterations.clear();
    name.repetitions.clear();
    name.min_time.clear();
    name.min_warmup_time.clear();
    return name.str();
  }

  benchmark::BenchmarkReporter& shown_;
  std::map<std::string, double> medians_;
  std::map<std::string, double> singles_;
};

// A yardstick: a sum of benchmarks, each taken `share` times.
struct Term {
  const char* name;
  double share;
};

struct Ratio {
  const char* what;
  const char* figure;
  std::vector<Term> yardstick;
  const char* yardstickWords;
  double target;  // 0: none
};

// The figures a user waits for against the least their work could cost. The first two
// are the edits' targets; the rest show how close each loop comes to the plain memory
// operation it does.
const std::vector<Ratio>& Ratios() {
  static const std::vector<Ratio> ratios = {
      {"remove the 20,000-record database",
       "BM_RemoveLargeDatabase",
       {{"BM_ReadSweep/2097152", 0.5}, {"BM_RemovalMoveAndFill", 1}},
       "read its megabyte once (half of BM_ReadSweep/2097152) + BM_RemovalMoveAndFill",
       1.5},
      {"import the 1 MB database",
       "BM_ImportLargeDatabase",
       {{"BM_Memcpy/2097152", 1}},
       "two copies of its bytes (BM_Memcpy/2097152)",
       2},
      {"find the database's chunks",
       "BM_GatherLargeDatabase",
       {{"BM_ReadSweep/2097152", 0.5}},
       "read its megabyte once (half of BM_ReadSweep/2097152)",
       0},
      {"read the 1 MB file",
       "BM_ReadLargeDatabaseFile",
       {{"BM_Memcpy/2097152", 0.5}},
       "one copy of its bytes (half of BM_Memcpy/2097152)",
       0},
      {"import the staged file",
       "BM_ImportStagedLargeDatabase",
       {{"BM_Memcpy/2097152", 0.5}},
       "one copy of its bytes (half of BM_Memcpy/2097152)",
       0},
      {"removal's move and fill",
       "BM_RemovalMoveAndFill",
       {{"BM_Memmove", 1}},
       "BM_Memmove of as many bytes as the database takes",
       0},
      {"checksum, 2 MB",
       "BM_RomChecksum/2097152",
       {{"BM_ReadSweep/2097152", 1}},
       "BM_ReadSweep/2097152",
       0},
      {"checksum, 8 MB",
       "BM_RomChecksum/8388608",
       {{"BM_ReadSweep/8388608", 1}},
       "BM_ReadSweep/8388608",
       0},
      {"byte-wise checksum, 2 MB",
       "BM_ChecksumBytewise/2097152",
       {{"BM_RomChecksum/2097152", 1}},
       "the shipped checksum, BM_RomChecksum/2097152",
       0},
      {"move up, 2 MB",
       "BM_MoveBlock/up/2097152",
       {{"BM_Memcpy/2097152", 1}},
       "BM_Memcpy/2097152",
       0},
      {"move down, 2 MB",
       "BM_MoveBlock/down/2097152",
       {{"BM_Memcpy/2097152", 1}},
       "BM_Memcpy/2097152",
       0},
      {"move up, 8 MB",
       "BM_MoveBlock/up/8388608",
       {{"BM_Memcpy/8388608", 1}},
       "BM_Memcpy/8388608",
       0},
      {"move down, 8 MB",
       "BM_MoveBlock/down/8388608",
       {{"BM_Memcpy/8388608", 1}},
       "BM_Memcpy/8388608",
       0},
  };
  return ratios;
}

void PrintRatios(const RecordingReporter& recorded, std::FILE* out) {
  bool first = true;
  for (const Ratio& ratio : Ratios()) {
    const std::optional<double> figure = recorded.Seconds(ratio.figure);
    double yardstick = 0;
    bool complete = figure.has_value();
    for (const Term& term : ratio.yardstick) {
      const std::optional<double> seconds = recorded.Seconds(term.name);
      complete = complete && seconds.has_value();
      if (seconds) yardstick += term.share * *seconds;
    }
    if (!complete || yardstick <= 0) continue;  // not run: filtered out, or not built
    if (first) {
      std::fprintf(out, "\nRatios of this run's %s (figure / yardstick):\n",
                   recorded.AnyMedian() ? "medians" : "single runs");
      first = false;
    }
    const double value = *figure / yardstick;
    std::string target;
    if (ratio.target > 0) {
      char words[32];
      std::snprintf(words, sizeof words, "  (target %.1f)", ratio.target);
      target = words;
    }
    std::fprintf(out, "  %-34s %6.2f%s\n      %.1f us against %.1f us: %s\n", ratio.what, value,
                 target.c_str(), *figure * 1e6, yardstick * 1e6, ratio.yardstickWords);
  }
}

}  // namespace
}  // namespace corvale

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::BenchmarkReporter* const shown = benchmark::CreateDefaultDisplayReporter();
  corvale::RecordingReporter recorded(*shown);
  benchmark::RunSpecifiedBenchmarks(&recorded);
  // The table's format decides where the ratios go: after a console table, or beside
  // JSON or CSV, which stay whole on the standard output.
  const bool console = dynamic_cast<benchmark::ConsoleReporter*>(shown) != nullptr;
  std::fflush(stdout);  // the table may still sit in a buffer
  corvale::PrintRatios(recorded, console ? stdout : stderr);
  benchmark::Shutdown();
  return 0;
}
