// orvane-usb-harness: runs a program under umockdev's preload with the emulated programmer
// shown to it as USB device 03EB:0004 on bus 1, e.g. the real orvane-cli without --emulate.
#include <CLI/CLI.hpp>
#include <chrono>
#include <cstdio>
#include <iostream>

#include "platform/SharedVirtualClock.h"
#include "tests/usb/ChildProcess.h"
#include "tests/usb/UsbTestbed.h"

int main(int argc, char** argv) {
  CLI::App app{"Runs PROGRAM with the emulated programmer shown to it as a USB device.",
               "orvane-usb-harness"};
  std::string cartridge_dir;
  std::vector<std::string> fault_specs;
  long erase_ms = orvane::ProgrammerModel::DefaultEraseTime.count();
  bool virtual_clock = false;
  std::vector<std::string> command;
  app.add_option("--cartridge", cartridge_dir,
                 "Keep the cartridge in DIR (created with a demo ROM when missing); in memory "
                 "when not given")
      ->type_name("DIR");
  app.add_option("--fault", fault_specs,
                 std::string("Inject a fault (repeatable): ") + orvane::FaultPlan::Syntax())
      ->type_name("FAULT");
  app.add_option("--erase-time", erase_ms, "How long the emulated ROM erase takes")
      ->type_name("MS");
  app.add_flag("--virtual-clock", virtual_clock,
               "Run PROGRAM and the programmer on a shared virtual clock: PROGRAM's sleeps take "
               "no real time, and the clocks it reads run ahead by them");
  app.add_option("command", command, "PROGRAM and its arguments, after --")->required();
  CLI11_PARSE(app, argc, argv);

  orvane::usbtest::UsbDeviceSetup setup;
  for (const auto& spec : fault_specs) {
    if (!setup.faults.Add(spec)) {
      std::cerr << "orvane-usb-harness: --fault: '" << spec
                << "' is not one of: " << orvane::FaultPlan::Syntax() << "\n";
      return 2;
    }
  }
  setup.erase_time = std::chrono::milliseconds(erase_ms);

  try {
    auto cartridge = cartridge_dir.empty() ? std::make_unique<orvane::Cartridge>()
                                           : std::make_unique<orvane::Cartridge>(cartridge_dir);
    const auto clock = virtual_clock ? std::make_unique<orvane::SharedVirtualClock>() : nullptr;
    const auto testbed = clock ? std::make_unique<orvane::usbtest::UsbTestbed>(*clock)
                               : std::make_unique<orvane::usbtest::UsbTestbed>();
    const auto& device = testbed->AddDevice(*cartridge, setup);
    orvane::usbtest::ChildSetup child;
    child.argv = command;
    child.environment = orvane::usbtest::PreloadEnvironment(clock.get());
    child.time_limit = std::chrono::hours(1);
    const auto start = std::chrono::steady_clock::now();
    const auto run = orvane::usbtest::RunChild(child);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::fwrite(run.out.data(), 1, run.out.size(), stdout);
    std::fwrite(run.err.data(), 1, run.err.size(), stderr);
    const auto record = device.record();
    std::fprintf(stderr, "[harness] exit %d after %.3f s; %d open(s), %d bulk URB(s)\n", run.status,
                 took.count(), record.opens, record.bulk_urbs);
    if (clock) {
      std::fprintf(stderr, "[harness] virtual time %.3f s in %lld sleep(s)\n",
                   std::chrono::duration<double>(clock->elapsed()).count(),
                   static_cast<long long>(clock->sleeps()));
    }
    return run.status;
  } catch (const std::exception& e) {
    std::cerr << "orvane-usb-harness: " << e.what() << "\n";
    return 1;
  }
}
