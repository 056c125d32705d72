#include "tests/usb/UsbEndToEnd.h"

#include <regex>
#include <sstream>

namespace orvane::usbtest {

namespace fs = std::filesystem;

std::string WithoutTimes(const std::string& log) {
  static const std::regex time_line("^(Time: |Time is ).*$", std::regex::multiline);
  return std::regex_replace(log, time_line, "$1<time>");
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

FaultPlan PlanOf(const std::vector<std::string>& specs) {
  FaultPlan plan;
  for (const auto& spec : specs)
    EXPECT_TRUE(plan.Add(spec)) << spec;
  return plan;
}

ChildRun UsbEndToEnd::RunUsb(const std::vector<std::string>& args, const std::string& folder) {
  ChildSetup setup;
  setup.argv = {ORVANE_CLI_PATH};
  setup.argv.insert(setup.argv.end(), args.begin(), args.end());
  setup.environment = PreloadEnvironment(&clock);
  setup.folder = Folder(folder);
  return RunChild(setup);
}

ChildRun UsbEndToEnd::RunEmulated(const std::vector<std::string>& args,
                                  const std::vector<std::string>& faults) {
  ChildSetup setup;
  setup.argv = {ORVANE_CLI_PATH, "--emulate", (work / "emulated-cartridge").string(),
                "--virtual-clock"};
  for (const auto& fault : faults)
    setup.argv.insert(setup.argv.end(), {"--fault", fault});
  setup.argv.insert(setup.argv.end(), args.begin(), args.end());
  setup.folder = Folder("emulated");
  return RunChild(setup);
}

fs::path UsbEndToEnd::Folder(const std::string& name) {
  fs::create_directories(work / name);
  return work / name;
}

}  // namespace orvane::usbtest
