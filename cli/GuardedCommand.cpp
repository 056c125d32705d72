#include "cli/GuardedCommand.h"

#include <exception>

#include "platform/Convert.h"

namespace orvane {

GuardedOutcome RunGuarded(CommandResult (*command)(CommandContext&), CommandContext& context) {
  try {
    return {command(context), std::nullopt, false};
  } catch (const ConvertError& e) {
    return {CommandResult::Failed, e.what(), false};
  } catch (const std::exception& e) {
    return {CommandResult::Failed, std::string("unexpected error: ") + e.what(), true};
  } catch (...) {
    return {CommandResult::Failed, "unexpected error", true};
  }
}

}  // namespace orvane
