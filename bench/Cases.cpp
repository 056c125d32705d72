#include "bench/Cases.h"

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_STOP_INSTRUMENTATION
#endif

#include <chrono>
#include <cstdio>

#include "bench/UsbTimingTransport.h"
#include "cli/TerminalConsole.h"
#include "commands/Commands.h"
#include "commands/NullConsole.h"
#include "platform/Files.h"

namespace orvane::bench {

namespace {

using Seconds = std::chrono::duration<double>;

template <typename F>
double Timed(F&& run) {
  // Under callgrind (--instr-atstart=no) only the timed run is counted, not the setup.
  CALLGRIND_START_INSTRUMENTATION;
  const auto start = std::chrono::steady_clock::now();
  run();
  CALLGRIND_STOP_INSTRUMENTATION;
  return Seconds(std::chrono::steady_clock::now() - start).count();
}

std::unique_ptr<Transport> MakeTransport(Rig& rig, bool usb_timing) {
  auto emulator = std::make_unique<EmulatorTransport>(rig.cartridge, rig.clock);
  if (!usb_timing)
    return emulator;
  auto timed = std::make_unique<UsbTimingTransport>(std::move(emulator));
  rig.usb = timed.get();
  return timed;
}

struct DevNull {
  std::FILE* file = std::fopen("/dev/null", "w");
  ~DevNull() { std::fclose(file); }
};

// Runs `command` against the chosen front end with these inputs.
template <typename F>
double RunCommand(Rig& rig, Front front, const std::string& size, const std::string& save,
                  const std::string& open, bool voted, int queue_depth, F&& command) {
  if (front == Front::Null) {
    NullConsole console;
    console.read_twice = voted;
    console.dump_size_text = size;
    console.save_path = save;
    console.open_path = open;
    console.queue_depth = queue_depth;
    CommandContext context{*rig.link, console, rig.clock};
    return Timed([&] { command(context); });
  }
  DevNull log, progress;
  TerminalInputs inputs;
  inputs.dump_size_text = size;
  inputs.auto_erase = false;
  inputs.read_twice = voted;
  inputs.save_path = save;
  inputs.open_path = open;
  inputs.queue_depth = queue_depth;
  // Progress drawing is on, as on a terminal: its per-block cost is part of the front end.
  LineOutput out(log.file);
  TerminalConsole console(inputs, &out, progress.file, rig.clock);
  CommandContext context{*rig.link, console, rig.clock};
  return Timed([&] { command(context); });
}

void Require(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "orvane_bench: %s failed\n", what);
    std::exit(1);
  }
}

void Check(const TransferResult& result) {
  Require(result.status == TransferStatus::Ok, "a transfer");
}

void SendAddress(Transport& transport, std::uint32_t address) {
  std::array<std::uint8_t, 1 + PacketSize> packet{cmdSetAddress};
  for (std::size_t i = 0; i < 4; ++i)
    packet[1 + i] = static_cast<std::uint8_t>(address >> (8 * i));
  Check(transport.Write(std::span(packet).first(1)));
  Check(transport.Write(std::span(packet).subspan(1)));
}

void ReadBlock(Transport& transport, std::span<std::uint8_t, BlockSize> block) {
  const std::uint8_t code = cmdReadRom;
  Check(transport.Write(std::span(&code, 1)));
  Check(transport.Read(block));
}

}  // namespace

Rig::Rig(bool usb_timing)
    : cartridge(std::make_shared<Cartridge>()),
      link(std::make_unique<ProgrammerLink>(MakeTransport(*this, usb_timing))) {}

double CoreDump(Rig& rig, Front front, std::int64_t bytes, const std::string& out, bool voted,
                int queue_depth) {
  return RunCommand(rig, front, std::to_string(bytes), out, "", voted, queue_depth,
                    [](CommandContext& context) {
                      Require(RunDump(context) == CommandResult::Done, "the dump");
                    });
}

double CoreWrite(Rig& rig, Front front, const std::string& image) {
  return RunCommand(rig, front, "0", "", image, false, 1, [](CommandContext& context) {
    Require(RunProgram(context) == CommandResult::Done, "the write");
  });
}

double CoreResumeDump(Rig& rig, std::int64_t bytes, std::int64_t kept, const std::string& out) {
  {
    // The cut dump, made untimed on a rig of its own.
    Rig cut;
    CoreDump(cut, Front::Null, kept, out);
  }
  NullConsole console;
  console.dump_size_text = std::to_string(bytes);
  console.resume_path = out;
  CommandContext context{*rig.link, console, rig.clock};
  return Timed([&] { Require(RunDump(context) == CommandResult::Done, "the resumed dump"); });
}

double FloorDump(Rig& rig, std::int64_t bytes, const std::string& out) {
  Transport& transport = rig.link->transport();
  return Timed([&] {
    std::array<std::uint8_t, BlockSize> block{};
    Require(transport.Open().ok(), "open");
    SendAddress(transport, TitleAddress);
    ReadBlock(transport, block);
    OutputFile file(out);
    SendAddress(transport, 0);
    for (std::int64_t n = 0; n < bytes; n += static_cast<std::int64_t>(BlockSize)) {
      ReadBlock(transport, block);
      Require(file.Write(block), "the file write");
    }
    Require(file.Close(), "closing the file");
  });
}

double FloorWrite(Rig& rig, const std::string& image) {
  Transport& transport = rig.link->transport();
  return Timed([&] {
    const FileData data = ReadFilePrefix(image, RomSize);
    Require(data.ok() && data.bytes.size() == RomSize, "reading the image");
    Require(transport.Open().ok(), "open");
    SendAddress(transport, 0);
    const std::uint8_t code = cmdWriteRom;
    for (std::size_t offset = 0; offset < RomSize; offset += BlockSize) {
      Check(transport.Write(std::span(&code, 1)));
      Check(transport.Write(std::span(data.bytes).subspan(offset, BlockSize)));
    }
  });
}

bool RunNamedCase(const std::string& name, const std::string& arg, const std::string& out) {
  Rig rig;
  if (name == "core-dump" || name == "terminal-dump" || name == "voted-dump") {
    CoreDump(rig, name == "terminal-dump" ? Front::Terminal : Front::Null, std::stoll(arg), out,
             name == "voted-dump");
  } else if (name == "core-write" || name == "terminal-write") {
    CoreWrite(rig, name == "core-write" ? Front::Null : Front::Terminal, arg);
  } else if (name == "resume-dump") {
    const std::int64_t bytes = std::stoll(arg);
    const auto block = static_cast<std::int64_t>(BlockSize);
    CoreResumeDump(rig, bytes, bytes / 4 * 3 / block * block, out);
  } else if (name == "floor-dump") {
    FloorDump(rig, std::stoll(arg), out);
  } else if (name == "floor-write") {
    FloorWrite(rig, arg);
  } else {
    return false;
  }
  return true;
}

}  // namespace orvane::bench
