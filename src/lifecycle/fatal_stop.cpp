/*
 * Shows why a run ends, then returns, leaving the exit to the caller.
 */
#include "lifecycle/fatal_stop.h"

#include "lifecycle/user_dialogs.h"

namespace corvale {

void FatalStop(const std::string& message, const std::string& detail) {
  if (!message.empty()) Dialogs().ShowMessageWithDetail(message, detail);
}

}  // namespace corvale
