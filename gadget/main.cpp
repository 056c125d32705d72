// orvane-gadget: the emulated programmer as a USB device, through the kernel's FunctionFS. The
// gadget (03EB:0004, its strings, one configuration holding this function) is made in configfs
// beforehand; this program gives the function its interface and serves it with the same
// programmer model, fault plan and cartridge folder as orvane-cli --emulate. Once the READY file
// exists the gadget may be bound to a device controller.
#include <unistd.h>
#include <CLI/CLI.hpp>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "emulator/Cartridge.h"
#include "emulator/EmulatedProgrammer.h"
#include "emulator/FaultPlan.h"
#include "gadget/FunctionFs.h"
#include "gadget/GadgetServer.h"
#include "platform/Clock.h"
#include "platform/SharedVirtualClock.h"

namespace {

struct GadgetOptions {
  std::string function_dir;
  std::string cartridge_dir;  // empty: the demo cartridge in memory
  std::string time_file;      // empty: the system's clock
  std::string ready_file;
  orvane::FaultPlan faults;
};

int Usage(const std::string& message) {
  std::cerr << "orvane-gadget: " << message << "\n";
  return 2;
}

void Say(const std::string& line) {
  std::cerr << "orvane-gadget: " << line << std::endl;
}

std::unique_ptr<orvane::Clock> MakeClock(const GadgetOptions& options) {
  if (options.time_file.empty())
    return std::make_unique<orvane::SystemClock>();
  return std::make_unique<orvane::SharedVirtualClock>(options.time_file);
}

std::unique_ptr<orvane::Cartridge> MakeCartridge(const GadgetOptions& options) {
  if (options.cartridge_dir.empty())
    return std::make_unique<orvane::Cartridge>();
  return std::make_unique<orvane::Cartridge>(std::filesystem::path(options.cartridge_dir));
}

// Serves one configuration after another. The programmer starts afresh with each, as a device
// plugged in again does; the cartridge keeps what it holds. Never returns: the process ends
// with its files, which takes the function off the bus (FunctionFS unbinds the gadget when ep0
// closes), and the event thread cannot be joined while ep0 is open.
[[noreturn]] void ServeConfigurations(orvane::FunctionFs& function, orvane::Cartridge& cartridge,
                                      orvane::Clock& clock, const orvane::FaultPlan& faults) {
  std::atomic<unsigned> configurations{0};
  std::thread([&] { function.HandleEvents(configurations); }).detach();
  unsigned served = 0;
  for (;;) {
    configurations.wait(served);
    served = configurations.load();
    if (faults.one_channel)
      continue;  // no OUT endpoint: nothing ever comes
    orvane::EmulatedProgrammer programmer(cartridge, clock, faults);
    orvane::GadgetServer server(programmer, function, std::cerr);
    switch (server.Serve()) {
      case orvane::ServeEnd::Unplugged:
        Say("unplugged, as the fault plan says");
        std::fflush(nullptr);
        std::_Exit(0);
      case orvane::ServeEnd::Silent:
        Say("stopped answering, as the fault plan says");
        break;
      case orvane::ServeEnd::EndpointFailed:
        Say(std::string("the host went away: ") + std::strerror(errno));
        break;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  GadgetOptions options;
  std::vector<std::string> fault_specs;
  CLI::App app{"The emulated Orvane programmer as a USB device, through FunctionFS"};
  app.add_option("FUNCTIONFS_DIR", options.function_dir,
                 "Where the function's FunctionFS is mounted")
      ->required();
  app.add_option("--cartridge", options.cartridge_dir,
                 "The cartridge kept in DIR (rom.bin, sram.bin), as orvane-cli --emulate keeps it "
                 "(default: the demo cartridge, in memory)")
      ->type_name("DIR");
  app.add_option("--fault", fault_specs,
                 "Inject a fault, as orvane-cli --emulate does: " + orvane::FaultPlan::Syntax())
      ->type_name("FAULT");
  app.add_option("--time-file", options.time_file,
                 "Run the programmer on the virtual time kept in FILE, which programs under the "
                 "virtual-clock preload library move when they sleep")
      ->type_name("FILE");
  app.add_option("--ready", options.ready_file,
                 "Create FILE once the descriptors are written: the gadget may then be bound")
      ->type_name("FILE");
  app.add_flag_callback(
      "--list-faults",
      [] {
        for (const orvane::FaultKind& kind : orvane::FaultPlan::Kinds())
          std::cout << kind.form << "\n";
        throw CLI::Success();  // before FUNCTIONFS_DIR is asked for, as --help
      },
      "Print the fault forms, one a line, and exit");
  CLI11_PARSE(app, argc, argv);
  for (const auto& spec : fault_specs) {
    if (!options.faults.Add(spec))
      return Usage("--fault: unknown fault '" + spec + "': one of " + orvane::FaultPlan::Syntax());
  }
  try {
    const std::unique_ptr<orvane::Clock> clock = MakeClock(options);
    const std::unique_ptr<orvane::Cartridge> cartridge = MakeCartridge(options);
    orvane::FunctionFs function(options.function_dir, {!options.faults.one_channel});
    if (!options.ready_file.empty() && !std::ofstream(options.ready_file)) {
      Say("cannot create " + options.ready_file);
      return 1;
    }
    Say("ready");
    ServeConfigurations(function, *cartridge, *clock, options.faults);
  } catch (const std::exception& error) {
    Say(error.what());
    return 1;
  }
}
