// orvane_bench: what each transfer path costs, measured side by side in one run.
// Prints a table; `tools/bench.sh` builds the release preset and adds callgrind's counts.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/Cases.h"
#include "bench/Memory.h"
#include "bench/UsbTimingTransport.h"

namespace {

using namespace orvane;
using namespace orvane::bench;

constexpr std::int64_t MiB = 1024 * 1024;

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void WriteImage(const std::filesystem::path& path, std::int64_t size) {
  std::vector<char> bytes(static_cast<std::size_t>(size));
  for (std::size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<char>(i * 131 + (i >> 11));
  std::ofstream(path, std::ios::binary).write(bytes.data(), size);
}

struct PathTimes {
  std::vector<double> floor, core, terminal;
};

void PrintCostTable(const PathTimes& dump, const PathTimes& write, std::int64_t bytes) {
  const double blocks = static_cast<double>(bytes / static_cast<std::int64_t>(BlockSize));
  auto row = [](const char* what, double d, double w, const char* unit) {
    std::printf("| %-52s | %12.3f | %12.3f | %-4s |\n", what, d, w, unit);
  };
  const double fd = Median(dump.floor), cd = Median(dump.core), td = Median(dump.terminal);
  const double fw = Median(write.floor), cw = Median(write.core), tw = Median(write.terminal);
  std::printf("\n### Command core against the emulator on the virtual clock (%lld MiB)\n\n",
              static_cast<long long>(bytes / MiB));
  std::printf("| %-52s | %12s | %12s | %-4s |\n", "", "ROM dump", "ROM write", "unit");
  std::printf("|%s|%s|%s|%s|\n", std::string(54, '-').c_str(), std::string(14, '-').c_str(),
              std::string(14, '-').c_str(), std::string(6, '-').c_str());
  row("floor: plain copy through the same transport", fd * 1e3, fw * 1e3, "ms");
  row("command core, null console", cd * 1e3, cw * 1e3, "ms");
  row("core / floor", cd / fd, cw / fw, "x");
  row("core's cost per block (core - floor)", (cd - fd) / blocks * 1e6, (cw - fw) / blocks * 1e6,
      "us");
  row("terminal console", td * 1e3, tw * 1e3, "ms");
  row("terminal's cost per block beside the core", (td - cd) / blocks * 1e6,
      (tw - cw) / blocks * 1e6, "us");
}

void RunCostTable(std::int64_t bytes, int repetitions, const std::string& image) {
  PathTimes dump, write;
  Rig rig;
  CoreDump(rig, Front::Null, bytes, "/dev/null");  // warm-up: caches, first-touch pages
  // Interleaved, so drift of the machine falls on every path alike.
  for (int r = 0; r < repetitions; ++r) {
    dump.floor.push_back(FloorDump(rig, bytes, "/dev/null"));
    dump.core.push_back(CoreDump(rig, Front::Null, bytes, "/dev/null"));
    dump.terminal.push_back(CoreDump(rig, Front::Terminal, bytes, "/dev/null"));
    write.floor.push_back(FloorWrite(rig, image));
    write.core.push_back(CoreWrite(rig, Front::Null, image));
    write.terminal.push_back(CoreWrite(rig, Front::Terminal, image));
  }
  PrintCostTable(dump, write, bytes);
}

// Dumps with reads kept submitted ahead, side by side, against the wire's 19 packets a frame.
void RunUsbQueueTable(std::int64_t bytes) {
  constexpr double WireKiBs = 19.0 * 64 * 1000 / 1024;
  std::printf("\n### Queued reads on the timing model (ROM dump of %lld KiB, wire %.1f KiB/s)\n\n",
              static_cast<long long>(bytes / 1024), WireKiBs);
  std::printf("| %-6s | %10s | %10s | %8s | %8s | %10s | %12s |\n", "--queue", "wall s", "KiB/s",
              "x N=1", "of wire", "model s", "model x N=1");
  std::printf("|%s|%s|%s|%s|%s|%s|%s|\n", std::string(9, '-').c_str(), std::string(12, '-').c_str(),
              std::string(12, '-').c_str(), std::string(10, '-').c_str(),
              std::string(10, '-').c_str(), std::string(12, '-').c_str(),
              std::string(14, '-').c_str());
  double single = 0;
  double single_model = 0;
  for (const int depth : {1, 2, 4, 8}) {
    Rig rig(true);
    const double wall = CoreDump(rig, Front::Null, bytes, "/dev/null", false, depth);
    const double model = std::chrono::duration<double>(rig.usb->modelled()).count();
    const double speed = static_cast<double>(bytes) / 1024 / wall;
    if (depth == 1) {
      single = speed;
      single_model = model;
    }
    std::printf("| %-7d | %10.3f | %10.1f | %8.3f | %8.3f | %10.3f | %12.3f |\n", depth, wall,
                speed, speed / single, speed / WireKiBs, model, single_model / model);
  }
}

void RunUsbModel(std::int64_t bytes, const std::string& image) {
  std::printf(
      "\n### Full-speed USB timing model (1 ms frames, 64-byte packets, <= 19 a frame)\n\n");
  std::printf("| %-28s | %12s | %12s | %8s |\n", "", "model sum s", "wall s", "ratio");
  std::printf("|%s|%s|%s|%s|\n", std::string(30, '-').c_str(), std::string(14, '-').c_str(),
              std::string(14, '-').c_str(), std::string(10, '-').c_str());
  auto row = [](const char* what, double model, double wall) {
    std::printf("| %-28s | %12.3f | %12.3f | %8.4f |\n", what, model, wall, wall / model);
  };
  using Seconds = std::chrono::duration<double>;
  {
    Rig rig(true);
    const double wall = CoreDump(rig, Front::Null, bytes, "/dev/null");
    row("ROM dump, command core", Seconds(rig.usb->modelled()).count(), wall);
  }
  {
    Rig rig(true);
    const double wall = CoreWrite(rig, Front::Null, image);
    row("ROM write, command core", Seconds(rig.usb->modelled()).count(), wall);
  }
  RunUsbQueueTable(bytes);
}

// What read --resume saves against a restart: a dump of `bytes` cut at `kept`.
void RunResumeSaving(std::int64_t bytes, std::int64_t kept, const std::filesystem::path& dir) {
  using Seconds = std::chrono::duration<double>;
  const std::string out = (dir / "resumed.bin").string();
  Rig restart(true);
  CoreDump(restart, Front::Null, bytes, out);
  const double restarted = Seconds(restart.usb->modelled()).count();
  Rig resume(true);
  CoreResumeDump(resume, bytes, kept, out);
  const double resumed = Seconds(resume.usb->modelled()).count();
  std::printf(
      "\n### read --resume against a restart, on the USB timing model (%lld MiB dump cut "
      "at %lld MiB)\n\n",
      static_cast<long long>(bytes / MiB), static_cast<long long>(kept / MiB));
  std::printf("| %-28s | %12s |\n|%s|%s|\n", "", "model sum s", std::string(30, '-').c_str(),
              std::string(14, '-').c_str());
  std::printf("| %-28s | %12.3f |\n", "restart: the whole dump", restarted);
  std::printf("| %-28s | %12.3f |\n", "resume: check + the rest", resumed);
  std::printf("| %-28s | %12.3f |\n", "saved", restarted - resumed);
}

// A clean voted read against a plain one: on the USB timing model (what the wire costs) and
// on the emulator alone (what the command costs), in one run.
void RunVote(std::int64_t bytes, int repetitions) {
  using Seconds = std::chrono::duration<double>;
  std::printf("\n### Voted read: a clean ROM dump with --vote against one without (%lld MiB)\n\n",
              static_cast<long long>(bytes / MiB));
  std::printf("| %-40s | %12s | %12s | %8s |\n", "", "plain", "--vote", "ratio");
  std::printf("|%s|%s|%s|%s|\n", std::string(42, '-').c_str(), std::string(14, '-').c_str(),
              std::string(14, '-').c_str(), std::string(10, '-').c_str());
  auto row = [](const char* what, double plain, double voted) {
    std::printf("| %-40s | %12.3f | %12.3f | %8.4f |\n", what, plain, voted, voted / plain);
  };
  double modelled[2] = {};
  double wall[2] = {};
  for (const bool voted : {false, true}) {
    Rig rig(true);
    wall[voted] = CoreDump(rig, Front::Null, bytes, "/dev/null", voted);
    modelled[voted] = Seconds(rig.usb->modelled()).count();
  }
  row("USB timing model, model sum s", modelled[0], modelled[1]);
  row("USB timing model, wall s", wall[0], wall[1]);
  std::vector<double> times[2];
  Rig rig;
  CoreDump(rig, Front::Null, bytes, "/dev/null", true);  // warm-up
  for (int r = 0; r < repetitions; ++r) {
    for (const bool voted : {false, true})
      times[voted].push_back(CoreDump(rig, Front::Null, bytes, "/dev/null", voted));
  }
  row("emulator on the virtual clock, ms", Median(times[0]) * 1e3, Median(times[1]) * 1e3);
}

void RunMemory(const std::string& self, const std::filesystem::path& dir,
               const std::string& image) {
  const auto big = dir / "100MiB.bin";
  {
    std::ofstream(big, std::ios::binary);  // sparse: its size, without the disk
    std::filesystem::resize_file(big, 100 * MiB);
  }
  const auto small_image = dir / "64KiB.bin";
  WriteImage(small_image, 64 * 1024);
  const std::string out = (dir / "dump.bin").string();
  const ChildCost dump_small = CostOfChild(self, "core-dump", std::to_string(64 * 1024), out);
  const ChildCost dump_large = CostOfChild(self, "core-dump", std::to_string(8 * MiB), out);
  const ChildCost write_small = CostOfChild(self, "core-write", small_image.string(), out);
  const ChildCost write_8 = CostOfChild(self, "core-write", image, out);
  const ChildCost write_big = CostOfChild(self, "core-write", big.string(), out);
  std::printf("\n### Memory: peak resident size and bytes read (a fresh process per case; the\n");
  std::printf("emulated cartridge's 8 MiB ROM is in every one)\n\n");
  std::printf("| %-44s | %10s | %12s |\n", "case", "peak KiB", "read KiB");
  std::printf("|%s|%s|%s|\n", std::string(46, '-').c_str(), std::string(12, '-').c_str(),
              std::string(14, '-').c_str());
  auto row = [](const std::string& what, const ChildCost& cost) {
    std::printf("| %-44s | %10ld | %12lld |\n", what.c_str(), cost.peak_kib,
                cost.read_bytes < 0 ? -1 : cost.read_bytes / 1024);
  };
  auto difference = [](const std::string& what, long kib) {
    std::printf("| %-44s | %10ld | %12s |\n", what.c_str(), kib, "");
  };
  row("dump 64 KiB to a file", dump_small);
  row("dump 8 MiB to a file", dump_large);
  difference("  8 MiB - 64 KiB (the dump streams: < 1024)",
             dump_large.peak_kib - dump_small.peak_kib);
  row("ROM write from a 64 KiB file", write_small);
  row("ROM write from an 8 MiB file", write_8);
  row("ROM write from a 100 MiB file (reads 8 MiB)", write_big);
  difference("  100 MiB - 64 KiB (the file's first 8 MiB)",
             write_big.peak_kib - write_small.peak_kib);
}

void RunGrowth(int repetitions) {
  std::printf("\n### Growth: ROM dump time by size (command core, null console)\n\n");
  std::printf("| %8s | %10s | %12s |\n", "MiB", "ms", "ms per MiB");
  std::printf("|%s|%s|%s|\n", std::string(10, '-').c_str(), std::string(12, '-').c_str(),
              std::string(14, '-').c_str());
  Rig rig;
  CoreDump(rig, Front::Null, 8 * MiB, "/dev/null");  // warm-up
  for (const std::int64_t mib : {1, 2, 4, 8}) {
    std::vector<double> times;
    for (int r = 0; r < repetitions; ++r)
      times.push_back(CoreDump(rig, Front::Null, mib * MiB, "/dev/null"));
    const double ms = Median(times) * 1e3;
    std::printf("| %8lld | %10.2f | %12.2f |\n", static_cast<long long>(mib), ms,
                ms / static_cast<double>(mib));
  }
}

int Usage() {
  std::fprintf(stderr,
               "usage: orvane_bench [--quick]\n"
               "       orvane_bench --run CASE ARG OUT   (one case, e.g. under callgrind)\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && args[0] == "--run") {
    if (args.size() != 4)
      return Usage();
    const long long read_before = OwnReadBytes();
    if (!RunNamedCase(args[1], args[2], args[3]))
      return Usage();
    // /proc/self/io is read once more for the second figure: its own few hundred bytes.
    const long long read_after = OwnReadBytes();
    std::printf("%ld %lld\n", OwnPeakKib(), read_after - read_before);
    return 0;
  }
  const bool quick = !args.empty() && args[0] == "--quick";
  if (!args.empty() && !quick)
    return Usage();

  char pattern[] = "/tmp/orvane-bench-XXXXXX";
  if (!mkdtemp(pattern))
    return 1;
  const std::filesystem::path dir(pattern);
  const std::string image = (dir / "8MiB.bin").string();
  WriteImage(image, 8 * MiB);
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();

  std::printf("## orvane_bench%s\n", quick ? " --quick" : "");
  RunCostTable(8 * MiB, quick ? 3 : 7, image);
  RunUsbModel(quick ? 1 * MiB : 8 * MiB, image);
  RunResumeSaving(quick ? 1 * MiB : 8 * MiB, quick ? MiB / 4 * 3 : 6 * MiB, dir);
  RunVote(quick ? 1 * MiB : 8 * MiB, quick ? 3 : 7);
  RunMemory(self, dir, image);
  RunGrowth(quick ? 1 : 5);
  std::filesystem::remove_all(dir);
  return 0;
}
