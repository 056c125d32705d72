#include "tests/usb/UsbEndToEnd.h"

#include <regex>
#include <sstream>

namespace orvane::usbtest {

namespace fs = std::filesystem;

std::string WithoutTimes(const std::string& log) {
  static const std::regex time_line("^(Time: |Time is ).*$", std::regex::multiline);
  // A backup's name carries the time it was taken, and each run keeps its own folder.
  static const std::regex backup_line("^((ROM|SRAM) backup: ).*$", std::regex::multiline);
  return std::regex_replace(std::regex_replace(log, time_line, "$1<time>"), backup_line,
                            "$1<backup>");
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

ChildRun UsbEndToEnd::RunUsb(const std::vector<std::string>& args, const std::string& folder) {
  ChildSetup setup;
  setup.argv = {ORVANE_CLI_PATH};
  setup.argv.insert(setup.argv.end(), args.begin(), args.end());
  setup.environment = PreloadEnvironment(&clock);
  setup.environment["XDG_DATA_HOME"] = Folder(folder + "-data").string();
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
  setup.environment["XDG_DATA_HOME"] = Folder("emulated-data").string();
  setup.folder = Folder("emulated");
  return RunChild(setup);
}

fs::path UsbEndToEnd::Folder(const std::string& name) {
  fs::create_directories(work / name);
  return work / name;
}

}  // namespace orvane::usbtest
